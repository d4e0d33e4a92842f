#include "bridge/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <atomic>
#include <deque>
#include <mutex>

#include "runtime/runtime.h"

namespace norvu {

void CommandTable::add_main(std::string name, MainCommand command) { commands_[std::move(name)] = std::move(command); }

void CommandTable::add_task(std::string name, TaskCommand command) { commands_[std::move(name)] = std::move(command); }

void CommandTable::add_handoff(std::string name, HandoffCommand command) {
  commands_[std::move(name)] = std::move(command);
}

// Jobs handed over on the main thread, run on the blocking pool one at a time in that order. A drain job
// is on the pool while the queue is not empty; it keeps the line alive until it has run everything.
class SerialLine : public std::enable_shared_from_this<SerialLine> {
 public:
  void push(asio::thread_pool& pool, std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (draining_) return;
    draining_ = true;
    asio::post(pool, [self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) {
          draining_ = false;
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool draining_ = false;
};

void CommandTable::add_serial(std::string name, MainCommand command) {
  commands_[std::move(name)] = SerialCommand{std::move(command)};
  if (!serial_) serial_ = std::make_shared<SerialLine>();
}

void CommandTable::add_pooled(std::string name, MainCommand command) {
  commands_[std::move(name)] = PooledCommand{std::move(command)};
}

bool CommandTable::runs_as_task(const std::string& name) const {
  auto it = commands_.find(name);
  return it != commands_.end() && !std::holds_alternative<MainCommand>(it->second);
}

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

namespace {

CommandResult run_guarded(const MainCommand& command, const Args& args, CallContext& call) {
  try {
    return command(args, call);
  } catch (const std::exception& e) {
    // The main loop runs C code: an exception reaching it would end the program.
    return std::unexpected(std::string(e.what()));
  }
}

asio::awaitable<void> run_task(TaskCommand command, std::string name, Json args, CallContext call, Reply reply) {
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

bool CommandTable::dispatch(const std::string& name, Json args, CallContext call, Reply reply, Runtime& runtime) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  if (const auto* main = std::get_if<MainCommand>(&it->second)) {
    reply(run_guarded(*main, Args(args, name), call));
    return true;
  }
  if (const auto* serial = std::get_if<SerialCommand>(&it->second)) {
    serial_->push(runtime.blocking(), [command = serial->body, name, args = std::move(args), call = std::move(call),
                                       reply = std::move(reply)]() mutable {
      reply(run_guarded(command, Args(args, name), call));
    });
    return true;
  }
  if (const auto* pooled = std::get_if<PooledCommand>(&it->second)) {
    asio::post(runtime.blocking(), [command = pooled->body, name, args = std::move(args), call = std::move(call),
                                    reply = std::move(reply)]() mutable {
      reply(run_guarded(command, Args(args, name), call));
    });
    return true;
  }
  if (const auto* handoff = std::get_if<HandoffCommand>(&it->second)) {
    // A command that throws may already have handed the reply on: whoever answers first answers.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Reply once = [answered, reply = std::move(reply)](CommandResult result) {
      if (!answered->exchange(true)) reply(std::move(result));
    };
    try {
      (*handoff)(Args(args, name), call, once);
    } catch (const std::exception& e) {
      once(std::unexpected(std::string(e.what())));
    }
    return true;
  }
  // The task owns everything it needs: the arguments, the caller and the answer.
  asio::co_spawn(runtime.executor(),
                 run_task(std::get<TaskCommand>(it->second), name, std::move(args), std::move(call), std::move(reply)),
                 asio::detached);
  return true;
}

}  // namespace norvu
