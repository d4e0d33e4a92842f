#pragma once
#include <string>
#include <string_view>

namespace norvu {

// Unicode lower-case mapping of the whole text (full mapping, not only A to Z), as application ids, display
// names and the user's ignored names are compared. Text that is not valid UTF-8 has only A to Z mapped.
std::string lower_case(std::string_view text);

}  // namespace norvu
