#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvu {

struct JoinLinkRule;

// The names that lead to this machine or the local network, in lower case: the host name, and every
// name on a line of the hosts file whose address is this machine or a private network, or that also
// gives the host name (Debian writes "127.0.1.1 <fqdn> <name>"; others the machine's own address).
std::vector<std::string> machine_names(const JoinLinkRule& rule, std::string_view hosts_text,
                                       std::string_view host_name);

// The same from the rule's hosts file and the system's host name as they are now; an unreadable hosts
// file gives only the host name.
std::vector<std::string> current_machine_names(const JoinLinkRule& rule);

// The same, sorted and each once: what the page is told at start, to offer join buttons by the same names.
std::vector<std::string> distinct_machine_names(const JoinLinkRule& rule);

// Whether a link from a calendar event may be opened: one of the rule's schemes, and for a link with a
// host, a host that is neither this machine (by address or one of `own_names`) nor a private
// network. Anyone who sends an invitation chose the link, so it is judged as written and refused
// whenever URL readers could differ on its host. The page offers a join button by the same rule and
// table, with the hosts-file names it was told at start.
bool joinable_link(const JoinLinkRule& rule, std::string_view text, std::span<const std::string> own_names = {});

}  // namespace norvu
