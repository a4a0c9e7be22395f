/*
 * Exercises the bridge between page and host. Raw request text is parsed, with a specific error
 * for each malformed case. Replies are serialised as a value or an error. Declared arguments are
 * checked before any handler runs. Unknown commands and throwing handlers answer with text.
 * Blocking handlers run on a `BlockingRunner` thread and reply through `MainThread`.
 */
#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "bridge/message.hpp"

namespace velmora::host::bridge {
namespace {

TEST(BridgeMessage, MalformedMessagesAreRejectedWithAReason) {
  // Duplicate keys are rejected at any depth, including inside "args", and the error names the
  // repeated field.
  const std::pair<const char*, const char*> cases[] = {
      {"", "malformed bridge message: not JSON"},
      {"{\"command\":", "malformed bridge message: not JSON"},
      {"[1]", "malformed bridge message: not an object"},
      {"{}", "malformed bridge message: no command name"},
      {"{\"command\":7}", "malformed bridge message: no command name"},
      {"{\"command\":\"\"}", "malformed bridge message: no command name"},
      {R"({"command":"set_menu_state","args":{"patch":{"inCall":true,"inCall":false}}})",
       "malformed bridge message: field \"inCall\" given twice"},
      {R"({"command":"a","command":"b"})",
       "malformed bridge message: field \"command\" given twice"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parse_request(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_EQ(std::get<std::string>(parsed), error) << text;
  }
}

TEST(BridgeMessage, SameKeyInSiblingObjectsIsNotADuplicate) {
  // Duplicate detection is per object, so "k" appearing in both "a" and "b" is accepted.
  const auto parsed = parse_request(R"({"id":1,"command":"x","args":{"a":{"k":1},"b":{"k":2}}})");
  ASSERT_TRUE(std::holds_alternative<Request>(parsed));
  const auto& request = std::get<Request>(parsed);
  EXPECT_EQ(request.command, "x");
  EXPECT_EQ(request.args["b"]["k"], 2);
  // Absent and null arguments both mean "no arguments".
  EXPECT_EQ(std::get<Request>(parse_request(R"({"command":"x","args":null})")).args,
            Json::object());
}

TEST(BridgeMessage, RepliesCarryValueOrPlainError) {
  // A success without a value still carries the "value" key, as null.
  EXPECT_EQ(serialise_reply(CommandResult::success()), R"({"ok":true,"value":null})");
  // The invalid UTF-8 byte 0xff is replaced by U+FFFD (EF BF BD) in the output rather than
  // breaking the JSON.
  EXPECT_EQ(serialise_reply(CommandResult::success(Json("\xff"))),
            "{\"ok\":true,\"value\":\"\xef\xbf\xbd\"}");
  EXPECT_EQ(serialise_reply(CommandResult::failure("no")), R"({"ok":false,"error":"no"})");
}

// Runs each posted task at once on the posting thread, so replies posted from a worker arrive
// before `join_all` returns.
struct Inline final : platform::MainThread {
  void post(std::function<void()> task) override { task(); }
};

TEST(Bridge, ChecksArgumentsBeforeTheHandlerRuns) {
  Bridge bridge;
  int runs = 0;
  // Each spec gives a name and a type. "data" also carries a limit of 4 bytes.
  bridge.add("save",
             {{"name", ArgType::string},
              {"data", ArgType::bytes, 4},
              {"flag", ArgType::boolean},
              {"patch", ArgType::object}},
             immediate([&](const Json&) {
               ++runs;
               return CommandResult::success(true);
             }));
  // Works only because `immediate` handlers answer before `dispatch` returns, so `out` is already
  // filled.
  auto call = [&](const std::string& args) {
    CommandResult out;
    bridge.dispatch(R"({"command":"save","args":)" + args + "}", [&](CommandResult r) { out = r; });
    return out;
  };
  const std::pair<const char*, const char*> rejected[] = {
      {"[]", "command save: arguments must be an object"},
      {R"({})", "command save: missing argument \"name\""},
      {R"({"name":null,"data":[],"flag":true,"patch":{}})",
       "command save: missing argument \"name\""},
      {R"({"name":5,"data":[],"flag":true,"patch":{}})",
       "command save: argument \"name\" must be a string"},
      {R"({"name":"a","data":"abc","flag":true,"patch":{}})",
       "command save: argument \"data\" must be an array of numbers 0 to 255"},
      {R"({"name":"a","data":[1,256],"flag":true,"patch":{}})",
       "command save: argument \"data\" must be an array of numbers 0 to 255"},
      {R"({"name":"a","data":[1,-1],"flag":true,"patch":{}})",
       "command save: argument \"data\" must be an array of numbers 0 to 255"},
      {R"({"name":"a","data":[1.5],"flag":true,"patch":{}})",
       "command save: argument \"data\" must be an array of numbers 0 to 255"},
      {R"({"name":"a","data":[1,2,3,4,5],"flag":true,"patch":{}})",
       "command save: argument \"data\" is larger than 4 bytes"},
      {R"({"name":"a","data":[],"flag":"yes","patch":{}})",
       "command save: argument \"flag\" must be a boolean"},
      {R"({"name":"a","data":[],"flag":false,"patch":[]})",
       "command save: argument \"patch\" must be an object"},
  };
  for (const auto& [args, error] : rejected) {
    const auto r = call(args);
    EXPECT_FALSE(r.ok) << args;
    EXPECT_EQ(r.error, error) << args;
  }
  // No rejected call reached the handler, which proves validation runs first.
  EXPECT_EQ(runs, 0);
  // Unknown extra arguments are ignored, and the bounds 0 and 255 are accepted.
  const auto ok = call(R"({"name":"a","data":[0,255],"flag":false,"patch":{},"extra":1})");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(runs, 1);
}

TEST(Bridge, UnknownCommandsAndFailingHandlersAnswerWithText) {
  Bridge bridge;
  bridge.add("boom", {},
             immediate([](const Json&) -> CommandResult { throw std::runtime_error("bad"); }));
  CommandResult out;
  bridge.dispatch(R"({"command":"nope"})", [&](CommandResult r) { out = r; });
  EXPECT_EQ(out.error, "unknown command \"nope\"");
  bridge.dispatch(R"({"command":"boom"})", [&](CommandResult r) { out = r; });
  EXPECT_EQ(out.error, "command boom failed: bad");
}

TEST(Bridge, BlockingWorkRunsOffTheCallingThreadAndAnswersThroughTheMainThread) {
  Inline main;
  Bridge bridge;
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  {
    // The runner lives only inside this block.
    BlockingRunner runner;
    bridge.add("slow", {}, blocking(runner, main, [&](const Json&) {
                 worker = std::this_thread::get_id();
                 return CommandResult::success(1);
               }));
    CommandResult out = CommandResult::failure("not answered");
    bridge.dispatch(R"({"command":"slow"})", [&](CommandResult r) { out = r; });
    // `join_all` waits for the worker, and the reply posted through `Inline` has run by the time
    // it returns.
    runner.join_all();
    EXPECT_TRUE(out.ok);
    EXPECT_NE(worker, caller);
    // After the runner closed (the exit hook), new work is dropped, not run half-way.
    bool ran = false;
    // The runner is closed after `join_all`, so this task is discarded rather than started.
    runner.run([&] { ran = true; });
    runner.join_all();
    EXPECT_FALSE(ran);
  }
}

}  // namespace
}  // namespace velmora::host::bridge
