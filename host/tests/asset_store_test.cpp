/*
 * Checks the embedded asset store against the web build on disk. It covers key lookup for request
 * paths, including percent-decoding and the rejection of malformed or escaping paths, content
 * types chosen by extension, refusal of table entries that disagree with their compressed blob,
 * and the presence of the embedded icons.
 */
#include "app/asset_store.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes, so the assets can be compared byte for byte with what the store
// serves.
std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the web build the host was built from comes back byte for byte, and the
// store holds nothing else.
TEST(AssetStore, ServesTheWholeWebBuildByteIdentical) {
  const AssetStore store = embedded_assets();
  // `VELMORA_RENDERER_DIR` is the web build directory that the embedded store must mirror.
  const fs::path root = VELMORA_RENDERER_DIR;
  std::set<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    // `generic_string` gives forward slashes, so keys look like "/assets/x.js" on any OS.
    const std::string key = "/" + fs::relative(item.path(), root).generic_string();
    on_disk.insert(key);
    const auto answer = store.serve(key);
    ASSERT_EQ(answer.status, 200) << key;
    EXPECT_EQ(answer.body, file_bytes(item.path())) << key;
    EXPECT_EQ(answer.content_type, content_type_for(key)) << key;
  }
  std::set<std::string> stored;
  for (const auto& e : store.entries()) stored.insert(std::string(e.key));
  // Comparing both sets catches stale extra entries as well as missing ones.
  EXPECT_EQ(stored, on_disk);
  ASSERT_TRUE(on_disk.count("/index.html"));
  // "/" is served as the index page.
  EXPECT_EQ(store.serve("/").body, file_bytes(root / "index.html"));
}

TEST(AssetStore, AnswersOnlyItsOwnKeys) {
  const AssetStore store = embedded_assets();
  // Dot segments, double slashes, an encoded NUL, a directory, a path without a leading slash and
  // broken percent escapes all miss.
  for (const char* path : {"/missing.js", "/../index.html", "/./index.html", "//index.html",
                           "/index.html%00", "/assets", "index.html", "/%zz", "/%2"}) {
    EXPECT_EQ(store.serve(path).status, 404) << path;
  }
  // The query and fragment are dropped before lookup.
  EXPECT_EQ(store.serve("/index.html?x=1#top").status, 200);
  EXPECT_EQ(store.serve("/%69ndex.html").status, 200);  // percent-encoded 'i'
}

TEST(AssetStore, RequestPathsBecomeKeys) {
  EXPECT_EQ(asset_key_for_path(""), "/index.html");
  // The bare root keeps mapping to the index even when a query string follows it.
  EXPECT_EQ(asset_key_for_path("/?a=b"), "/index.html");
  EXPECT_EQ(asset_key_for_path("/media/a%20b.wav"), "/media/a b.wav");
  // An encoded slash decodes to a real separator in the key.
  EXPECT_EQ(asset_key_for_path("/a%2Fb"), "/a/b");
  // A decoded NUL or an invalid escape gives no key at all, and a relative path likewise gives
  // none.
  EXPECT_EQ(asset_key_for_path("/a%00b"), std::nullopt);
  EXPECT_EQ(asset_key_for_path("/a%g0"), std::nullopt);
  EXPECT_EQ(asset_key_for_path("relative"), std::nullopt);
}

TEST(AssetStore, ContentTypesFollowTheExtension) {
  // The match ignores case (".MJS"). Only the last path segment's extension counts, so
  // "/dir.js/file" has none. Unknown types fall back to octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/App-CDwvBdUD.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.MJS", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "text/css; charset=utf-8"},
      {"/assets/en-GB.json", "application/json"},
      {"/logo.svg", "image/svg+xml"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/personas/amara-idle.mp4", "video/mp4"},
      {"/libs/ort-wasm-simd.wasm", "application/wasm"},
      {"/libs/silero_vad_v5.onnx", "application/octet-stream"},
      {"/media/chime.wav", "audio/wav"},
      {"/logo.webp", "image/webp"},
      {"/assets/font.woff2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

// A table that disagrees with its blob must not serve a truncated or garbled file.
TEST(AssetStore, DamagedEntriesAreRefused) {
  const std::string text = "hello hello hello hello";
  // The encoder needs a buffer of the worst-case size. `size` goes in as its capacity and comes
  // back as the real compressed length.
  std::vector<unsigned char> blob(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = blob.size();
  ASSERT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    blob.data()));
  blob.resize(size);
  // All four entries share the same blob. "/past-end.txt" starts one byte in, so its range runs
  // one byte past the end; "/short.txt" claims one byte fewer than decodes; "/truncated.txt" hands
  // the decoder the blob without its last two bytes.
  const AssetEntry entries[] = {
      {"/good.txt", 0, size, text.size()},
      {"/past-end.txt", 1, size, text.size()},
      {"/short.txt", 0, size, text.size() - 1},
      {"/truncated.txt", 0, size - 2, text.size()},
  };
  const AssetStore store({entries, 4}, {blob.data(), blob.size()});
  const auto good = store.serve("/good.txt");
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(std::string(good.body.begin(), good.body.end()), text);
  for (const char* key : {"/past-end.txt", "/short.txt", "/truncated.txt"}) {
    // Each mismatch is a server-side error (500), not a missing file (404).
    EXPECT_EQ(store.serve(key).status, 500) << key;
  }
}

TEST(AssetStore, IconsAreEmbedded) {
  const AssetStore icons = embedded_icons();
  for (const char* key : {"/32x32.png", "/128x128.png", "/128x128@2x.png"}) {
    const auto* entry = icons.find(key);
    ASSERT_NE(entry, nullptr) << key;
    const auto bytes = icons.read(*entry);
    // More than eight bytes ensures the whole eight-byte PNG signature is present before a byte of
    // it is checked.
    ASSERT_TRUE(bytes && bytes->size() > 8);
    EXPECT_EQ((*bytes)[1], 'P');  // PNG signature
  }
}

}  // namespace
}  // namespace velmora::host
