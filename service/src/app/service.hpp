#pragma once

#include <httplib.h>

#include <memory>
#include <thread>

#include "app/context.hpp"
#include "config/settings.hpp"

namespace velmora::service {

// The whole service: the API server and the local web site on their ports, sharing one
// database. Tests run it in-process on free ports with their own clock and data folder.
class Service {
 public:
  explicit Service(Settings settings, Clock clock = system_clock());
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service();

  // Prepares the data folder, key and database, binds both ports and starts serving.
  // Throws std::runtime_error with a message for the operator on failure.
  void start();
  void stop();

  int api_port() const { return api_port_; }
  int site_port() const { return site_port_; }
  AppContext& context() { return *ctx_; }

 private:
  Settings settings_;
  Clock clock_;
  std::unique_ptr<AppContext> ctx_;
  std::unique_ptr<httplib::Server> api_;
  std::unique_ptr<httplib::Server> site_;
  std::thread api_thread_;
  std::thread site_thread_;
  int api_port_ = 0;
  int site_port_ = 0;
};

// Prepares the data folder (mode 0700) and returns the database path inside it.
std::filesystem::path prepare_data_dir(const std::filesystem::path& dir);

// Deletes the database and builds a fresh one with the demo data. The signing key stays.
void reset_database(const Settings& settings);

}  // namespace velmora::service
