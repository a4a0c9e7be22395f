#pragma once

#include <string>
#include <string_view>

namespace velmora::engine::msg {

// Every message the engine sends to the page, serialised. Invalid UTF-8 in any text is
// replaced rather than allowed to break the JSON.
std::string simple(std::string_view type);
std::string with_message(std::string_view type, std::string_view message);
std::string error(std::string_view message);
std::string control(std::string_view text);  // conversation-chain-start / -end
std::string audio(std::string_view wav_base64, std::string_view sentence);
std::string caption_only(std::string_view sentence);  // a sentence whose audio failed
std::string transcription(std::string_view text);

inline constexpr std::string_view kChainStart = "conversation-chain-start";
inline constexpr std::string_view kChainEnd = "conversation-chain-end";

}  // namespace velmora::engine::msg
