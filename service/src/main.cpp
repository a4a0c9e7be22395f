#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/service.hpp"
#include "config/settings.hpp"
#include "velmora/common/log.hpp"

using namespace velmora;

int main(int argc, char** argv) {
  const auto parsed = service::parse_args(argc, argv);
  if (!parsed.error.empty()) {
    std::cerr << "velmora-service: " << parsed.error << "\n\n" << service::usage_text();
    return 2;
  }
  if (parsed.command == service::Command::help) {
    std::cout << service::usage_text();
    return 0;
  }
  // The database and key hold every account; files we create are for this user only.
  ::umask(077);
  try {
    if (parsed.command == service::Command::reset) {
      service::reset_database(parsed.settings);
      std::cout << "velmora-service: reset the database in " << parsed.settings.data_dir.string()
                << "\n";
      return 0;
    }

    // Signals are taken by sigwait below, never by a handler racing the server threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    service::Service svc(parsed.settings);
    svc.start();
    // One line on stdout that scripts and tests can read the chosen ports from.
    std::cout << "velmora-service: api http://127.0.0.1:" << svc.api_port() << " site "
              << svc.context().site_url << " site-port " << svc.site_port() << " data "
              << parsed.settings.data_dir.string() << std::endl;
    log::info("service", "ready");

    int sig = 0;
    sigwait(&signals, &sig);
    log::info("service", "stopping");
    svc.stop();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmora-service: " << e.what() << "\n";
    return 1;
  }
}
