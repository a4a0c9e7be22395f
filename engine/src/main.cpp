// velmora-engine: the local voice engine. Serves ws://HOST:PORT/client-ws (see docs/engine.md).
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "asr/http_recognizer.hpp"
#include "asr/pocketsphinx_recognizer.hpp"
#include "config.hpp"
#include "llm/base_url.hpp"
#include "server/server.hpp"
#include "tts/flite_synthesizer.hpp"
#include "velmora/common/log.hpp"

namespace asio = boost::asio;

using namespace velmora::engine;

int main(int argc, char** argv) {
  const auto loaded = load_config(std::vector<std::string>(argv + 1, argv + argc));
  if (loaded.help) {
    std::cout << usage();
    return 0;
  }
  if (!loaded.config) {
    std::cerr << "velmora-engine: " << loaded.error << "\n\n" << usage();
    return 2;
  }
  const Config& cfg = *loaded.config;
  velmora::log::info("engine", "velmora-engine " VELMORA_VERSION " starting; " +
                                   std::to_string(cfg.cpu_workers) + " speech workers, " +
                                   std::to_string(cfg.io_workers) + " chat workers");

  std::unique_ptr<FliteSynthesizer> synthesizer;
  try {
    synthesizer = std::make_unique<FliteSynthesizer>();
  } catch (const std::exception& e) {
    velmora::log::error("engine", std::string("speech synthesis unavailable: ") + e.what());
    return 1;
  }
  // Without a speech model the engine still serves typed answers and says why spoken ones fail.
  std::unique_ptr<PocketSphinxRecognizer> recognizer;
  try {
    recognizer = std::make_unique<PocketSphinxRecognizer>(cfg.asr_model_dir);
  } catch (const std::exception& e) {
    velmora::log::error("engine", std::string("speech recognition unavailable: ") + e.what());
  }

  // A configured transcription endpoint comes first; the built-in recogniser stands in when
  // it fails.
  std::unique_ptr<Recognizer> remote;
  if (!cfg.transcribe_url.empty()) {
    auto base = parse_base_url(cfg.transcribe_url);
    remote = std::make_unique<FallbackRecognizer>(
        std::make_unique<HttpRecognizer>(*base, cfg.transcribe_model, cfg.transcribe_key),
        recognizer.get());
    velmora::log::info("engine", "speech recognition by " + base->url("/audio/transcriptions") +
                                     " (model " + cfg.transcribe_model + ")");
  }
  Recognizer* active_recognizer = remote ? remote.get() : recognizer.get();

  asio::thread_pool cpu(cfg.cpu_workers);
  asio::thread_pool io(cfg.io_workers);
  EngineServices services{cfg, *synthesizer, active_recognizer, cpu, io};
  Server server(services, std::min(2u, cfg.cpu_workers));
  try {
    for (const auto& at : server.listen(cfg.host, cfg.port)) {
      velmora::log::info("engine", "listening on " + at.address().to_string() + " port " +
                                       std::to_string(at.port()));
    }
    const auto first = server.listen_port();
    // One line on stdout for whoever waits for readiness (tests read the port from it).
    std::printf("velmora-engine ready on ws://%s:%u/client-ws\n", cfg.host.c_str(), first);
    std::fflush(stdout);
  } catch (const std::exception& e) {
    velmora::log::error("engine", e.what());
    return 1;
  }
  if (recognizer)
    asio::post(cpu, [r = recognizer.get()] {
      try {
        r->warm_up();
        velmora::log::info("engine", "speech recogniser loaded");
      } catch (const std::exception& e) {
        velmora::log::error("engine", std::string("speech recogniser failed to load: ") + e.what());
      }
    });

  asio::io_context signals_ctx;
  asio::signal_set signals(signals_ctx, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int sig) {
    if (!ec) velmora::log::info("engine", "signal " + std::to_string(sig) + "; stopping");
    server.stop();
  });
  std::thread signal_thread([&] { signals_ctx.run(); });
  server.run();
  signals_ctx.stop();
  signal_thread.join();
  // Chat requests may still wait on the network; nothing is kept on disk, so leave at once
  // instead of waiting for their time-outs.
  velmora::log::info("engine", "stopped");
  std::fflush(nullptr);
  std::_Exit(0);
}
