#include "http/http_commands.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cctype>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "http/body_stream.h"
#include "http/exchange.h"
#include "http/request_args.h"
#include "http/url.h"

namespace norvu {

namespace {

bool is_method_token(std::string_view method) {
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kSpecials.find(c) != std::string_view::npos;
  });
}

asio::awaitable<CommandResult> http_request(HttpState& state, const Args& args, std::shared_ptr<ChannelSink> sink) {
  auto record = args.object("request");
  if (!record) co_return std::unexpected(record.error());
  auto page = read_page_request(*record);
  if (!page) co_return std::unexpected(args.error("request", page.error()));
  auto channel = args.channel("onEvent", std::move(sink));
  if (!channel) co_return std::unexpected(channel.error());

  if (!http::url_admitted(page->url)) co_return std::unexpected(http::url_not_allowed(page->url));
  if (!is_method_token(page->method)) co_return std::unexpected("invalid HTTP method");

  // The state outlives every request in the program; the shares keep tests' tear-down simple as well.
  auto client = state.client;
  auto in_flight = state.in_flight;
  auto response = client->prepare(http::Request{
      .method = std::move(page->method),
      .url = std::move(page->url),
      .headers = std::move(page->headers),
      .body = std::move(page->body),
      .head_timeout = timeout_base(page->timeout_secs, 1),
      .total_timeout = timeout_base(page->timeout_secs, 4),
  });
  // A request under an id that is still in flight takes the id over and cancels the older one.
  if (auto displaced = in_flight->insert(page->id, response.exchange())) displaced->cancel();
  response.start();

  auto head = co_await response.head();
  if (!head) {
    in_flight->remove_own(page->id, response.identity());
    co_return std::unexpected(head.error().message);
  }
  asio::co_spawn(co_await asio::this_coro::executor,
                 stream_response_body(std::move(response), std::move(*channel), in_flight, page->id),
                 asio::detached);
  co_return head->status;
}

CommandResult http_cancel(HttpState& state, const Args& args) {
  auto value = args.get<Json>("id");
  if (!value) return std::unexpected(value.error());
  auto id = read_u64(*value);
  if (!id) return std::unexpected(args.error("id", id.error()));
  if (auto exchange = state.in_flight->take(*id)) exchange->cancel();
  return nullptr;
}

}  // namespace

void register_http_commands(CommandTable& table) {
  table.add_task("http_request", [](Args args, CallContext call) -> asio::awaitable<CommandResult> {
    co_return co_await http_request(*call.app->state.http, args, call.channels);
  });
  table.add_main("http_cancel",
                 [](const Args& args, CallContext& call) -> CommandResult { return http_cancel(*call.app->state.http, args); });
}

}  // namespace norvu
