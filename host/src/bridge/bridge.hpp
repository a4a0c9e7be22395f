// The command table: each command's argument checks and handler.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/blocking_runner.hpp"
#include "bridge/message.hpp"
#include "platform/main_thread.hpp"

namespace velmora::host::bridge {

// Called exactly once per request, on the main thread.
using Reply = std::function<void(CommandResult)>;
// Runs on the main thread; answers through `reply` now or later (from the main thread).
using Handler = std::function<void(const Json& args, Reply reply)>;

class Bridge {
 public:
  void add(std::string name, std::vector<ArgRule> args, Handler handler);
  bool has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

  // Main thread. Malformed messages, unknown commands and bad arguments are answered with
  // a rejection before any handler runs.
  void dispatch(std::string_view message, Reply reply) const;

 private:
  struct Command {
    std::vector<ArgRule> args;
    Handler handler;
  };
  std::map<std::string, Command, std::less<>> commands_;
};

// A handler that answers at once, on the main thread.
Handler immediate(std::function<CommandResult(const Json&)> fn);

// A handler whose work runs on `runner`; the answer is posted back to the main thread.
Handler blocking(BlockingRunner& runner, platform::MainThread& main,
                 std::function<CommandResult(const Json&)> fn);

}  // namespace velmora::host::bridge
