/*
 * Builds the ApiError values that handlers throw and turns them, or a bare status, into the JSON
 * error envelope. The ApiError overload of write_error copies retryAfter into a Retry-After header
 * and passes the error on to the status/code overload. That overload looks up the localised
 * message, sets Content-Language and hands the body to write_json, which marks every answer
 * no-store.
 */
#include "http/errors.hpp"

#include "http/messages.hpp"

namespace velmora::service::http {

ApiError invalid_field(const std::string& field, const std::string& reason) {
  // A "required" reason gets its own code so the message reads "{field} is required.". For
  // example, invalid_field("email", "length") gives 400 invalid_field with details
  // {"field":"email","reason":"length"}.
  return ApiError(400, reason == "required" ? "missing_field" : "invalid_field",
                  {{"field", field}, {"reason", reason}});
}
ApiError unauthorized() {
  return ApiError(401, "unauthorized");
}
ApiError forbidden() {
  return ApiError(403, "forbidden");
}
ApiError not_found() {
  return ApiError(404, "not_found");
}
ApiError conflict(const std::string& code) {
  return ApiError(409, code);
}
ApiError rate_limited(int retry_after_seconds) {
  return ApiError(429, "rate_limited", {{"retryAfter", retry_after_seconds}});
}

void write_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Indent -1 gives compact output, and error_handler_t::replace swaps invalid UTF-8 for a
  // replacement character instead of letting dump throw, so a bad string echoed from a request
  // cannot break the reply.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void write_error(httplib::Response& res, int status, const std::string& code,
                 const std::string& locale, const nlohmann::json& details) {
  std::string field;
  // Only a string "field" is put into the message; otherwise text() uses its generic wording.
  if (details.is_object() && details.contains("field") && details["field"].is_string()) {
    field = details["field"].get<std::string>();
  }
  nlohmann::json err = {{"code", code}, {"message", messages::text(locale, code, field)}};
  if (!details.is_null()) err["details"] = details;
  res.set_header("Content-Language", locale);
  write_json(res, status, {{"error", err}});
}

void write_error(httplib::Response& res, const ApiError& e, const std::string& locale) {
  if (e.status() == 429 && e.details().contains("retryAfter")) {
    res.set_header("Retry-After", std::to_string(e.details()["retryAfter"].get<int>()));
  }
  write_error(res, e.status(), e.code(), locale, e.details());
}

std::string code_for_status(int status) {
  switch (status) {
    case 400:
      return "bad_request";
    case 401:
      return "unauthorized";
    case 403:
      return "forbidden";
    case 404:
      return "not_found";
    case 405:
      return "method_not_allowed";
    case 409:
      return "conflict";
    case 413:
      return "payload_too_large";
    case 429:
      return "rate_limited";
    default:
      // Statuses not listed map by class: 503 gives "internal", while 408 or 415 give
      // "bad_request".
      return status >= 500 ? "internal" : "bad_request";
  }
}

}  // namespace velmora::service::http
