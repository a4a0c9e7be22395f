/*
 * Holds the command table and routes each message through parsing, lookup, argument checks and
 * then the handler. Every rejection is answered through the same reply. immediate and blocking
 * turn plain functions into Handlers: the first answers in place, the second runs on a
 * BlockingRunner thread and posts the answer back through MainThread.
 */
#include "bridge/bridge.hpp"

#include <exception>
#include <utility>

namespace velmora::host::bridge {

namespace {

CommandResult internal_failure(std::string_view command, const std::exception& e) {
  return CommandResult::failure("command " + std::string(command) + " failed: " + e.what());
}

}  // namespace

// A second add with the same name replaces the first one.
void Bridge::add(std::string name, std::vector<ArgRule> args, Handler handler) {
  commands_[std::move(name)] = {std::move(args), std::move(handler)};
}

void Bridge::dispatch(std::string_view message, Reply reply) const {
  auto parsed = parse_request(message);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    reply(CommandResult::failure(*error));
    return;
  }
  const auto& request = std::get<Request>(parsed);
  const auto it = commands_.find(request.command);
  if (it == commands_.end()) {
    reply(CommandResult::failure("unknown command \"" + request.command + "\""));
    return;
  }
  if (auto error = check_args(request.command, it->second.args, request.args)) {
    reply(CommandResult::failure(*error));
    return;
  }
  try {
    // An exception from the handler becomes a "command NAME failed: ..." reply, so the page still
    // gets an answer.
    it->second.handler(request.args, reply);
  } catch (const std::exception& e) {
    reply(internal_failure(request.command, e));
  }
}

Handler immediate(std::function<CommandResult(const Json&)> fn) {
  return [fn = std::move(fn)](const Json& args, Reply reply) { reply(fn(args)); };
}

Handler blocking(BlockingRunner& runner, platform::MainThread& main,
                 std::function<CommandResult(const Json&)> fn) {
  // runner and main are held by reference, so both must outlive every handler made here.
  return [&runner, &main, fn = std::move(fn)](const Json& args, Reply reply) {
    // args is copied into the task because the reference is valid only during dispatch, and the
    // thread may run after dispatch returns.
    runner.run([&main, fn, args, reply = std::move(reply)] {
      CommandResult result;
      try {
        result = fn(args);
      } catch (const std::exception& e) {
        // Caught here so the reply is still posted. The runner's own catch would only log the
        // error, and no answer would reach the page.
        result = CommandResult::failure(std::string("command failed: ") + e.what());
      }
      // Posting keeps the Reply rule that answers run on the main thread.
      main.post([reply, result = std::move(result)] { reply(result); });
    });
  };
}

}  // namespace velmora::host::bridge
