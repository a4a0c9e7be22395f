#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// A coarse, offline place lookup: the nearest of a bundled list of towns, reported only as
// its state (first-level subdivision) and country. Nothing finer is kept.
namespace velmora::service::places {

struct Place {
  std::string country;  // ISO 3166-1 alpha-2
  std::string state;    // ISO 3166-2 code, or empty when the table gives none
  std::string label;    // "Lagos, Nigeria" or "United Kingdom"
};

// Positions farther than this from every listed town are unknown.
inline constexpr double kMaxDistanceKm = 200.0;

// The place of a position, or nullopt when no listed town lies within kMaxDistanceKm (or
// the coordinates are not on the globe).
std::optional<Place> locate(double lat, double lon);

// Whether `place` may take an interview under `rule` (a role's locationRule: null, or
// {mode: include|exclude, places: [{country, states: [...]}]}). A rule that names states
// of a country cannot be matched by a place whose state is unknown.
bool allowed(const nlohmann::json& rule, const Place& place);

// Whether `rule` limits where the interview may be taken.
bool limits(const nlohmann::json& rule);

nlohmann::json to_json(const Place& place);

}  // namespace velmora::service::places
