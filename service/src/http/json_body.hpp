#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// Reads a request's JSON object and its fields, answering 400 with the field named on any
// wrong type, missing value or out-of-range length. Field names in errors use dots for
// nested objects ("profile.city").
namespace velmora::service::http {

struct TextRule {
  std::size_t min = 0;
  std::size_t max = 1000;
  bool trim = true;
};

class JsonObject {
 public:
  JsonObject(const nlohmann::json& value, std::string prefix = {});

  // Parses the body of `req`. An empty body reads as {} (clients post {} or nothing).
  static nlohmann::json parse_body(const httplib::Request& req);

  bool has(const std::string& key) const;      // present, null included
  bool is_null(const std::string& key) const;  // present and null

  std::string text(const std::string& key, TextRule rule = {}) const;  // required
  std::optional<std::string> optional_text(const std::string& key, TextRule rule = {}) const;
  bool boolean(const std::string& key) const;
  std::optional<bool> optional_boolean(const std::string& key) const;
  std::optional<long long> optional_integer(const std::string& key, long long min,
                                            long long max) const;
  // One of `allowed`, exactly.
  std::string choice(const std::string& key, const std::vector<std::string>& allowed) const;
  std::optional<std::string> optional_choice(const std::string& key,
                                             const std::vector<std::string>& allowed) const;
  JsonObject object(const std::string& key) const;  // required
  std::optional<JsonObject> optional_object(const std::string& key) const;
  const nlohmann::json& array(const std::string& key, std::size_t max_items) const;

  const nlohmann::json& raw() const { return value_; }
  std::string field(const std::string& key) const { return prefix_ + key; }

 private:
  const nlohmann::json& value_;
  std::string prefix_;
};

// UTF-8 text with surrounding blanks removed.
std::string trim(const std::string& s);

// Length in code points, so limits match what a person typed.
std::size_t utf8_length(const std::string& s);

}  // namespace velmora::service::http
