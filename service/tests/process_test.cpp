// The program itself: flags, the announced ports, a clean stop on SIGTERM and the reset
// command.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "fixture.hpp"

// posix_spawn is handed the current process environment through this.
extern char** environ;

namespace velmora::service::testing {
namespace {

// A child process of the service binary whose stdout we read line by line.
class Child {
 public:
  // The service binary runs with its stdout on a pipe. The parent closes the write end, so line()
  // reaches end of file once the child exits.
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The child's copy of the read end is closed in the child.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), VELMORA_SERVICE_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc =
        posix_spawn(&pid_, VELMORA_SERVICE_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("spawn");
    }
    // The read end is wrapped in a FILE so lines can be read with fgets.
    out_ = fdopen(fds[0], "r");
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child still running is killed and reaped. After wait() sets pid_ to -1, this step is
  // skipped.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) fclose(out_);
  }
  // Returns one line of up to 1023 bytes, newline included, or an empty string at end of file.
  std::string line() {
    char buf[1024];
    return fgets(buf, sizeof buf, out_) != nullptr ? std::string(buf) : std::string();
  }
  int terminate_and_wait() {
    ::kill(pid_, SIGTERM);
    return wait();
  }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // The exit code, or -1 when the child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// Port 0 lets the service choose free ports. The first stdout line announces the API port and the
// site URL, which the test then uses.
TEST(Program, AnnouncesFreePortsServesAndStopsOnSigterm) {
  TempDir dir;
  const std::string data = (dir.path() / "data").string();
  Child child({"--port", "0", "--site-port", "0", "--data-dir", data, "--geo-country", "KE"});
  const std::string first = child.line();
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(first, m, std::regex(R"(api http://127\.0\.0\.1:(\d+) site (\S+))")))
      << first;
  httplib::Client c("127.0.0.1", std::stoi(m[1].str()));
  EXPECT_EQ(body_of(c.Get("/v1/public/geo")), (nlohmann::json{{"country", "KE"}}));
  EXPECT_EQ(body_of(c.Get("/v1/client-config"))["appUrl"], m[2].str());
  EXPECT_EQ(child.terminate_and_wait(), 0);
}

// Returns 0 when the first line is missing or is not an announcement, as when the child failed to
// start.
int announced_api_port(Child& child) {
  std::smatch m;
  const std::string first = child.line();
  return std::regex_search(first, m, std::regex(R"(api http://127\.0\.0\.1:(\d+) )"))
             ? std::stoi(m[1].str())
             : 0;
}

// A port in use is refused rather than shared, and a stopped service's port is free again
// at once, even while its closed connections linger.
TEST(Program, OwnsItsPortAndGetsItBackRightAfterAStop) {
  TempDir dir;
  const std::string data = (dir.path() / "data").string();
  Child first({"--port", "0", "--site-port", "0", "--data-dir", data});
  const int port = announced_api_port(first);
  ASSERT_GT(port, 0);
  {
    httplib::Client c("127.0.0.1", port);  // "Connection: close": the service closes first
    EXPECT_EQ(body_of(c.Get("/v1/status"))["ai"], "up");
  }

  // A second instance on the taken port must not announce, and must exit with 1.
  Child second({"--port", std::to_string(port), "--site-port", "0", "--data-dir", data});
  const int shared = announced_api_port(second);
  EXPECT_EQ(shared, 0) << "a second service listens on the same port";
  if (shared == 0) {
    EXPECT_EQ(second.wait(), 1);
  }

  EXPECT_EQ(first.terminate_and_wait(), 0);
  // Right after the first stops, a new instance binds the same port.
  Child again({"--port", std::to_string(port), "--site-port", "0", "--data-dir", data});
  EXPECT_EQ(announced_api_port(again), port);
}

// A running service renames every user, and reset must bring back the five seeded users.
TEST(Program, ResetRestoresTheDemoData) {
  TempDir dir;
  const std::string data = (dir.path() / "data").string();
  {
    Settings s;
    s.api_port = 0;
    s.site_port = 0;
    s.data_dir = data;
    Service svc(s);
    svc.start();
    auto lease = svc.context().db.acquire();
    lease->run("UPDATE users SET name = 'Changed'");
  }
  Child reset({"reset", "--data-dir", data});
  EXPECT_EQ(reset.wait(), 0);

  db::Connection conn(std::filesystem::path(data) / "velmora.db");
  auto s = conn.query("SELECT COUNT(*), SUM(name = 'Changed') FROM users");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.integer(0), 5);
  EXPECT_EQ(s.integer(1), 0);
}

TEST(Program, RefusesBadArgumentsWithUsage) {
  Child child({"--port", "not-a-port"});
  // Bad arguments make the program exit with status 2.
  EXPECT_EQ(child.wait(), 2);
}

}  // namespace
}  // namespace velmora::service::testing
