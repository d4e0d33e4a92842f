#pragma once
#include <map>
#include <string>
#include <variant>

#include "bridge/command.h"

namespace norvu {

class Runtime;

// The one table of the program's commands. Main commands run to their end inside dispatch (on the main
// thread); task commands are started on the run time and answer when they end.
class CommandTable {
 public:
  void add_main(std::string name, MainCommand command);
  void add_task(std::string name, TaskCommand command);
  bool contains(const std::string& name) const { return commands_.contains(name); }
  bool runs_as_task(const std::string& name) const;
  std::size_t size() const { return commands_.size(); }

  // False when the name is not a command (exact, case-sensitive); the caller then answers
  // "Command <name> not found".
  bool dispatch(const std::string& name, nlohmann::json args, CallContext call, Reply reply, Runtime& runtime) const;

 private:
  std::map<std::string, std::variant<MainCommand, TaskCommand>, std::less<>> commands_;
};

std::string command_not_found(const std::string& name);

}  // namespace norvu
