#pragma once

#include <string_view>

namespace velmora::service::countries {

// One of the 228 country codes the product supports (ISO 3166-1 alpha-2 and XK).
bool is_valid(std::string_view code);

}  // namespace velmora::service::countries
