/*
 * Serves the UI files built into the executable. Request paths become table keys, entries are
 * found by binary search over the key-sorted table, and each file is brotli-decompressed from its
 * slice of the blob into a buffer of its recorded size. answer turns the result into a 404, a 500,
 * or a 200 whose content type comes from the key's extension.
 */
#include "app/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace velmora::host {

// lower_bound gives correct results only because entries_ is sorted by key; the comparator
// compares an entry's key with the string looked up.
const AssetEntry* AssetStore::find(std::string_view key) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetStore::read(const AssetEntry& entry) const {
  // Checking size against blob size minus offset avoids overflowing offset + size. With offset 10,
  // size 5 and a 12-byte blob, 5 > 2 rejects the entry.
  if (entry.offset > blob_.size() || entry.size > blob_.size() - entry.offset) return std::nullopt;
  // The buffer holds exactly original_size bytes; out_size goes in as that capacity and comes back
  // as the number of bytes written.
  std::vector<std::uint8_t> out(entry.original_size);
  std::size_t out_size = out.size();
  const auto result =
      BrotliDecoderDecompress(entry.size, blob_.data() + entry.offset, &out_size, out.data());
  // A size mismatch means the table and the blob disagree: refuse rather than serve half.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.original_size) {
    return std::nullopt;
  }
  return out;
}

const AssetEntry* AssetStore::lookup(std::string_view request_path) const {
  const auto key = asset_key_for_path(request_path);
  return key ? find(*key) : nullptr;
}

AssetResponse AssetStore::answer(const AssetEntry* entry) const {
  AssetResponse response;
  // No entry gives the default 404 with an empty body and no content type.
  if (entry == nullptr) return response;
  auto bytes = read(*entry);
  if (!bytes) {
    response.status = 500;
    return response;
  }
  response.status = 200;
  response.content_type = content_type_for(entry->key);
  response.body = std::move(*bytes);
  return response;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> asset_key_for_path(std::string_view path) {
  // Query and fragment never name a different file.
  path = path.substr(0, path.find_first_of("?#"));
  // The empty path also covers a bare query such as "?x".
  if (path.empty() || path == "/") return std::string("/index.html");
  if (path.front() != '/') return std::nullopt;
  std::string key;
  key.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // An escape needs two characters after '%': "/a%4" is rejected, while "/a%41" decodes to
      // "/aA".
      if (i + 2 >= path.size()) return std::nullopt;
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // With high digit 4 and low digit 1, 4 × 16 + 1 = 65 gives 'A'.
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A literal NUL or "%00" rejects the whole path.
    if (c == '\0') return std::nullopt;
    key += c;
  }
  return key;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kTypes{{
      {"avif", "image/avif"},
      {"cjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"gif", "image/gif"},
      {"htm", "text/html; charset=utf-8"},
      {"html", "text/html; charset=utf-8"},
      {"ico", "image/vnd.microsoft.icon"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"js", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"m4a", "audio/mp4"},
      {"map", "application/json"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"oga", "audio/ogg"},
      {"ogg", "audio/ogg"},
      {"onnx", "application/octet-stream"},
      {"otf", "font/otf"},
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},  // required for streaming compilation
      {"wav", "audio/wav"},
      {"webm", "video/webm"},
      {"webmanifest", "application/manifest+json"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"xml", "application/xml"},
  }};
  // The extension counts only if the last dot follows the last slash: "/v1.2/readme" gets
  // octet-stream, while "/A.PNG" folds to "png" and gets image/png. A trailing dot leaves an empty
  // extension, which matches no entry.
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(key.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace velmora::host
