#include "http/body_stream.h"

namespace norvu {

namespace {

Json chunk(std::string text) { return {{"kind", "chunk"}, {"data", std::move(text)}}; }

}  // namespace

// These run inside libcurl's callbacks: nothing may escape them.

bool BodyStream::send(Json message) {
  if (gone_) return false;
  try {
    gone_ = !channel_.send(std::move(message));
  } catch (const std::exception&) {
    gone_ = true;  // the page sees the stream stop
  }
  return !gone_;
}

void BodyStream::on_head(const http::Head& head) {
  answered_ = true;
  try {
    reply_(Json(head.status));
  } catch (const std::exception&) {
  }
}

bool BodyStream::on_body(std::string_view piece) {
  try {
    auto whole = text_.take_copy(piece);
    // Nobody reads the rest once the page that asked is gone.
    return whole.empty() || send(chunk(std::move(whole)));
  } catch (const std::exception&) {
    return false;
  }
}

void BodyStream::on_end(const std::optional<http::Error>& failure) {
  // Out of the in-flight table before the page hears the end: once it has, the id is no longer this
  // request's, and a cancel by id finds nothing.
  in_flight_->remove_own(id_, owner_);
  try {
    if (!answered_) {
      answered_ = true;
      reply_(std::unexpected(failure ? failure->message : std::string("cancelled")));
    } else if (!failure) {
      if (auto rest = text_.finish(); !rest.empty()) send(chunk(std::move(rest)));
      send({{"kind", "end"}});
    } else if (failure->kind == http::ErrorKind::Cancelled) {
      send({{"kind", "end"}});  // what was held back of a character is dropped
    } else {
      send({{"kind", "error"}, {"message", failure->message}});
    }
  } catch (const std::exception&) {
  }
}

}  // namespace norvu
