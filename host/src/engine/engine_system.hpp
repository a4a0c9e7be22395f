// What the supervisor needs from the operating system: a readiness probe and child
// processes with their output. The Linux form lives in platform/linux/engine_system.*; tests
// use the real one with small fixture engines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::host::engine {

struct LaunchCommand {
  // A path, or a bare name looked up through PATH.
  std::filesystem::path program;
  std::vector<std::string> args;
  std::filesystem::path working_dir;
  // Added to (or replacing in) the host's own environment.
  std::vector<std::pair<std::string, std::string>> extra_env;

  bool operator==(const LaunchCommand&) const = default;
};

// One end of a child's output pipe.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Blocks; the number of bytes read, 0 at end of stream, -1 on a read error.
  virtual std::ptrdiff_t read(std::span<char> buffer) = 0;
};

// A child process this host started. Destroying it releases its handles without
// terminating it.
class EngineProcess {
 public:
  virtual ~EngineProcess() = default;
  // Does not wait: the exit code once the process has ended (it is then reaped), else nothing.
  virtual std::optional<int> exited() = 0;
  // Ends the process abruptly and waits until it has gone; fine if it already has.
  virtual void terminate_and_wait() = 0;
  // The read ends of its standard output and standard error; each can be taken once.
  virtual std::unique_ptr<ByteStream> take_output() = 0;
  virtual std::unique_ptr<ByteStream> take_error() = 0;
};

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // True when a TCP connection to host:port succeeds at any resolved address (each attempt
  // bounded); the connection is closed at once without sending anything.
  virtual bool probe(const std::string& host, std::uint16_t port) = 0;
  // Starts `command` with standard input from the null device and one pipe each for
  // standard output and standard error. The system's error text when it refuses.
  using Launched = std::variant<std::unique_ptr<EngineProcess>, std::string>;
  virtual Launched launch(const LaunchCommand& command) = 0;
};

}  // namespace velmora::host::engine
