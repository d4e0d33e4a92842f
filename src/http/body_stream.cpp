#include "http/body_stream.h"

#include "http/utf8_stream.h"

namespace norvu {

namespace {

Json chunk(std::string text) { return {{"kind", "chunk"}, {"data", std::move(text)}}; }

}  // namespace

boost::asio::awaitable<void> stream_response_body(http::Response response, Channel channel,
                                                  std::shared_ptr<InFlight> in_flight, std::uint64_t id) {
  http::Utf8Stream text;
  try {
    for (;;) {
      auto piece = co_await response.read();
      if (piece && *piece) {
        if (auto whole = text.take(std::move(**piece)); !whole.empty() && !channel.send(chunk(std::move(whole)))) {
          // The page that asked is gone: nobody reads the rest.
          response.cancel();
          break;
        }
        continue;
      }
      if (piece) {  // the body ended
        if (auto rest = text.finish(); !rest.empty()) channel.send(chunk(std::move(rest)));
        channel.send({{"kind", "end"}});
      } else if (piece.error().kind == http::ErrorKind::Cancelled) {
        channel.send({{"kind", "end"}});  // what was held back of a character is dropped
      } else {
        channel.send({{"kind", "error"}, {"message", piece.error().message}});
      }
      break;
    }
  } catch (const std::exception&) {
    // A task nobody waits for must not take the run time down; the page sees the stream stop.
  }
  in_flight->remove_own(id, response.identity());
}

}  // namespace norvu
