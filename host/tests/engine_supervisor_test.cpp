// The engine supervisor against real processes: small fixture engines started through the
// real Linux process layer, on a free loopback port.
#include "engine/engine_supervisor.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine_dir.hpp"
#include "engine/engine_output.hpp"
#include "platform/engine_system.hpp"

namespace velmora::host::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A listening loopback socket on a free port; closing it frees the port again.
class Listener {
 public:
  // The address is value-initialised, so sin_port is 0 and bind lets the kernel pick a free port;
  // getsockname then reads that port back into the same struct.
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // SO_REUSEADDR lets the engine bind this port again soon after the socket is closed.
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(); }
  // Safe to call twice: fd_ is set to -1 after the first close, so the destructor's call does
  // nothing.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// The Listener is destroyed on return, so the port is only reserved while the number is being read
// and is free again for the engine to bind.
std::uint16_t free_port() {
  Listener l;
  return l.port();
}

// /proc/<pid>/stat reads "pid (comm) state ...". rfind is used because comm may itself contain
// ')'; for "42 (python3) S ..." the state character two places after the last ')' is 'S'. A
// missing file leaves text empty and gives false.
bool alive(pid_t pid) {
  // A zombie still answers kill(0); only a running process counts.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// Polls every 20 ms until the limit passes, then checks once more, so a condition that becomes
// true right at the deadline still counts.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

// The real system, counting launches.
class CountingSystem final : public EngineSystem {
 public:
  // Wraps the real platform system. launches_ refers to the fixture's counter, so the fixture must
  // outlive the supervisor that owns this object.
  explicit CountingSystem(std::atomic<int>& launches)
      : real_(platform::make_engine_system()), launches_(launches) {}
  bool probe(const std::string& host, std::uint16_t port) override {
    return real_->probe(host, port);
  }
  // Counts only launches; probes pass straight through, so an adopted engine leaves the count at
  // zero.
  Launched launch(const LaunchCommand& command) override {
    ++launches_;
    return real_->launch(command);
  }

 private:
  std::unique_ptr<EngineSystem> real_;
  std::atomic<int>& launches_;
};

class Supervision : public ::testing::Test {
 protected:
  // The directory name includes the process id and the test name, so parallel runs and different
  // tests never share files, and remove_all clears leftovers from an earlier run. The environment
  // gets the same host and port that make later puts into the config.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("velmora-supervisor-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    port_ = free_port();
    ::setenv("VELMORA_ENGINE_HOST", "127.0.0.1", 1);
    ::setenv("VELMORA_ENGINE_PORT", std::to_string(port_).c_str(), 1);
  }
  // The supervisor is destroyed first, while the fixture directory, mutex and event list still
  // exist.
  void TearDown() override {
    supervisor_.reset();
    fs::remove_all(root_);
  }

  // An engine directory whose native engine is the fixture in `mode`.
  fs::path fixture_dir(const std::string& mode, const std::string& name = "engine") {
    // run_server.py is the entry point that find_engine_dir looks for. velmora-engine is a shell
    // script that runs the fixture in the given mode. It needs execute permission, or
    // launch_command_for falls back to the Python launchers.
    const auto dir = root_ / name;
    fs::create_directories(dir);
    std::ofstream(dir / "run_server.py") << "# the fixture starts through velmora-engine\n";
    std::ofstream(dir / "velmora-engine")
        << "#!/bin/sh\nexec python3 '" << VELMORA_FIXTURE_ENGINE << "' " << mode << "\n";
    fs::permissions(dir / "velmora-engine", fs::perms::owner_all);
    return dir;
  }

  // Replaces any earlier supervisor. port_ is read at call time, so a test that changes port_
  // before calling make gets that port. The status callback may run on the supervisor's own
  // threads, which is why it takes mutex_.
  EngineSupervisor& make(std::vector<fs::path> candidates, SupervisorTimings timings = fast()) {
    supervisor_ = std::make_unique<EngineSupervisor>(
        SupervisorConfig{engine_address(std::string("127.0.0.1"), std::to_string(port_)),
                         std::move(candidates), timings},
        std::make_unique<CountingSystem>(launches_), [this](const EngineStatus& s) {
          std::lock_guard lock(mutex_);
          events_.push_back(s);
        });
    return *supervisor_;
  }

  // The first timing bounds how long ensure waits for the engine to listen, as the silent-engine
  // tests show by passing 600 ms and 60 s.
  static SupervisorTimings fast() { return {10s, 50ms, 100ms, 200ms}; }

  // Copies only the states under the lock, so tests can compare sequences while callbacks may
  // still arrive.
  std::vector<EngineState> event_states() {
    std::lock_guard lock(mutex_);
    std::vector<EngineState> out;
    for (const auto& e : events_) out.push_back(e.state);
    return out;
  }
  // The fixture writes engine.pid after it starts. This returns 0 if no positive pid appears
  // within ten seconds. Tests delete the file before a restart so that the stale pid is never
  // read.
  pid_t engine_pid(const fs::path& dir) {
    pid_t pid = 0;
    eventually([&] { return (std::ifstream(dir / "engine.pid") >> pid) && pid > 0; });
    return pid;
  }

  fs::path root_;
  std::uint16_t port_ = 0;
  std::atomic<int> launches_{0};
  std::mutex mutex_;
  std::vector<EngineStatus> events_;
  std::unique_ptr<EngineSupervisor> supervisor_;
};

