#include "bridge/page_message.h"

#include <cstdio>

#include "text/json_input.h"

namespace norvu {

std::expected<PageCall, std::string> read_page_call(std::string_view text) {
  auto parsed = parse_outside_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  Json& message = *parsed;
  if (!message.is_object()) return std::unexpected(std::string("not a JSON object"));
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "invoke")
    return std::unexpected(std::string("kind is not \"invoke\""));
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number_integer()) return std::unexpected(std::string("id is not an integer"));
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::unexpected(std::string("cmd is not a string"));
  PageCall call;
  // A number beyond 64 signed bits arrives as unsigned; it still names one call, as the page wrote it.
  call.id = id->is_number_unsigned() ? static_cast<std::int64_t>(id->get<std::uint64_t>()) : id->get<std::int64_t>();
  call.cmd = cmd->get<std::string>();
  if (const auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  if (const auto text = message.find("text"); text != message.end()) {
    if (!text->is_boolean()) return std::unexpected(std::string("text is not a boolean"));
    call.as_text = text->get<bool>();
  }
  return call;
}

void DroppedMessages::note(std::string_view window, std::string_view why) {
  if (count_++ == 0)
    std::fprintf(stderr, "norvu: dropped a message from the %.*s page (%.*s); later ones are dropped quietly\n",
                 static_cast<int>(window.size()), window.data(), static_cast<int>(why.size()), why.data());
}

}  // namespace norvu
