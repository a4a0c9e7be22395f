// The web UI embedded in the executable: a sorted table of brotli-compressed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::host {

// One embedded file. `key` is its path within the UI ("/index.html"); its compressed bytes
// are blob[offset, offset + size) and decompress to exactly `original_size` bytes.
struct AssetEntry {
  std::string_view key;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t original_size;
};

// What the app scheme answers for one request path.
struct AssetResponse {
  int status = 404;  // 200 or 404
  std::string content_type;
  std::vector<std::uint8_t> body;
};

class AssetStore {
 public:
  // `entries` must be sorted by key; the table generator guarantees it.
  AssetStore(std::span<const AssetEntry> entries, std::span<const unsigned char> blob)
      : entries_(entries), blob_(blob) {}

  std::span<const AssetEntry> entries() const { return entries_; }
  const AssetEntry* find(std::string_view key) const;

  // The file's original bytes, or nothing when the stored data is damaged.
  std::optional<std::vector<std::uint8_t>> read(const AssetEntry& entry) const;

  // The entry a request path (as the app scheme receives it: percent-encoded, maybe "/")
  // names, or nullptr. Only keys of the table are ever found; no file system is involved.
  const AssetEntry* lookup(std::string_view request_path) const;

  // The full answer for one entry (nullptr: 404); 500 when the stored data is damaged.
  AssetResponse answer(const AssetEntry* entry) const;
  AssetResponse serve(std::string_view request_path) const { return answer(lookup(request_path)); }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const unsigned char> blob_;
};

// The request path turned into a store key: percent-decoded, "/" meaning the start page.
// Nothing when the path is not a plain absolute path (bad escapes, NUL bytes).
std::optional<std::string> asset_key_for_path(std::string_view request_path);

// The Content-Type sent for a key, chosen by its extension.
std::string_view content_type_for(std::string_view key);

// The UI built into this executable (generated at build time).
AssetStore embedded_assets();
// The application icons (generated at build time): "/32x32.png", "/128x128.png", ...
AssetStore embedded_icons();

}  // namespace velmora::host
