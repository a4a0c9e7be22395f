// `velmora://` links: which strings are links, which argument of a command line is one, and
// what accepting one does.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "platform/services.hpp"
#include "platform/window.hpp"

namespace velmora::host::links {

inline constexpr std::string_view kScheme = "velmora";
inline constexpr std::string_view kLinkPrefix = "velmora://";

// At least ten bytes starting with exactly "velmora://" (byte for byte: capitals are not a
// link), and UTF-8 text, since the page receives it as a string.
bool is_deep_link(std::string_view text);

// The first argument that names this scheme, in any case ("velmora:..."); a command line
// hands over at most one link, and accepting it then applies the exact rule.
std::optional<std::string> first_link_argument(std::span<const std::string> args);

struct LinkContext {
  AppState& state;
  platform::Windows& windows;
  platform::EventSink& events;
};

// Keeps the link as the pending one (replacing any earlier), brings the window to front and
// sends `deep-link`. Anything that is not a link is dropped silently. Main thread.
bool accept_link(const std::string& text, LinkContext& context);

}  // namespace velmora::host::links
