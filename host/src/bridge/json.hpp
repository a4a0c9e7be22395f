// The host's JSON type. Ordered, so records go out with their fields in the documented order.
#pragma once

#include <nlohmann/json.hpp>

namespace velmora::host {
using Json = nlohmann::ordered_json;
}
