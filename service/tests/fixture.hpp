#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/service.hpp"

namespace velmora::service::testing {

// A private folder under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A browser on the local web site: keeps the site cookie and the latest form token, the way
// a person's browser would.
class Browser {
 public:
  explicit Browser(int port);
  httplib::Result get(const std::string& path);
  // Posts a form; the form token of the last page seen is added unless `with_token` is off.
  httplib::Result post(const std::string& path, httplib::Params form, bool with_token = true);
  const std::string& last_form_token() const { return form_token_; }
  const std::string& cookie() const { return cookie_; }

 private:
  void remember(const httplib::Result& r);
  httplib::Client client_;
  std::string cookie_;
  std::string form_token_;
};

// The real service on free ports with a temporary data folder and a clock tests can move.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Settings a test case may adjust before start; called by SetUp.
  virtual void configure(Settings& s) { (void)s; }

  httplib::Client api() const;
  int site_port() const { return service_->site_port(); }
  const std::filesystem::path& data_dir() const { return dir_->path(); }
  AppContext& context() { return service_->context(); }
  void advance(std::chrono::seconds by) { offset_ms_ += by.count() * 1000; }

  // Headers that name the caller with a bearer token.
  static httplib::Headers bearer(const std::string& token);

  // Device sign-in through the API and the web site's forms, as a person does it; returns
  // the session token. Signs in to an existing account by e-mail address.
  std::string sign_in(const std::string& email);
  // Exchanges a session token for an access token (asserting success).
  std::string access_token(const std::string& session_token);
  // Both steps: an access token for the account.
  std::string access_for(const std::string& email) { return access_token(sign_in(email)); }

  nlohmann::json get_json(const std::string& path, const std::string& access);

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<Service> service_;
  std::atomic<long long> offset_ms_{0};
};

// The JSON body of a response (null when it is not JSON).
nlohmann::json body_of(const httplib::Result& r);
// The error envelope's code, or "" when the body is not an envelope.
std::string error_code(const httplib::Result& r);

inline const char* const kOwner = "owner@harbourpine.example";
inline const char* const kAdmin = "admin@harbourpine.example";
inline const char* const kMember = "member@harbourpine.example";
inline const char* const kCandidate = "candidate@example.com";
inline const char* const kInvited = "invited@example.com";

}  // namespace velmora::service::testing
