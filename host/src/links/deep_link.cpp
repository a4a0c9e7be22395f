/*
 * Recognises velmora links and accepts them: a command-line argument is picked by a
 * case-insensitive scheme match, then accept_link applies the exact prefix rule before storing it
 * as pending, raising the window and telling the page.
 */
#include "links/deep_link.hpp"

#include <algorithm>
#include <cctype>

#include "app/utf8.hpp"

namespace velmora::host::links {

bool is_deep_link(std::string_view text) {
  return text.size() >= kLinkPrefix.size() && text.starts_with(kLinkPrefix) && is_valid_utf8(text);
}

std::optional<std::string> first_link_argument(std::span<const std::string> args) {
  for (const auto& arg : args) {
    const auto colon = arg.find(':');
    // The first colon must sit right after the scheme's seven bytes; an argument with no colon
    // gives npos and is skipped.
    if (colon != kScheme.size()) continue;
    const bool ours = std::equal(kScheme.begin(), kScheme.end(), arg.begin(), [](char a, char b) {
      return a == std::tolower(static_cast<unsigned char>(b));
    });
    if (ours) return arg;
  }
  return std::nullopt;
}

bool accept_link(const std::string& text, LinkContext& c) {
  if (!is_deep_link(text)) return false;
  c.state.pending_link.set(text);
  if (auto* window = c.windows.main_window()) window->bring_to_front();
  c.events.emit("deep-link", text);
  return true;
}

}  // namespace velmora::host::links
