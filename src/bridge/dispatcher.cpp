#include "bridge/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "runtime.h"

namespace norvu {

void CommandTable::add_main(std::string name, MainCommand command) { commands_[std::move(name)] = std::move(command); }

void CommandTable::add_task(std::string name, TaskCommand command) { commands_[std::move(name)] = std::move(command); }

bool CommandTable::runs_as_task(const std::string& name) const {
  auto it = commands_.find(name);
  return it != commands_.end() && std::holds_alternative<TaskCommand>(it->second);
}

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

namespace {

asio::awaitable<void> run_task(TaskCommand command, std::string name, nlohmann::json args, CallContext call,
                               Reply reply) {
  CommandResult result;
  try {
    result = co_await command(Args(args, name), std::move(call));
  } catch (const std::exception& e) {
    // A task must answer its call whatever happens inside it.
    result = std::unexpected(std::string(e.what()));
  }
  reply(std::move(result));
}

}  // namespace

bool CommandTable::dispatch(const std::string& name, nlohmann::json args, CallContext call, Reply reply,
                            Runtime& runtime) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  if (const auto* main = std::get_if<MainCommand>(&it->second)) {
    Args reader(args, name);
    CommandResult result;
    try {
      result = (*main)(reader, call);
    } catch (const std::exception& e) {
      // The main loop runs C code: an exception reaching it would end the program.
      result = std::unexpected(std::string(e.what()));
    }
    reply(std::move(result));
    return true;
  }
  // The task owns everything it needs: the arguments, the caller and the answer.
  asio::co_spawn(runtime.executor(),
                 run_task(std::get<TaskCommand>(it->second), name, std::move(args), std::move(call), std::move(reply)),
                 asio::detached);
  return true;
}

}  // namespace norvu
