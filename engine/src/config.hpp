#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmora::engine {

// Everything the engine can be told from outside. Environment variables first (the host's
// supervisor passes only its environment), then command-line options override them.
struct Config {
  std::string host = "localhost";
  unsigned short port = 12393;  // 0 picks a free port (tests); the bound one is printed
  std::string asr_model_dir;
  // Optional: an OpenAI-compatible transcription endpoint used before the built-in recogniser.
  std::string transcribe_url;
  std::string transcribe_model = "whisper-1";
  std::string transcribe_key;  // environment only: command lines are visible to every user
  unsigned cpu_workers = 0;    // recognition and synthesis; 0 = one per core
  unsigned io_workers = 16;    // concurrent chat requests across all sessions
  std::chrono::milliseconds chat_connect_timeout{5000};
  std::chrono::milliseconds chat_read_timeout{30000};  // silence allowed inside a reply
  std::chrono::milliseconds chat_total_timeout{120000};
  // Browser pages allowed to open the socket. A page from any other site is refused, so a
  // web page the user happens to visit cannot drive the engine; clients that send no Origin
  // (not browsers) are let in.
  std::vector<std::string> allowed_origins = {"velmora-app://localhost", "http://localhost:5188"};
  std::chrono::milliseconds handshake_timeout{
      8000};  // the /models check, well under the page's 20 s
};

struct ConfigResult {
  std::optional<Config> config;
  std::string error;  // set when config is empty and the program should not start
  bool help = false;
};

// Reads VELMORA_ENGINE_* from the environment, then the options in args.
ConfigResult load_config(const std::vector<std::string>& args);

std::string usage();

}  // namespace velmora::engine