std::string url_for(std::uint16_t port) {
  return "ws://127.0.0.1:" + std::to_string(port) + "/client-ws";
}

// A foreign listener on the port makes the probe succeed, so the supervisor adopts it. There is no
// launch, owned is false, and the only event is ready. stop leaves the state at ready because
// there is no owned process to end.
TEST_F(Supervision, AnEngineAlreadyListeningIsUsedAndLeftRunning) {
  Listener stranger;
  port_ = stranger.port();
  auto& s = make({fixture_dir("listen")});
  EXPECT_EQ(s.status().state, EngineState::checking);
  const auto status = s.ensure();
  EXPECT_EQ(status.state, EngineState::ready);
  EXPECT_FALSE(status.owned);
  EXPECT_EQ(status.url, url_for(port_));
  EXPECT_EQ(launches_, 0);
  s.stop();
  EXPECT_EQ(s.status().state, EngineState::ready) << "stop has nothing of its own to stop";
  std::lock_guard lock(mutex_);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(to_json(events_[0]).dump(),
            R"({"state":"ready","url":")" + url_for(port_) + R"(","owned":false})");
}

// The first candidate does not exist, so the second one is used. The owned engine is killed by
// stop, and after stop ensure refuses to launch again, so the launch count stays at one.
TEST_F(Supervision, LaunchesAnOwnedEngineAndStopsItAtExit) {
  const auto dir = fixture_dir("listen");
  auto& s = make({root_ / "nothing-here", dir});
  const auto status = s.ensure();
  EXPECT_EQ(status.state, EngineState::ready);
  EXPECT_TRUE(status.owned);
  EXPECT_FALSE(status.detail);
  EXPECT_EQ(event_states(), (std::vector{EngineState::starting, EngineState::ready}));
  const pid_t pid = engine_pid(dir);
  ASSERT_TRUE(alive(pid));
  EXPECT_TRUE(eventually([&] { return s.log() == "fixture engine listening"; })) << s.log();

  s.stop();
  EXPECT_FALSE(alive(pid));
  EXPECT_EQ(s.status().state, EngineState::stopped);
  EXPECT_EQ(event_states().size(), 2u) << "stopped is not announced";
  EXPECT_EQ(s.ensure().state, EngineState::stopped) << "nothing is launched after the exit hook";
  EXPECT_EQ(launches_, 1);
}

// Neither candidate directory exists, so the state is missing with a fixed message and nothing is
// launched.
TEST_F(Supervision, NoEngineDirectoryIsMissing) {
  auto& s = make({root_ / "a", root_ / "b"});
  const auto status = s.ensure();
  EXPECT_EQ(
      to_json(status).dump(),
      R"({"state":"missing","url":")" + url_for(port_) +
          R"(","owned":false,"detail":"The voice engine isn't installed on this computer."})");
  EXPECT_EQ(launches_, 0);
}

// With only run_server.py and no virtual environment, the launch goes through uv. Pointing PATH at
// an empty directory makes that exec fail, and the system error text becomes the detail. PATH is
// restored before any assertion that could end the test early.
TEST_F(Supervision, NoInterpreterIsALaunchError) {
  const auto dir = root_ / "bare";
  fs::create_directories(dir);
  std::ofstream(dir / "run_server.py") << "\n";
  const auto empty_path = root_ / "empty-path";
  fs::create_directories(empty_path);
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", empty_path.c_str(), 1);
  auto& s = make({dir});
  const auto status = s.ensure();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(status.state, EngineState::error);
  EXPECT_FALSE(status.owned);
  EXPECT_EQ(status.detail, "The voice engine couldn't start: No such file or directory");
  EXPECT_EQ(event_states(), (std::vector{EngineState::starting, EngineState::error}));
}

