/*
 * Parses a request body into a JSON object and reads typed fields from it, throwing a 400 ApiError
 * that names the first bad field. Every getter treats a missing key and an explicit null alike.
 * Each required form throws "required" in that case and otherwise calls its optional form, so the
 * type and range checks live in one place. Nested objects get a JsonObject whose prefix is the
 * dotted path. JsonObject keeps only a reference to its json value, so the value returned by
 * parse_body must outlive every JsonObject built on it.
 */
#include "http/json_body.hpp"

#include "http/errors.hpp"

namespace velmora::service::http {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  // An empty or all-blank string gives "". For "  ab \n", b is 2 and e is 3, giving "ab".
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::size_t utf8_length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // Counts every byte that is not a continuation byte (10xxxxxx), so "é" (two bytes) counts as
    // one.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

JsonObject::JsonObject(const nlohmann::json& value, std::string prefix)
    : value_(value), prefix_(std::move(prefix)) {}

nlohmann::json JsonObject::parse_body(const httplib::Request& req) {
  if (req.body.empty()) return nlohmann::json::object();
  const std::string type = req.get_header_value("Content-Type");
  // text/plain is accepted too: beacons and keepalive sends use it to skip a preflight.
  if (!type.empty() && type.rfind("application/json", 0) != 0 && type.rfind("text/plain", 0) != 0) {
    throw ApiError(400, "invalid_json", {{"reason", "content-type"}});
  }
  // With exceptions off, malformed JSON comes back discarded instead of throwing, so it maps to
  // invalid_json. Top-level arrays and scalars are refused the same way.
  nlohmann::json v = nlohmann::json::parse(req.body, nullptr, false);
  if (v.is_discarded() || !v.is_object()) {
    throw ApiError(400, "invalid_json");
  }
  return v;
}

bool JsonObject::has(const std::string& key) const {
  return value_.contains(key);
}

bool JsonObject::is_null(const std::string& key) const {
  return value_.contains(key) && value_.at(key).is_null();
}

std::optional<std::string> JsonObject::optional_text(const std::string& key, TextRule rule) const {
  if (!has(key) || is_null(key)) return std::nullopt;
  const auto& v = value_.at(key);
  if (!v.is_string()) throw invalid_field(field(key), "type");
  std::string s = rule.trim ? trim(v.get<std::string>()) : v.get<std::string>();
  const auto len = utf8_length(s);
  // Length is checked after trimming and counted in code points. With min 1, "   " trims to "" and
  // fails as "length", not "required".
  if (len < rule.min || len > rule.max) throw invalid_field(field(key), "length");
  return s;
}

std::string JsonObject::text(const std::string& key, TextRule rule) const {
  if (!has(key) || is_null(key)) throw invalid_field(field(key), "required");
  return *optional_text(key, rule);
}

std::optional<bool> JsonObject::optional_boolean(const std::string& key) const {
  if (!has(key) || is_null(key)) return std::nullopt;
  const auto& v = value_.at(key);
  if (!v.is_boolean()) throw invalid_field(field(key), "type");
  return v.get<bool>();
}

bool JsonObject::boolean(const std::string& key) const {
  if (!has(key) || is_null(key)) throw invalid_field(field(key), "required");
  return *optional_boolean(key);
}

std::optional<long long> JsonObject::optional_integer(const std::string& key, long long min,
                                                      long long max) const {
  if (!has(key) || is_null(key)) return std::nullopt;
  const auto& v = value_.at(key);
  // A float such as 3.0 fails as "type". The min and max bounds are inclusive.
  if (!v.is_number_integer()) throw invalid_field(field(key), "type");
  const auto n = v.get<long long>();
  if (n < min || n > max) throw invalid_field(field(key), "value");
  return n;
}

std::optional<std::string> JsonObject::optional_choice(
    const std::string& key, const std::vector<std::string>& allowed) const {
  if (!has(key) || is_null(key)) return std::nullopt;
  const auto& v = value_.at(key);
  if (!v.is_string()) throw invalid_field(field(key), "type");
  const auto s = v.get<std::string>();
  for (const auto& a : allowed) {
    // The match is exact and case-sensitive, so "Owner" does not match "OWNER".
    if (a == s) return s;
  }
  throw invalid_field(field(key), "value");
}

std::string JsonObject::choice(const std::string& key,
                               const std::vector<std::string>& allowed) const {
  if (!has(key) || is_null(key)) throw invalid_field(field(key), "required");
  return *optional_choice(key, allowed);
}

std::optional<JsonObject> JsonObject::optional_object(const std::string& key) const {
  if (!has(key) || is_null(key)) return std::nullopt;
  const auto& v = value_.at(key);
  if (!v.is_object()) throw invalid_field(field(key), "type");
  // The nested JsonObject refers into the same parsed value, and its prefix makes errors read
  // "profile.city".
  return JsonObject(v, field(key) + ".");
}

JsonObject JsonObject::object(const std::string& key) const {
  if (!has(key) || is_null(key)) throw invalid_field(field(key), "required");
  return *optional_object(key);
}

const nlohmann::json& JsonObject::array(const std::string& key, std::size_t max_items) const {
  if (!has(key) || is_null(key)) throw invalid_field(field(key), "required");
  const auto& v = value_.at(key);
  if (!v.is_array()) throw invalid_field(field(key), "type");
  // Only the item count is checked here; the items come back raw for the caller to validate.
  if (v.size() > max_items) throw invalid_field(field(key), "length");
  return v;
}

}  // namespace velmora::service::http
