#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "bridge/command.h"

namespace norvu {

class Runtime;
class SerialLine;

// A command that may block for long (a keyring that waits for the user): run off the main thread, one at
// a time and in the order the calls came.
struct SerialCommand {
  MainCommand body;
};

// A command that only reads and may take a while (many files at once): run on the blocking pool beside
// other calls of it, in no particular order, so the main thread goes on meanwhile.
struct PooledCommand {
  MainCommand body;
};

// The one table of the program's commands. Main commands run to their end inside dispatch (on the main
// thread); task commands are started on the run time and answer when they end; serial commands are
// queued in call order on one line of the blocking pool and answer when their turn ends; pooled commands
// run on the blocking pool side by side. Hand-off commands start inside dispatch and answer from where
// their work ends: for work that has a thread of its own, so that no run-time task stands between the
// call and that thread.
class CommandTable {
 public:
  void add_main(std::string name, MainCommand command);
  void add_task(std::string name, TaskCommand command);
  void add_serial(std::string name, MainCommand command);
  void add_pooled(std::string name, MainCommand command);
  void add_handoff(std::string name, HandoffCommand command);
  bool contains(const std::string& name) const { return commands_.contains(name); }
  bool runs_as_task(const std::string& name) const;
  std::size_t size() const { return commands_.size(); }

  // False when the name is not a command (exact, case-sensitive); the caller then answers
  // "Command <name> not found".
  bool dispatch(const std::string& name, Json args, CallContext call, Reply reply, Runtime& runtime) const;

 private:
  std::map<std::string, std::variant<MainCommand, TaskCommand, SerialCommand, PooledCommand, HandoffCommand>,
           std::less<>>
      commands_;
  std::shared_ptr<SerialLine> serial_;
};

std::string command_not_found(const std::string& name);

}  // namespace norvu
