#pragma once

#include <string>
#include <string_view>

// The service's own texts, by error code, in the caller's locale. English (UK) is the base
// catalogue; a locale without a text falls back to its language, then to English (UK).
namespace velmora::service::messages {

inline constexpr std::string_view kBaseLocale = "en-GB";

// The locale the service answers in for an X-Velmora-Locale header value.
std::string negotiate(std::string_view header);

// The text for `code` ("{field}" is replaced by `field` when given).
std::string text(std::string_view locale, std::string_view code, std::string_view field = {});

}  // namespace velmora::service::messages
