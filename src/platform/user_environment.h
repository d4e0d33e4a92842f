#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvu {

// The environment the user started Norvu with. The program sets a few variables for itself and its web
// processes (GTK's display backend, the web engine's collector and renderer, the loader's libraries to load
// first); a program it starts for the user (a browser, the mail program, the file manager, the updater's
// helper) gets the user's own values of those instead, or none where the user set none.
class UserEnvironment {
 public:
  using Variable = std::pair<std::string, std::optional<std::string>>;

  // Taken on the first call, which run_app makes before it changes anything of its own environment.
  static const UserEnvironment& at_start();

  // The values `names` have in the environment now.
  static UserEnvironment of(const std::vector<std::string>& names);

  // The variables the program sets for itself, each with the user's value.
  const std::vector<Variable>& own_variables() const { return own_; }

  // The environment as it is now with those variables as the user had them, as "NAME=value" entries.
  std::vector<std::string> entries() const;

 private:
  std::vector<Variable> own_;
};

}  // namespace norvu
