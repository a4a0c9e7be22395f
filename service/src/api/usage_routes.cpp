/*
 * Accepts batched usage events on two endpoints and turns each batch into per-name counts stored
 * through usage::add. It checks the byte cap before parsing, then validates every event. The first
 * malformed event throws, so none of that batch is counted. product_events counts every event by
 * its type. measurement counts only names in a fixed list and reports the rest as dropped. Counts
 * are filed under today's date, with a cutoff date kKeepDays earlier.
 */
#include <chrono>
#include <regex>

#include "api/routes.hpp"
#include "http/errors.hpp"
#include "http/json_body.hpp"
#include "usage/counters.hpp"

namespace velmora::service::api {
namespace {

using http::JsonObject;
using nlohmann::json;

// A batch is at most 50 events of the page's queue; 64 KB holds that with room to spare.
constexpr std::size_t kMaxBatchBytes = 64 * 1024;
// Both handlers pass this to body.array as the limit for the events array.
constexpr std::size_t kMaxBatchEvents = 50;

// The only names measurement counts; a linear search is enough for five entries.
const std::vector<std::string> kMeasurementNames = {"app_open", "room_open", "interview_start",
                                                    "interview_end", "practice_start"};

bool valid_event_type(const std::string& t) {
  // Compiled once. A lowercase letter starts the text, and dotted segments may follow:
  // "room.open_v2" matches, while "Room.open", "room..open" and "room." do not. The length test
  // runs first, so long input never reaches the regex.
  static const std::regex pattern("^[a-z][a-z0-9_]*(\\.[a-z0-9_]+)*$");
  return t.size() <= 64 && std::regex_match(t, pattern);
}

// The first 10 characters of each ISO timestamp are its date. If kKeepDays were 30, the cutoff
// would be 720 hours before now.
std::pair<std::string, std::string> day_and_cutoff(const AppContext& app) {
  const auto now = app.now();
  const auto cutoff = now - std::chrono::hours(24 * usage::kKeepDays);
  return {time::format_iso8601(now).substr(0, 10), time::format_iso8601(cutoff).substr(0, 10)};
}

void check_batch_size(const http::RequestContext& ctx) {
  // Checks the raw body, so an oversized batch gets 413 before any JSON parsing.
  if (ctx.req.body.size() > kMaxBatchBytes) throw http::ApiError(413, "payload_too_large");
}

void product_events(http::RequestContext& ctx) {
  check_batch_size(ctx);
  const json body_value = JsonObject::parse_body(ctx.req);
  const JsonObject body(body_value);
  const auto& events = body.array("events", kMaxBatchEvents);
  // source and anonId are only validated, and their values are discarded; a malformed one still
  // rejects the batch.
  body.optional_choice("source", {"app", "web"});
  body.optional_text("anonId", {0, 64});

  std::map<std::string, int> counts;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string field = "events[" + std::to_string(i) + "]";
    if (!events[i].is_object()) throw http::invalid_field(field, "type");
    // The "events[3]." prefix makes nested errors name the failing element, for example
    // "events[3].type".
    const JsonObject e(events[i], field + ".");
    const std::string type = e.text("type", {1, 64});
    if (!valid_event_type(type)) throw http::invalid_field(field + ".type", "value");
    // props only has to be an object when present and not null; its contents are not kept.
    if (e.has("props") && !e.is_null("props")) e.object("props");
    // A present "at" must parse, but counting files the event under the server's day, not under
    // "at".
    if (const auto at = e.optional_text("at", {0, 40}); at && !time::parse_iso8601(*at)) {
      throw http::invalid_field(field + ".at", "value");
    }
    // Repeated types add up: three "app.open" events give {"app.open": 3}.
    ++counts[type];
  }
  const auto [day, cutoff] = day_and_cutoff(ctx.app);
  usage::add(ctx.db, "product", counts, day, cutoff);
  // Any invalid event has already thrown, so every event in the array is reported as accepted.
  ctx.json(202, {{"accepted", events.size()}});
}

void measurement(http::RequestContext& ctx) {
  check_batch_size(ctx);
  const json body_value = JsonObject::parse_body(ctx.req);
  const JsonObject body(body_value);
  // clientId is required and checked, but not stored.
  body.text("clientId", {1, 64});
  const auto& events = body.array("events", kMaxBatchEvents);

  std::map<std::string, int> counts;
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string field = "events[" + std::to_string(i) + "]";
    if (!events[i].is_object()) throw http::invalid_field(field, "type");
    const JsonObject e(events[i], field + ".");
    const std::string name = e.text("name", {1, 64});
    if (e.has("params") && !e.is_null("params")) e.object("params");
    // Only the app-level counts the product defines are kept; anything else is dropped.
    if (std::find(kMeasurementNames.begin(), kMeasurementNames.end(), name) ==
        kMeasurementNames.end()) {
      // Unknown names are skipped only after name and params pass validation, so a malformed
      // unknown event still rejects the batch.
      continue;
    }
    ++counts[name];
    ++accepted;
  }
  const auto [day, cutoff] = day_and_cutoff(ctx.app);
  usage::add(ctx.db, "measurement", counts, day, cutoff);
  // For example, 5 events with 3 known names give accepted 3 and dropped 2.
  ctx.json(202, {{"accepted", accepted}, {"dropped", events.size() - accepted}});
}

}  // namespace

void register_usage_routes(http::Router& r) {
  r.post("/v1/events", product_events);
  r.post("/v1/analytics/collect", measurement);
}

}  // namespace velmora::service::api