// A normal exit reports its code. Death by a signal reports the negated signal number, so SIGSEGV
// gives -11. Each mode gets its own directory, so the second make does not reuse the first
// fixture.
TEST_F(Supervision, AnEngineEndingDuringStartIsReportedWithItsExitCode) {
  struct Case {
    const char* mode;
    const char* detail;
  };
  for (const Case& c : {Case{"exit1", "The voice engine stopped (exit code 1)."},
                        Case{"segfault", "The voice engine stopped (exit code -11)."}}) {
    SCOPED_TRACE(c.mode);
    auto& s = make({fixture_dir(c.mode, c.mode)});
    const auto status = s.ensure();
    EXPECT_EQ(status.state, EngineState::error);
    EXPECT_FALSE(status.owned);
    EXPECT_EQ(status.detail, c.detail);
  }
}

// The engine never listens, so ensure gives up after 600 ms. The process stays owned and running.
// The next restart must kill it before launching the second one.
TEST_F(Supervision, AnEngineThatNeverListensTakesTooLongAndKeepsRunningUntilStopped) {
  const auto dir = fixture_dir("silent");
  auto& s = make({dir}, {600ms, 50ms, 100ms, 100ms});
  const auto status = s.ensure();
  EXPECT_EQ(status.state, EngineState::error);
  EXPECT_TRUE(status.owned);
  EXPECT_EQ(status.detail, "The voice engine took too long to start.");
  const pid_t first = engine_pid(dir);
  EXPECT_TRUE(alive(first)) << "a slow engine is left running";

  // A later restart ends it before the next launch.
  fs::remove(dir / "engine.pid");
  EXPECT_EQ(s.restart().state, EngineState::error);
  EXPECT_FALSE(alive(first));
  const pid_t second = engine_pid(dir);
  EXPECT_NE(first, second);
  s.stop();
  EXPECT_FALSE(alive(second));
}

// The engine is killed outside the supervisor's control. Its monitor must notice and announce
// error. Because the process was owned, the next ensure launches again, which makes two launches
// in total.
TEST_F(Supervision, AReadyEngineKilledFromOutsideIsNoticedByTheMonitor) {
  const auto dir = fixture_dir("listen");
  auto& s = make({dir});
  ASSERT_EQ(s.ensure().state, EngineState::ready);
  ::kill(engine_pid(dir), SIGKILL);
  ASSERT_TRUE(eventually([&] { return s.status().state == EngineState::error; }));
  const auto status = s.status();
  EXPECT_EQ(status.detail, "The voice engine stopped unexpectedly.");
  EXPECT_TRUE(status.owned);
  EXPECT_EQ(event_states(),
            (std::vector{EngineState::starting, EngineState::ready, EngineState::error}));
  // The next ensure starts a new one.
  EXPECT_EQ(s.ensure().state, EngineState::ready);
  EXPECT_EQ(launches_, 2);
}

// The slow fixture keeps the first ensure waiting, so the second call arrives mid-start. It must
// share that start rather than launch again, and both callers see identical status.
TEST_F(Supervision, TwoEnsuresAtOnceMakeOneLaunch) {
  auto& s = make({fixture_dir("slow")});
  EngineStatus a, b;
  std::thread first([&] { a = s.ensure(); });
  std::thread second([&] { b = s.ensure(); });
  first.join();
  second.join();
  EXPECT_EQ(launches_, 1);
  EXPECT_EQ(a.state, EngineState::ready);
  EXPECT_EQ(to_json(a), to_json(b));
}

// Events are cleared after the first start, so the list holds only the restart's own
// announcements.
TEST_F(Supervision, RestartStopsWaitsAndAnnouncesCheckingThenStartingAndReady) {
  const auto dir = fixture_dir("listen");
  auto& s = make({dir});
  ASSERT_EQ(s.ensure().state, EngineState::ready);
  const pid_t old = engine_pid(dir);
  fs::remove(dir / "engine.pid");
  {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  const auto status = s.restart();
  EXPECT_EQ(status.state, EngineState::ready);
  EXPECT_TRUE(status.owned);
  EXPECT_FALSE(alive(old));
  EXPECT_EQ(event_states(),
            (std::vector{EngineState::checking, EngineState::starting, EngineState::ready}));
  EXPECT_NE(engine_pid(dir), old);
}

TEST_F(Supervision, TheLogKeepsTheLast400LinesWithoutLineEnds) {
  auto& s = make({fixture_dir("lines")});
  ASSERT_EQ(s.ensure().state, EngineState::ready);
  ASSERT_TRUE(eventually([&] { return s.log().ends_with("fixture engine listening"); }));
  const auto log = s.log();
  EXPECT_TRUE(log.starts_with("line 602\nline 603\n")) << log.substr(0, 40);
  EXPECT_NE(log.find("line 999\nline 1000\nfixture"), std::string::npos);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 399);
}

