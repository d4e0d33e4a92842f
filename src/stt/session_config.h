#pragma once
#include <string>
#include <vector>

namespace norvu {

// Settings of one recording, fixed when it starts and shared read-only by its tasks.
struct SessionConfig {
  std::string server_url;
  std::string sign_in_token;
  std::vector<std::string> keyterms;
  std::string language;
  std::vector<std::string> language_hints;
};

}  // namespace norvu
