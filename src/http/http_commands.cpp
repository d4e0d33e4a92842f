/*
 * Turns the page's http_request and http_cancel calls into work on the shared client. A request is
 * read and checked first, with problems answered directly; then its reply and channel move into a
 * BodyStream, which the new exchange owns as its receiver. The exchange is registered under the
 * page's id before it starts, which is how a later http_cancel finds it.
 */
#include "http/http_commands.h"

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

// Letters, digits and the listed marks are accepted: "GET" passes, while an empty method or one
// with a space or line break does not.
bool is_method_token(std::string_view method) {
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kSpecials.find(c) != std::string_view::npos;
  });
}

// Starts the exchange on the caller's thread; the client's I/O thread answers the call once the head
// arrives and streams the body to the page from there.
void http_request(HttpState& state, const Args& args, std::shared_ptr<ChannelSink> sink, Reply reply) {
  // Holds `reply` by reference, so it may be used only until `reply` is moved into the stream
  // below.
  const auto fail = [&reply](std::string error) { reply(std::unexpected(std::move(error))); };
  auto record = args.object("request");
  if (!record) return fail(record.error());
  auto page = read_page_request(*record);
  if (!page) return fail(args.error("request", page.error()));
  auto channel = args.channel("onEvent", std::move(sink));
  if (!channel) return fail(channel.error());

  if (!http::url_admitted(page->url)) return fail(http::url_not_allowed(page->url));
  if (!is_method_token(page->method)) return fail("invalid HTTP method");

  auto stream = std::make_unique<BodyStream>(std::move(reply), std::move(*channel), state.in_flight, page->id);
  // The exchange takes ownership of the stream, and the stream needs the exchange's address, which
  // does not exist yet. This plain pointer bridges the two steps and is valid only while the
  // exchange lives.
  auto* stream_view = stream.get();
  // The head limit is one base time-out and the total limit four: timeoutSecs 30 gives 30 and 120
  // seconds, and 2 is raised to 5, giving 5 and 20.
  auto exchange = state.client->prepare(
      http::Request{
          .method = std::move(page->method),
          .url = std::move(page->url),
          .headers = std::move(page->headers),
          .body = std::move(page->body),
          .head_timeout = timeout_base(page->timeout_secs, 1),
          .total_timeout = timeout_base(page->timeout_secs, 4),
      },
      std::move(stream));
  stream_view->belongs_to(exchange.get());
  // A request under an id that is still in flight takes the id over and cancels the older one.
  if (auto displaced = state.in_flight->insert(page->id, exchange)) displaced->cancel();
  // Must stay last. Once started, the exchange may call the stream from the I/O thread, and one
  // that ended before being registered would leave a stale entry behind.
  exchange->start();
}

CommandResult http_cancel(HttpState& state, const Args& args) {
  auto value = args.get<Json>("id");
  if (!value) return std::unexpected(value.error());
  auto id = read_u64(*value);
  if (!id) return std::unexpected(args.error("id", id.error()));
  // An id that is unknown or already finished is not an error: the command succeeds without doing
  // anything. take() has released the map's lock by the time cancel() runs.
  if (auto exchange = state.in_flight->take(*id)) exchange->cancel();
  return nullptr;
}

}  // namespace

void register_http_commands(CommandTable& table) {
  table.add_handoff("http_request", [](const Args& args, CallContext& call, Reply reply) {
    http_request(*call.app->state.http, args, call.channels, std::move(reply));
  });
  table.add_main("http_cancel",
                 [](const Args& args, CallContext& call) -> CommandResult { return http_cancel(*call.app->state.http, args); });
}

}  // namespace norvu
