/*
 * Writes 16-bit mono PCM WAV files, reads common WAV variants back as mono floats, and resamples
 * linearly. Encoding builds the fixed 44-byte header and appends little-endian samples. Decoding
 * walks the RIFF chunks, remembers the format chunk, and converts the first data chunk it reaches.
 */
#include "velmora/common/wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::wav {
namespace {

// Little-endian, least significant byte first, as RIFF stores its integers.
void put_u32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_u16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
std::uint32_t get_u32(std::string_view s, std::size_t p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[p + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t get_u16(std::string_view s, std::size_t p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[p]) |
                                    (static_cast<unsigned char>(s[p + 1]) << 8));
}

std::string header(std::size_t data_bytes, int sample_rate) {
  std::string s;
  s.reserve(44 + data_bytes);
  s += "RIFF";
  // The RIFF size counts everything after its own 8-byte header: the remaining 36 header bytes
  // plus the data.
  put_u32(s, static_cast<std::uint32_t>(36 + data_bytes));
  s += "WAVEfmt ";
  put_u32(s, 16);
  put_u16(s, 1);  // PCM
  put_u16(s, 1);  // mono
  put_u32(s, static_cast<std::uint32_t>(sample_rate));
  // Byte rate and block align for a single 16-bit channel are two bytes per sample.
  put_u32(s, static_cast<std::uint32_t>(sample_rate * 2));
  put_u16(s, 2);
  put_u16(s, 16);
  s += "data";
  put_u32(s, static_cast<std::uint32_t>(data_bytes));
  return s;
}

}  // namespace

std::string encode_pcm16(const std::vector<std::int16_t>& samples, int sample_rate) {
  std::string s = header(samples.size() * 2, sample_rate);
  for (std::int16_t v : samples) put_u16(s, static_cast<std::uint16_t>(v));
  return s;
}

std::string encode_pcm16(const std::vector<float>& samples, int sample_rate) {
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), [](float f) {
    // Non-finite samples become silence; all others are clipped, so 1.5 is written as 32767.
    const float c = std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    // Scaling by 32767 maps -1 to -32767; 0.5 gives lround(16383.5) = 16384.
    return static_cast<std::int16_t>(std::lround(c * 32767.0f));
  });
  return encode_pcm16(pcm, sample_rate);
}

std::optional<Audio> decode(std::string_view b) {
  // At least the 12-byte RIFF/WAVE preamble must be present before any chunk is read.
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
  std::size_t p = 12;
  int format = 0, channels = 0, bits = 0, rate = 0;
  bool have_fmt = false;
  while (p + 8 <= b.size()) {
    const std::string_view id = b.substr(p, 4);
    const std::uint32_t size = get_u32(b, p + 4);
    const std::size_t body = p + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > b.size()) return std::nullopt;
      format = get_u16(b, body);
      channels = get_u16(b, body + 2);
      rate = static_cast<int>(get_u32(b, body + 4));
      bits = get_u16(b, body + 14);
      // For the extensible format, the real format code is the first two bytes of the sub-format
      // field at offset 24.
      if (format == 0xFFFE && size >= 26) format = get_u16(b, body + 24);  // extensible
      have_fmt = true;
    } else if (id == "data") {
      // The data chunk must follow a usable fmt chunk; a data chunk seen first yields nullopt.
      if (!have_fmt || channels <= 0 || rate <= 0) return std::nullopt;
      // Streams written before their length was known may claim more than exists.
      const std::size_t avail = std::min<std::size_t>(size, b.size() - body);
      const int bytes_per = bits / 8;
      const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool flt = format == 3 && bits == 32;
      if (!pcm && !flt) return std::nullopt;
      const std::size_t frame = static_cast<std::size_t>(bytes_per * channels);
      // Partial trailing frames are dropped, so 10 bytes of 16-bit stereo (4-byte frames) give 2
      // frames.
      const std::size_t frames = avail / frame;
      Audio out;
      out.sample_rate = rate;
      out.samples.resize(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          const std::size_t q = body + f * frame + static_cast<std::size_t>(c * bytes_per);
          float v = 0;
          if (flt) {
            std::uint32_t u = get_u32(b, q);
            std::memcpy(&v, &u, 4);
          } else if (bits == 8) {
            // 8-bit PCM is unsigned and centred on 128.
            v = (static_cast<unsigned char>(b[q]) - 128) / 128.0f;
          } else if (bits == 16) {
            v = static_cast<std::int16_t>(get_u16(b, q)) / 32768.0f;
          } else if (bits == 24) {
            // The top byte is read as signed, so the 24-bit value is sign-extended before dividing
            // by 2^23.
            std::int32_t x = static_cast<unsigned char>(b[q]) |
                             (static_cast<unsigned char>(b[q + 1]) << 8) |
                             (static_cast<signed char>(b[q + 2]) * 65536);
            v = static_cast<float>(x) / 8388608.0f;
          } else {
            v = static_cast<float>(static_cast<std::int32_t>(get_u32(b, q))) / 2147483648.0f;
          }
          sum += v;
        }
        // Channels are averaged rather than summed, which keeps in-range input within -1..1.
        out.samples[f] = sum / static_cast<float>(channels);
      }
      return out;
    }
    // Odd-sized chunks carry a pad byte, so an 11-byte chunk moves p 20 bytes past its start.
    p = body + size + (size & 1);  // chunks are word-aligned
  }
  return std::nullopt;
}

std::vector<float> resample(const std::vector<float>& in, int from_rate, int to_rate) {
  // Returns the input unchanged when the rates match, the input is empty, or either rate is not
  // positive.
  if (from_rate == to_rate || in.empty() || from_rate <= 0 || to_rate <= 0) return in;
  const double ratio = static_cast<double>(from_rate) / to_rate;
  // Output length scales by to/from, so 9 samples converted from 48000 to 16000 give 3.
  const auto n = static_cast<std::size_t>(static_cast<double>(in.size()) / ratio);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Output sample i sits at input position i*ratio. Going from 8000 to 16000, i=1 lands at 0.5
    // and averages in[0] and in[1].
    const double x = static_cast<double>(i) * ratio;
    const auto k = static_cast<std::size_t>(x);
    const double frac = x - static_cast<double>(k);
    const float a = in[std::min(k, in.size() - 1)];
    // Positions past the end clamp to the last input sample, so the final outputs repeat it.
    const float b = in[std::min(k + 1, in.size() - 1)];
    out[i] = static_cast<float>(a + (b - a) * frac);
  }
  return out;
}

}  // namespace velmora::wav