// Each kept line is at most kMaxLineBytes long plus one joining line feed, which bounds the whole
// log. The long run of x's is cut into pieces of that size, so the log ends with the last piece.
// Nothing after the bad line is kept, not even the listening line.
TEST_F(Supervision, GarbageOutputIsBoundedAndNeverBlocksTheEngine) {
  auto& s = make({fixture_dir("garbage")});
  // The engine writes megabytes after a line that is not UTF-8; it still gets to listen.
  ASSERT_EQ(s.ensure().state, EngineState::ready);
  const auto log = s.log();
  EXPECT_LE(log.size(), kLogLines * (kMaxLineBytes + 1));
  EXPECT_TRUE(log.ends_with(std::string(3 * 1024 * 1024 % kMaxLineBytes, 'x')) ||
              log.ends_with(std::string(kMaxLineBytes, 'x')))
      << "the log stops at the bad line";
  EXPECT_EQ(log.find("after"), std::string::npos);
}

// stop must wake a caller that is blocked in ensure. The caller returns stopped, and the process
// it was waiting on is killed.
TEST_F(Supervision, StopReleasesACallerWaitingForTheEngine) {
  const auto dir = fixture_dir("silent");
  auto& s = make({dir}, {60s, 50ms, 100ms, 100ms});
  EngineStatus waited;
  std::thread caller([&] { waited = s.ensure(); });
  ASSERT_TRUE(eventually([&] { return s.status().state == EngineState::starting; }));
  const pid_t pid = engine_pid(dir);
  s.stop();
  caller.join();  // would take 60 s if stop left it waiting
  EXPECT_EQ(waited.state, EngineState::stopped);
  EXPECT_FALSE(alive(pid));
}

// Codes are taken modulo 2^32 as signed 32-bit values. 4294967295 gives -1, and 3221225477 -
// 4294967296 gives -1073741819.
TEST(ExitCodeDetail, IsASigned32BitNumber) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "The voice engine stopped (exit code 1)."},
      {0, "The voice engine stopped (exit code 0)."},
      {3221225477LL, "The voice engine stopped (exit code -1073741819)."},
      {-9, "The voice engine stopped (exit code -9)."},
      {4294967295LL, "The voice engine stopped (exit code -1)."},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(exit_code_detail(code), text) << code;
}

// The order is the explicit directory, then the install prefix's engine subdirectory, then the
// development directory. A relative path is resolved against the current directory, and an empty
// string is dropped. Only a regular file named run_server.py qualifies a directory; a directory
// with that name does not.
TEST(EngineDir, CandidatesInOrderAndTheFirstWithTheEntryPointWins) {
  const fs::path dev = "/dev-build/engine/dist";
  EXPECT_EQ(engine_dir_candidates(std::nullopt, std::nullopt, dev), std::vector<fs::path>{dev});
  EXPECT_EQ(engine_dir_candidates(std::string("/opt/e"), fs::path("/usr/lib/velmora"), dev),
            (std::vector<fs::path>{"/opt/e", "/usr/lib/velmora/engine", dev}));
  EXPECT_EQ(engine_dir_candidates(std::string("rel"), std::nullopt, dev).front(),
            fs::current_path() / "rel");
  EXPECT_EQ(engine_dir_candidates(std::string(""), std::nullopt, dev), std::vector<fs::path>{dev});

  const auto root =
      fs::temp_directory_path() / ("velmora-engine-dir-" + std::to_string(::getpid()));
  fs::create_directories(root / "without");
  fs::create_directories(root / "with");
  fs::create_directories(root / "dir-named-entry" / "run_server.py");
  std::ofstream(root / "with" / "run_server.py") << "\n";
  EXPECT_EQ(find_engine_dir({root / "without", root / "dir-named-entry", root / "with"}),
            root / "with");
  EXPECT_EQ(find_engine_dir({root / "without"}), std::nullopt);
  fs::remove_all(root);
}

