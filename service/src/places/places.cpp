/*
 * Maps a latitude and longitude to the nearest town in a fixed table, giving a country code, an
 * optional state code and a readable label. locate() scans every town by great-circle distance and
 * keeps the nearest within kMaxDistanceKm. Points farther than that from every town get no place.
 * limits() and allowed() read a rule JSON listing countries and optional states to include or
 * exclude. to_json() gives the JSON form of a place, with state null when the town has none.
 */
#include "places/places.hpp"

#include <cmath>
#include <vector>

namespace velmora::service::places {
namespace {

struct Town {
  double lat;
  double lon;
  const char* country;
  const char* state;  // "" when the table gives no state for this country
};

// State capitals and larger towns. Nigeria is covered by every state capital plus the towns
// near the Lagos and Ogun border, where a capital alone would misplace people; elsewhere a
// few large towns per country (states only where their ISO 3166-2 codes are certain).
constexpr Town kTowns[] = {
    // Nigeria
    {5.53, 7.49, "NG", "NG-AB"},
    {5.11, 7.37, "NG", "NG-AB"},
    {9.21, 12.48, "NG", "NG-AD"},
    {5.04, 7.93, "NG", "NG-AK"},
    {6.21, 7.07, "NG", "NG-AN"},
    {6.15, 6.79, "NG", "NG-AN"},
    {10.31, 9.84, "NG", "NG-BA"},
    {4.93, 6.27, "NG", "NG-BY"},
    {7.73, 8.54, "NG", "NG-BE"},
    {11.85, 13.16, "NG", "NG-BO"},
    {4.96, 8.33, "NG", "NG-CR"},
    {6.20, 6.73, "NG", "NG-DE"},
    {5.52, 5.75, "NG", "NG-DE"},
    {6.32, 8.11, "NG", "NG-EB"},
    {6.34, 5.63, "NG", "NG-ED"},
    {7.62, 5.22, "NG", "NG-EK"},
    {6.46, 7.55, "NG", "NG-EN"},
    {9.06, 7.49, "NG", "NG-FC"},
    {10.29, 11.17, "NG", "NG-GO"},
    {5.48, 7.03, "NG", "NG-IM"},
    {11.76, 9.34, "NG", "NG-JI"},
    {10.52, 7.44, "NG", "NG-KD"},
    {11.09, 7.72, "NG", "NG-KD"},
    {12.00, 8.52, "NG", "NG-KN"},
    {12.99, 7.60, "NG", "NG-KT"},
    {12.45, 4.20, "NG", "NG-KE"},
    {7.80, 6.74, "NG", "NG-KO"},
    {8.50, 4.55, "NG", "NG-KW"},
    {6.60, 3.35, "NG", "NG-LA"},
    {6.45, 3.40, "NG", "NG-LA"},
    {6.44, 3.47, "NG", "NG-LA"},
    {6.62, 3.51, "NG", "NG-LA"},
    {6.42, 2.88, "NG", "NG-LA"},
    {6.58, 3.98, "NG", "NG-LA"},
    {8.49, 8.52, "NG", "NG-NA"},
    {9.61, 6.56, "NG", "NG-NI"},
    {7.16, 3.35, "NG", "NG-OG"},
    {6.69, 3.23, "NG", "NG-OG"},
    {6.82, 3.92, "NG", "NG-OG"},
    {6.84, 3.65, "NG", "NG-OG"},
    {7.25, 5.20, "NG", "NG-ON"},
    {7.77, 4.56, "NG", "NG-OS"},
    {7.38, 3.94, "NG", "NG-OY"},
    {8.13, 4.24, "NG", "NG-OY"},
    {9.90, 8.86, "NG", "NG-PL"},
    {4.82, 7.03, "NG", "NG-RI"},
    {13.06, 5.24, "NG", "NG-SO"},
    {8.89, 11.36, "NG", "NG-TA"},
    {11.75, 11.96, "NG", "NG-YO"},
    {12.16, 6.66, "NG", "NG-ZA"},
    // Ghana (its ten former regions)
    {5.60, -0.19, "GH", "GH-AA"},
    {6.69, -1.62, "GH", "GH-AH"},
    {9.40, -0.84, "GH", "GH-NP"},
    {4.93, -1.76, "GH", "GH-WP"},
    {5.11, -1.25, "GH", "GH-CP"},
    {6.60, 0.47, "GH", "GH-TV"},
    {6.09, -0.26, "GH", "GH-EP"},
    {7.34, -2.33, "GH", "GH-BA"},
    {10.79, -0.85, "GH", "GH-UE"},
    {10.06, -2.50, "GH", "GH-UW"},
    // United States
    {40.71, -74.01, "US", "US-NY"},
    {34.05, -118.24, "US", "US-CA"},
    {37.77, -122.42, "US", "US-CA"},
    {41.88, -87.63, "US", "US-IL"},
    {29.76, -95.37, "US", "US-TX"},
    {32.78, -96.80, "US", "US-TX"},
    {33.75, -84.39, "US", "US-GA"},
    {38.90, -77.04, "US", "US-DC"},
    {42.36, -71.06, "US", "US-MA"},
    {47.61, -122.33, "US", "US-WA"},
    {25.76, -80.19, "US", "US-FL"},
    {39.95, -75.17, "US", "US-PA"},
    // Country only
    {-1.29, 36.82, "KE", ""},
    {-4.04, 39.67, "KE", ""},
    {-0.09, 34.77, "KE", ""},
    {-0.30, 36.07, "KE", ""},
    {-1.94, 30.06, "RW", ""},
    {0.35, 32.58, "UG", ""},
    {-6.79, 39.21, "TZ", ""},
    {-26.20, 28.05, "ZA", ""},
    {-33.92, 18.42, "ZA", ""},
    {-29.86, 31.02, "ZA", ""},
    {30.04, 31.24, "EG", ""},
    {14.72, -17.47, "SN", ""},
    {5.36, -4.01, "CI", ""},
    {6.13, 1.22, "TG", ""},
    {6.37, 2.39, "BJ", ""},
    {3.87, 11.52, "CM", ""},
    {4.05, 9.70, "CM", ""},
    {9.03, 38.74, "ET", ""},
    {-15.42, 28.28, "ZM", ""},
    {33.57, -7.59, "MA", ""},
    {51.51, -0.13, "GB", ""},
    {53.48, -2.24, "GB", ""},
    {52.49, -1.89, "GB", ""},
    {55.95, -3.19, "GB", ""},
    {51.48, -3.18, "GB", ""},
    {54.60, -5.93, "GB", ""},
    {53.35, -6.26, "IE", ""},
    {48.86, 2.35, "FR", ""},
    {45.76, 4.84, "FR", ""},
    {52.52, 13.40, "DE", ""},
    {48.14, 11.58, "DE", ""},
    {50.11, 8.68, "DE", ""},
    {52.37, 4.90, "NL", ""},
    {50.85, 4.35, "BE", ""},
    {40.42, -3.70, "ES", ""},
    {41.90, 12.50, "IT", ""},
    {38.72, -9.14, "PT", ""},
    {59.33, 18.07, "SE", ""},
    {25.20, 55.27, "AE", ""},
    {24.71, 46.68, "SA", ""},
    {25.29, 51.53, "QA", ""},
    {19.08, 72.88, "IN", ""},
    {28.61, 77.21, "IN", ""},
    {12.97, 77.59, "IN", ""},
    {1.35, 103.82, "SG", ""},
    {35.68, 139.69, "JP", ""},
    {39.90, 116.41, "CN", ""},
    {31.23, 121.47, "CN", ""},
    {-33.87, 151.21, "AU", ""},
    {-37.81, 144.96, "AU", ""},
    {43.65, -79.38, "CA", ""},
    {45.50, -73.57, "CA", ""},
    {49.28, -123.12, "CA", ""},
    {-23.55, -46.63, "BR", ""},
    {19.43, -99.13, "MX", ""},
};

// Pairs a code with its display name. Both name tables are searched linearly by name_of.
struct Name {
  const char* code;
  const char* name;
};

// A country code missing here appears as the bare code in the label.
constexpr Name kCountryNames[] = {
    {"NG", "Nigeria"},       {"GH", "Ghana"},
    {"US", "United States"}, {"KE", "Kenya"},
    {"RW", "Rwanda"},        {"UG", "Uganda"},
    {"TZ", "Tanzania"},      {"ZA", "South Africa"},
    {"EG", "Egypt"},         {"SN", "Senegal"},
    {"CI", "Côte d'Ivoire"}, {"TG", "Togo"},
    {"BJ", "Benin"},         {"CM", "Cameroon"},
    {"ET", "Ethiopia"},      {"ZM", "Zambia"},
    {"MA", "Morocco"},       {"GB", "United Kingdom"},
    {"IE", "Ireland"},       {"FR", "France"},
    {"DE", "Germany"},       {"NL", "Netherlands"},
    {"BE", "Belgium"},       {"ES", "Spain"},
    {"IT", "Italy"},         {"PT", "Portugal"},
    {"SE", "Sweden"},        {"AE", "United Arab Emirates"},
    {"SA", "Saudi Arabia"},  {"QA", "Qatar"},
    {"IN", "India"},         {"SG", "Singapore"},
    {"JP", "Japan"},         {"CN", "China"},
    {"AU", "Australia"},     {"CA", "Canada"},
    {"BR", "Brazil"},        {"MX", "Mexico"},
};

// Only codes listed here add a state to the label. A state code absent from this table leaves the
// label as just the country name.
constexpr Name kStateNames[] = {
    {"NG-AB", "Abia"},
    {"NG-AD", "Adamawa"},
    {"NG-AK", "Akwa Ibom"},
    {"NG-AN", "Anambra"},
    {"NG-BA", "Bauchi"},
    {"NG-BY", "Bayelsa"},
    {"NG-BE", "Benue"},
    {"NG-BO", "Borno"},
    {"NG-CR", "Cross River"},
    {"NG-DE", "Delta"},
    {"NG-EB", "Ebonyi"},
    {"NG-ED", "Edo"},
    {"NG-EK", "Ekiti"},
    {"NG-EN", "Enugu"},
    {"NG-FC", "Federal Capital Territory"},
    {"NG-GO", "Gombe"},
    {"NG-IM", "Imo"},
    {"NG-JI", "Jigawa"},
    {"NG-KD", "Kaduna"},
    {"NG-KN", "Kano"},
    {"NG-KT", "Katsina"},
    {"NG-KE", "Kebbi"},
    {"NG-KO", "Kogi"},
    {"NG-KW", "Kwara"},
    {"NG-LA", "Lagos"},
    {"NG-NA", "Nassarawa"},
    {"NG-NI", "Niger"},
    {"NG-OG", "Ogun"},
    {"NG-ON", "Ondo"},
    {"NG-OS", "Osun"},
    {"NG-OY", "Oyo"},
    {"NG-PL", "Plateau"},
    {"NG-RI", "Rivers"},
    {"NG-SO", "Sokoto"},
    {"NG-TA", "Taraba"},
    {"NG-YO", "Yobe"},
    {"NG-ZA", "Zamfara"},
    {"GH-AA", "Greater Accra"},
    {"GH-AH", "Ashanti"},
    {"GH-NP", "Northern"},
    {"GH-WP", "Western"},
    {"GH-CP", "Central"},
    {"GH-TV", "Volta"},
    {"GH-EP", "Eastern"},
    {"GH-BA", "Brong-Ahafo"},
    {"GH-UE", "Upper East"},
    {"GH-UW", "Upper West"},
    {"US-NY", "New York"},
    {"US-CA", "California"},
    {"US-IL", "Illinois"},
    {"US-TX", "Texas"},
    {"US-GA", "Georgia"},
    {"US-DC", "District of Columbia"},
    {"US-MA", "Massachusetts"},
    {"US-WA", "Washington"},
    {"US-FL", "Florida"},
    {"US-PA", "Pennsylvania"},
};

// Returns nullptr when the code is not in the table, and locate() falls back accordingly.
const char* name_of(const Name* table, std::size_t n, const std::string& code) {
  for (std::size_t i = 0; i < n; ++i) {
    if (code == table[i].code) return table[i].name;
  }
  return nullptr;
}

// Haversine formula on a sphere of radius 6371 km. From (0, 0) to (0, 1): a = sin²(0.008727) ≈
// 7.6e-5, giving 2 · 6371 · asin(0.008727) ≈ 111.2 km. Clamping sqrt(a) to 1 keeps asin in its
// domain when rounding pushes a past 1 near antipodal points.
double distance_km(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kEarthKm = 6371.0;
  constexpr double kRad = M_PI / 180.0;
  const double dlat = (lat2 - lat1) * kRad;
  const double dlon = (lon2 - lon1) * kRad;
  const double a =
      std::sin(dlat / 2) * std::sin(dlat / 2) +
      std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * kEarthKm * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace

std::optional<Place> locate(double lat, double lon) {
  // NaN, infinities and out-of-range coordinates are rejected before any distance is computed.
  if (!std::isfinite(lat) || !std::isfinite(lon) || lat < -90 || lat > 90 || lon < -180 ||
      lon > 180) {
    return std::nullopt;
  }
  const Town* best = nullptr;
  // Starting at kMaxDistanceKm makes it the cut-off. Because the test is <=, a later town at
  // exactly the same distance replaces an earlier one, so ties go to the later row.
  double best_km = kMaxDistanceKm;
  for (const auto& t : kTowns) {
    const double d = distance_km(lat, lon, t.lat, t.lon);
    if (d <= best_km) {
      best_km = d;
      best = &t;
    }
  }
  if (best == nullptr) return std::nullopt;
  // The label is left empty here and filled once the names are looked up.
  Place p{best->country, best->state, {}};
  const char* country = name_of(kCountryNames, std::size(kCountryNames), p.country);
  const std::string country_name = country != nullptr ? country : p.country;
  const char* state =
      p.state.empty() ? nullptr : name_of(kStateNames, std::size(kStateNames), p.state);
  // A town coded NG-LA gives "Lagos, Nigeria"; a Kenyan town, which has no state, gives "Kenya".
  p.label = state != nullptr ? std::string(state) + ", " + country_name : country_name;
  return p;
}

// A rule restricts only when it is an object with a non-empty places array. Null, a missing key or
// an empty list mean no restriction.
bool limits(const nlohmann::json& rule) {
  return rule.is_object() && rule.contains("places") && rule["places"].is_array() &&
         !rule["places"].empty();
}

bool allowed(const nlohmann::json& rule, const Place& place) {
  // Without a restriction every place is allowed, whatever the mode says.
  if (!limits(rule)) return true;
  bool matched = false;
  for (const auto& p : rule["places"]) {
    // Entries that are not objects, or that name another country, are skipped.
    if (!p.is_object() || p.value("country", "") != place.country) continue;
    const auto states = p.value("states", nlohmann::json::array());
    // An entry without a usable states list (missing, not an array or empty) matches the whole
    // country. Otherwise the place's state code must equal one of its string entries:
    // {"country":"NG","states":["NG-LA"]} matches Lagos towns but not Ogun ones.
    if (!states.is_array() || states.empty()) {
      matched = true;
    } else {
      for (const auto& s : states) {
        if (s.is_string() && s.get<std::string>() == place.state) matched = true;
      }
    }
  }
  // Mode defaults to include. Only the exact string "exclude" inverts the match, so an exclude
  // rule naming NG blocks Nigerian places and allows all others.
  return rule.value("mode", "include") == "exclude" ? !matched : matched;
}

// An empty state becomes JSON null rather than an empty string.
nlohmann::json to_json(const Place& place) {
  return {{"label", place.label},
          {"country", place.country},
          {"state", place.state.empty() ? nlohmann::json(nullptr) : nlohmann::json(place.state)}};
}

}  // namespace velmora::service::places
