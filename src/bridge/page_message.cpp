/*
 * Turns a page's posted text into a checked call, and a command's result into the text that goes
 * back. Reading stops at the first field that doesn't fit and returns the reason. Replying picks
 * one of three forms, bare text, spliced JSON text or an ordinary dump, and posts it, with the
 * page's generation compared just before delivery.
 */
#include "bridge/page_message.h"

#include <cstdio>

#include "bridge/json_text_answer.h"
#include "text/json_input.h"

namespace norvu {

std::expected<PageCall, std::string> read_page_call(std::string_view text) {
  auto parsed = parse_outside_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  Json& message = *parsed;
  if (!message.is_object()) return std::unexpected(std::string("not a JSON object"));
  const auto kind = message.find("kind");
  // The type is tested before get_ref, which throws on a value that is not a string.
  if (kind == message.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "invoke")
    return std::unexpected(std::string("kind is not \"invoke\""));
  const auto id = message.find("id");
  // True for signed and unsigned integers; a number written as 1.0 is a float and is refused.
  if (id == message.end() || !id->is_number_integer()) return std::unexpected(std::string("id is not an integer"));
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::unexpected(std::string("cmd is not a string"));
  PageCall call;
  // A number beyond 64 signed bits arrives as unsigned; it still names one call, as the page wrote it.
  call.id = id->is_number_unsigned() ? static_cast<std::int64_t>(id->get<std::uint64_t>()) : id->get<std::int64_t>();
  call.cmd = cmd->get<std::string>();
  // Only absent args keep the empty object: an explicit null replaces it and reaches the command
  // as null.
  if (const auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  if (const auto text = message.find("text"); text != message.end()) {
    if (!text->is_boolean()) return std::unexpected(std::string("text is not a boolean"));
    call.as_text = text->get<bool>();
  }
  return call;
}

Reply page_reply(std::shared_ptr<ChannelSink> page, const PageCall& call,
                 std::function<void(std::function<void()>)> post, std::function<void(const PageAnswer&)> deliver) {
  // Taken while the reply is being made, so it stands for the load that called, however long the
  // command runs.
  const std::uint64_t generation = page ? page->generation() : 0;
  auto send = [page, generation, post = std::move(post), deliver = std::move(deliver)](PageAnswer answer) {
    post([page, generation, deliver, answer = std::move(answer)] {
      if (page && page->generation() != generation) return;
      deliver(answer);
    });
  };
  return [send = std::move(send), id = call.id, as_text = call.as_text](CommandResult result) {
    if (result && as_text) {
      auto text = json_text_of(*result);
      if (!text) text = plain_text_of(*result);
      // Bytes that are not valid UTF-8 are written as the replacement character; the default
      // handler would throw here and the call would get no answer.
      send({id, true, text ? std::string(*text) : result->dump(-1, ' ', false, Json::error_handler_t::replace)});
      return;
    }
    if (result) {
      // The text is a view into *result, so it is copied before *result is overwritten. As an
      // ordinary string it then falls through to the dump at the end, which quotes it.
      if (auto text = plain_text_of(*result)) *result = Json(std::string(*text));
      if (auto text = json_text_of(*result)) {
        // With id 7 and the text [1,2] the message is {"reply":7,"ok":true,"value":[1,2]}; the
        // text is not parsed or checked here.
        std::string message = R"({"reply":)" + std::to_string(id) + R"(,"ok":true,"value":)";
        message.append(*text).append("}");
        send({id, false, std::move(message)});
        return;
      }
    }
    // Errors come here even for calls made with "text", so the page gets them in the same form for
    // both kinds of call.
    Json answer{{"reply", id}, {"ok", result.has_value()}};
    if (result) answer["value"] = std::move(*result);
    else answer["error"] = std::move(result.error());
    send({id, false, answer.dump(-1, ' ', false, Json::error_handler_t::replace)});
  };
}

void DroppedMessages::note(std::string_view window, std::string_view why) {
  if (count_++ == 0)
    std::fprintf(stderr, "norvu: dropped a message from the %.*s page (%.*s); later ones are dropped quietly\n",
                 static_cast<int>(window.size()), window.data(), static_cast<int>(why.size()), why.data());
}

}  // namespace norvu
