// Engine processes on Linux: fork and exec with pipes, tied to the host's life with
// PR_SET_PDEATHSIG, and a non-blocking TCP connect as the readiness probe.
#include "platform/engine_system.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::host::platform {

namespace {

constexpr auto kConnectLimit = std::chrono::milliseconds(800);

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

// One connection attempt bounded at 800 ms.
bool connects(const addrinfo& ai) {
  UniqueFd fd(
      ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (fd.get() < 0) return false;
  if (::connect(fd.get(), ai.ai_addr, ai.ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS) return false;
  const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd.get(), POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    int error = 0;
    socklen_t len = sizeof error;
    return ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
}

class FdStream final : public engine::ByteStream {
 public:
  explicit FdStream(UniqueFd fd) : fd_(std::move(fd)) {}
  std::ptrdiff_t read(std::span<char> buffer) override {
    for (;;) {
      const auto n = ::read(fd_.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? -1 : n;
    }
  }

 private:
  UniqueFd fd_;
};

// A process started in a process group of its own, so `uv` and the interpreter it starts
// end together.
class PosixProcess final : public engine::EngineProcess {
 public:
  PosixProcess(pid_t pid, UniqueFd out, UniqueFd err)
      : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}

  std::optional<int> exited() override {
    if (reaped_) return exit_code_;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid_) return std::nullopt;
    reaped_ = true;
    exit_code_ = code_of(status);
    return exit_code_;
  }

  void terminate_and_wait() override {
    if (reaped_) return;
    // The whole group, then the process itself in case it left the group.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    reaped_ = true;
    exit_code_ = code_of(status);
  }

  std::unique_ptr<engine::ByteStream> take_output() override { return take(out_); }
  std::unique_ptr<engine::ByteStream> take_error() override { return take(err_); }

 private:
  // A process killed by a signal has no exit code on Linux; it is reported as the negated
  // signal number, which no real exit status (0 to 255) can be mistaken for.
  static int code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
  }
  static std::unique_ptr<engine::ByteStream> take(UniqueFd& fd) {
    if (fd.get() < 0) return nullptr;
    return std::make_unique<FdStream>(std::move(fd));
  }

  pid_t pid_;
  UniqueFd out_, err_;
  bool reaped_ = false;
  int exit_code_ = 0;
};

// The program to run: a path as it is, a bare name through PATH (as execvp would).
std::optional<std::string> resolve_program(const std::filesystem::path& program) {
  const std::string name = program.string();
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const auto end = dirs.find(':');
    const std::string_view dir = dirs.substr(0, end);
    // An empty entry means the working directory, as for execvp.
    const auto candidate =
        (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return std::nullopt;
}

engine::EngineSystem::Launched spawn(const engine::LaunchCommand& command) {
  const auto program = resolve_program(command.program);
  if (!program) return errno_text(ENOENT);

  // Everything the child needs is built here: between fork and exec it may only make
  // system calls.
  std::vector<std::string> args{*program};
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : command.extra_env) {
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : command.extra_env) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = command.working_dir.string();

  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_in.get() < 0) return errno_text(errno);
  UniqueFd out_r, out_w, err_r, err_w, status_r, status_w;
  if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w) || !make_pipe(status_r, status_w)) {
    return errno_text(errno);
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return errno_text(errno);
  if (pid == 0) {
    // The engine dies with the host, even if the host crashes. The signal follows the
    // thread that forked, which is why launches run on one long-lived thread.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    sigset_t all;
    ::sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    int err = 0;
    if (::dup2(null_in.get(), 0) < 0 || ::dup2(out_w.get(), 1) < 0 || ::dup2(err_w.get(), 2) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      err = errno;
    } else {
      ::execve(argv[0], argv.data(), envp.data());
      err = errno;
    }
    [[maybe_unused]] auto n = ::write(status_w.get(), &err, sizeof err);
    ::_exit(127);
  }
  out_w.reset();
  err_w.reset();
  status_w.reset();
  // The status pipe closes on a successful exec; otherwise it carries the error number.
  int child_error = 0;
  ssize_t n;
  do n = ::read(status_r.get(), &child_error, sizeof child_error);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return errno_text(child_error);
  }
  return std::make_unique<PosixProcess>(pid, std::move(out_r), std::move(err_r));
}

class LinuxEngineSystem final : public engine::EngineSystem {
 public:
  LinuxEngineSystem() : launcher_([this] { launcher_loop(); }) {}
  ~LinuxEngineSystem() override {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    launcher_.join();
  }

  bool probe(const std::string& host, std::uint16_t port) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(list, &::freeaddrinfo);
    for (auto* ai = list; ai != nullptr; ai = ai->ai_next) {
      if (connects(*ai)) return true;
    }
    return false;
  }

  Launched launch(const engine::LaunchCommand& command) override {
    std::packaged_task<Launched()> task([&command] { return spawn(command); });
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      if (closing_) return std::string("the host is exiting");
      jobs_.push_back(std::move(task));
    }
    wake_.notify_all();
    return result.get();
  }

 private:
  // PR_SET_PDEATHSIG fires when the forking thread ends, not the process: launching from
  // the short-lived command threads would kill the engine as soon as the command returned.
  void launcher_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Launched()>> jobs_;
  bool closing_ = false;
  std::thread launcher_;
};

}  // namespace

std::unique_ptr<engine::EngineSystem> make_engine_system() {
  return std::make_unique<LinuxEngineSystem>();
}

std::optional<std::filesystem::path> executable_directory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace velmora::host::platform
