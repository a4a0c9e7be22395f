#pragma once

#include <httplib.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

// Every failure a client sees is an ApiError turned into the envelope
// {"error":{"code","message","details"}}; nothing else leaves the service.
namespace velmora::service::http {

class ApiError : public std::exception {
 public:
  ApiError(int status, std::string code, nlohmann::json details = nullptr)
      : status_(status), code_(std::move(code)), details_(std::move(details)) {}
  const char* what() const noexcept override { return code_.c_str(); }
  int status() const { return status_; }
  const std::string& code() const { return code_; }
  const nlohmann::json& details() const { return details_; }

 private:
  int status_;
  std::string code_;
  nlohmann::json details_;
};

// 400 naming the field: reason is "required", "type", "length" or "value".
ApiError invalid_field(const std::string& field, const std::string& reason);
ApiError unauthorized();
ApiError forbidden();
ApiError not_found();
ApiError conflict(const std::string& code);
ApiError rate_limited(int retry_after_seconds);

// Writes the envelope for `status`/`code` in `locale`.
void write_error(httplib::Response& res, int status, const std::string& code,
                 const std::string& locale, const nlohmann::json& details = nullptr);
void write_error(httplib::Response& res, const ApiError& e, const std::string& locale);

// A JSON answer that is never cached.
void write_json(httplib::Response& res, int status, const nlohmann::json& body);

// The envelope code for a status that no handler produced (unknown route, body too large).
std::string code_for_status(int status);

}  // namespace velmora::service::http
