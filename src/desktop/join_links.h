#pragma once
#include <string_view>

namespace norvu {

struct JoinLinkRule;

// Whether a link from a calendar event may be opened: one of the rule's schemes, and for a link with a
// host, a host that is neither this machine nor a private network. Anyone who sends an invitation chose
// the link, so it is judged as written and refused whenever URL readers could differ on its host. The
// page offers a join button by the same rule and table.
bool joinable_link(const JoinLinkRule& rule, std::string_view text);

}  // namespace norvu