// uv is used when no virtual environment python exists. Any file at .venv/bin/python is enough to
// use it, even an empty one. velmora-engine wins only once it is executable. Every command runs in
// the engine directory with PYTHONUNBUFFERED=1.
TEST(EngineDir, TheNativeEngineFirstThenTheVirtualEnvironmentThenUv) {
  const auto dir = fs::temp_directory_path() / ("velmora-launch-" + std::to_string(::getpid()));
  fs::create_directories(dir / ".venv" / "bin");
  const LaunchCommand uv{"uv", {"run", "run_server.py"}, dir, {{"PYTHONUNBUFFERED", "1"}}};
  EXPECT_EQ(launch_command_for(dir), uv);

  std::ofstream(dir / ".venv" / "bin" / "python") << "";
  const LaunchCommand venv{
      dir / ".venv/bin/python", {"run_server.py"}, dir, {{"PYTHONUNBUFFERED", "1"}}};
  EXPECT_EQ(launch_command_for(dir), venv);

  std::ofstream(dir / "velmora-engine") << "";
  fs::permissions(dir / "velmora-engine", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(launch_command_for(dir), venv) << "a file that cannot run is not the native engine";
  fs::permissions(dir / "velmora-engine", fs::perms::owner_all);
  const LaunchCommand native{dir / "velmora-engine", {}, dir, {{"PYTHONUNBUFFERED", "1"}}};
  EXPECT_EQ(launch_command_for(dir), native);
  fs::remove_all(dir);
}

// A count of zero gives an empty string, and a count at or above the number of lines gives
// everything. Empty lines count, so the last two of "a", "", "c" are "" and "c".
TEST(LastLines, KeepsTheTailOfJoinedLines) {
  const struct {
    std::string_view joined;
    std::size_t count;
    std::string_view tail;
  } cases[] = {
      {"", 5, ""},
      {"one", 5, "one"},
      {"a\nb\nc", 2, "b\nc"},
      {"a\nb\nc", 3, "a\nb\nc"},
      {"a\nb\nc", 9, "a\nb\nc"},
      {"a\n\nc", 2, "\nc"},
      {"a\nb", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(last_lines(c.joined, c.count), c.tail) << c.joined;
}

// CR LF endings lose both bytes, but a lone CR stays in the line. finish flushes an unterminated
// last line. The first line that is not UTF-8 is dropped together with everything after it.
TEST(LineSplitter, SplitsAtLineFeedsAndEndsAtTheFirstLineThatIsNotUtf8) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"a\r\nb\n", "c"}, {"a", "b", "c"}},                  // CR LF, and an unterminated last line
      {{"a\rb\n\n"}, {"a\rb", ""}},                          // a CR alone stays; empty lines count
      {{"par", "tial\r", "\nnext\n"}, {"partial", "next"}},  // split across reads
      {{"ok\nbad \xff\n", "later\n"}, {"ok"}},               // not UTF-8: the stream ends there
      {{"caf\xc3", "\xa9\n"}, {"caf\xc3\xa9"}},              // a character split across reads
  };
  for (const auto& c : cases) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    const LineSplitter::Sink sink = [&](std::string l) { lines.push_back(std::move(l)); };
    for (const auto& chunk : c.chunks) splitter.feed(chunk, sink);
    splitter.finish(sink);
    EXPECT_EQ(lines, c.lines) << c.chunks.front();
  }
}

// The limit is 8 bytes. "abcdefg" is 7, and the 2-byte character would make 9, so the cut falls
// before that character instead of splitting it.
TEST(LineSplitter, LongRunsWithoutLineFeedsAreCutAtCharacterBoundaries) {
  LineSplitter splitter(8);
  std::vector<std::string> lines;
  const LineSplitter::Sink sink = [&](std::string l) { lines.push_back(std::move(l)); };
  // "abcdefg" then a two-byte character that would straddle the 8-byte cut.
  splitter.feed("abcdefg\xc3\xa9hij\n", sink);
  EXPECT_EQ(lines, (std::vector<std::string>{"abcdefg", "\xc3\xa9hij"}));
}

// With room for three lines, the fourth append drops "1". The empty line still takes a slot,
// giving "\n3\n4".
TEST(LogRing, KeepsTheNewestLinesJoinedByLineFeeds) {
  LogRing ring(3);
  EXPECT_EQ(ring.joined(), "");
  for (const char* l : {"1", "", "3", "4"}) ring.append(l);
  EXPECT_EQ(ring.joined(), "\n3\n4");
}

}  // namespace
}  // namespace velmora::host::engine
