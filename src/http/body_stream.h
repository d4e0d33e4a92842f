#pragma once
#include <cstdint>
#include <memory>

#include "bridge/command.h"
#include "bridge/events.h"
#include "http/http_client.h"
#include "http/in_flight.h"
#include "http/utf8_stream.h"

namespace norvu {

// Hands an answer to the page as it arrives on the client's I/O thread: the status as the call's answer
// (or the error that came before any head), then the body as {"kind":"chunk","data":…} messages of whole
// UTF-8 characters, then {"kind":"end"} (also when cancelled) or {"kind":"error","message":…}. Ends by
// removing its own entry from `in_flight`.
class BodyStream final : public http::Receiver {
 public:
  BodyStream(Reply reply, Channel channel, std::shared_ptr<InFlight> in_flight, std::uint64_t id)
      : reply_(std::move(reply)), channel_(std::move(channel)), in_flight_(std::move(in_flight)), id_(id) {}
  // The exchange whose entry in `in_flight` this stream removes at its end; set before it starts.
  void belongs_to(const http::Exchange* exchange) { owner_ = exchange; }

  void on_head(const http::Head& head) override;
  bool on_body(std::string_view piece) override;
  void on_end(const std::optional<http::Error>& failure) override;

 private:
  bool send(Json message);

  Reply reply_;
  Channel channel_;
  std::shared_ptr<InFlight> in_flight_;
  std::uint64_t id_;
  const http::Exchange* owner_ = nullptr;
  http::Utf8Stream text_;
  bool answered_ = false;
  bool gone_ = false;  // the page that asked stopped receiving
};

}  // namespace norvu
