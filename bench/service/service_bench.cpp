// Requests per second and latency percentiles of the service's hottest reads, GET /v1/me and
// GET /v1/auth/token, at a fixed arrival rate on loopback. The service runs in this process
// on free ports with a throw-away data folder; requests go over real HTTP connections.
//
// Open loop: request i is due at start + i/rate whatever happened before, and its latency
// counts from that due time, so a stall shows up in the tail instead of slowing the
// generator down.
//
//   service_bench [--rate N] [--seconds S] [--clients C]
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/service.hpp"
#include "auth/sessions.hpp"
#include "velmora/common/log.hpp"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int rate = 200;
  double seconds = 5;
  int clients = 8;
};

struct Figures {
  std::size_t sent = 0;
  std::size_t failed = 0;
  double achieved_rate = 0;
  double p50_ms = 0, p99_ms = 0, max_ms = 0;
};

Figures run(int port, const std::string& path, const std::string& bearer, const Options& o) {
  const std::size_t total = static_cast<std::size_t>(o.rate * o.seconds);
  const auto interval = std::chrono::duration<double>(1.0 / o.rate);
  std::vector<double> latency_ms(total, 0);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  const auto start = Clock::now() + std::chrono::milliseconds(50);

  std::vector<std::thread> workers;
  for (int w = 0; w < o.clients; ++w) {
    workers.emplace_back([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      const httplib::Headers h = {{"Authorization", "Bearer " + bearer},
                                  {"X-Velmora-Locale", "en-GB"}};
      for (std::size_t i = next++; i < total; i = next++) {
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(interval * static_cast<double>(i));
        std::this_thread::sleep_until(due);
        auto r = c.Get(path, h);
        if (!r || r->status != 200) ++failed;
        latency_ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
      }
    });
  }
  for (auto& t : workers) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::sort(latency_ms.begin(), latency_ms.end());
  auto pct = [&](double p) {
    return latency_ms[std::min(total - 1,
                               static_cast<std::size_t>(p * static_cast<double>(total)))];
  };
  return {total,     failed.load(), static_cast<double>(total) / elapsed,
          pct(0.50), pct(0.99),     latency_ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rate") == 0) o.rate = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--seconds") == 0) o.seconds = std::max(0.5, std::atof(argv[i + 1]));
    if (std::strcmp(argv[i], "--clients") == 0) o.clients = std::max(1, std::atoi(argv[i + 1]));
  }
  log::set_level(log::Level::warn);  // one log line per request would measure the terminal

  char templ[] = "/tmp/velmora-service-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) return 1;
  const std::filesystem::path dir = templ;

  int code = 0;
  {
    service::Settings s;
    s.api_port = 0;
    s.site_port = 0;
    s.data_dir = dir / "data";
    s.rate_limit_per_minute = 10'000'000;  // measure the work, not the limiter
    service::Service svc(s);
    svc.start();

    std::string session;
    {
      auto lease = svc.context().db.acquire();
      auto user = lease->query("SELECT user_id FROM user_emails WHERE email = ?",
                               "owner@harbourpine.example");
      user.step();
      session =
          service::auth::create_session(*lease, user.text(0), {}, svc.context().now_iso()).token;
    }
    httplib::Client c("127.0.0.1", svc.api_port());
    auto t = c.Get("/v1/auth/token", {{"Authorization", "Bearer " + session}});
    const std::string access = nlohmann::json::parse(t->body)["token"];

    std::printf("service_bench: %d requests/s for %.1f s, %d connections, loopback\n", o.rate,
                o.seconds, o.clients);
    std::printf("%-18s %8s %8s %10s %9s %9s %9s\n", "endpoint", "sent", "failed", "req/s", "p50 ms",
                "p99 ms", "max ms");
    const struct {
      const char* name;
      const char* path;
      const std::string& bearer;
    } cases[] = {{"GET /v1/me", "/v1/me", access},
                 {"GET /v1/auth/token", "/v1/auth/token", session}};
    for (const auto& bench : cases) {
      const auto f = run(svc.api_port(), bench.path, bench.bearer, o);
      std::printf("%-18s %8zu %8zu %10.1f %9.2f %9.2f %9.2f\n", bench.name, f.sent, f.failed,
                  f.achieved_rate, f.p50_ms, f.p99_ms, f.max_ms);
      if (f.failed > 0) code = 1;
    }
    svc.stop();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code;
}
