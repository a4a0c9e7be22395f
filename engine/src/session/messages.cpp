/*
 * Builds each outgoing page message as a JSON object with a type field and serialises it to one
 * compact line.
 */
#include "session/messages.hpp"

#include <nlohmann/json.hpp>

namespace velmora::engine::msg {
namespace {

using json = nlohmann::json;

std::string dump(const json& j) {
  // Indent -1 gives no line breaks, and ensure_ascii false leaves non-ASCII UTF-8 unescaped.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string simple(std::string_view type) {
  return dump({{"type", type}});
}

std::string with_message(std::string_view type, std::string_view message) {
  return dump({{"type", type}, {"message", message}});
}

std::string error(std::string_view message) {
  return with_message("error", message);
}

std::string control(std::string_view text) {
  return dump({{"type", "control"}, {"text", text}});
}

std::string audio(std::string_view wav_base64, std::string_view sentence) {
  return dump({{"type", "audio"}, {"audio", wav_base64}, {"display_text", {{"text", sentence}}}});
}

// Uses the same type as audio but has no audio field, so the page shows the sentence without
// playing anything.
std::string caption_only(std::string_view sentence) {
  return dump({{"type", "audio"}, {"display_text", {{"text", sentence}}}});
}

std::string transcription(std::string_view text) {
  return dump({{"type", "user-input-transcription"}, {"text", text}});
}

}  // namespace velmora::engine::msg
