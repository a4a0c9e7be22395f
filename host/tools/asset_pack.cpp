// Build-time tool: packs every file under a directory into one brotli-compressed blob and
// writes a C++ source whose table maps each file's path ("/index.html") to its bytes.
//
//   asset_pack --root DIR --blob OUT.bin --source OUT.cpp --function NAME
//
// The blob is pulled into the executable with the assembler's .incbin rather than spelled
// out as a C array: a web build of tens of megabytes as array text takes minutes and
// gigabytes of memory to compile, while .incbin costs nothing. (GCC and Clang on ELF; a
// Windows build would use a resource instead.)
//
// The table is sorted by key and searched by bisection. With a hundred-odd entries that is
// about seven string comparisons per request, far below the cost of decompressing the
// answer, and it needs no generator, no seed and no collision handling, so the emitted
// table stays small and reproducible. A perfect hash would save nothing measurable here.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Packed {
  std::string key;
  fs::path file;
  std::vector<std::uint8_t> compressed;
  std::uint64_t original_size = 0;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Highest quality for everything a user waits on at start-up; large binaries (runtimes,
// models, video) get quality 9, which compresses them nearly as well in a fraction of the
// build time, and their decompression speed is the same either way.
constexpr std::size_t kLargeFile = std::size_t{2} << 20;

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& input) {
  const int quality = input.size() > kLargeFile ? 9 : BROTLI_MAX_QUALITY;
  std::size_t out_size = BrotliEncoderMaxCompressedSize(input.size());
  if (out_size == 0) out_size = input.size() + 1024;  // only for absurd sizes
  std::vector<std::uint8_t> out(out_size);
  if (BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                            input.data(), &out_size, out.data()) == BROTLI_FALSE) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

// The key as a C++ string literal; octal escapes are always three digits, so the next
// character can never be read as part of the escape.
std::string literal(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A path inside an assembler string: only backslash and quote need escaping.
std::string asm_string(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Always rewritten: the build reruns this tool only when an input changed, and an output
// left older than its inputs would make it rerun on every build.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int run(int argc, char** argv) {
  fs::path root, blob_path, source_path;
  std::string function;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--root")
      root = value;
    else if (flag == "--blob")
      blob_path = value;
    else if (flag == "--source")
      source_path = value;
    else if (flag == "--function")
      function = value;
    else
      throw std::runtime_error("unknown option " + flag);
  }
  if (root.empty() || blob_path.empty() || source_path.empty() || function.empty()) {
    throw std::runtime_error(
        "usage: asset_pack --root DIR --blob OUT --source OUT --function NAME");
  }
  if (!fs::is_directory(root)) {
    throw std::runtime_error(root.string() + " is not a directory (build the web UI first)");
  }

  std::vector<Packed> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    const std::string rel = fs::relative(item.path(), root).generic_string();
    entries.push_back({"/" + rel, item.path(), {}, 0});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Packed& a, const Packed& b) { return a.key < b.key; });

  // Compressing is the slow part; share it between two workers (the build machines have
  // few cores and run other jobs).
  std::mutex error_lock;
  std::string error;
  std::size_t next = 0;
  std::mutex next_lock;
  auto worker = [&] {
    for (;;) {
      std::size_t index;
      {
        std::lock_guard lock(next_lock);
        if (next >= entries.size()) return;
        index = next++;
      }
      try {
        const auto bytes = read_file(entries[index].file);
        entries[index].original_size = bytes.size();
        entries[index].compressed = compress(bytes);
      } catch (const std::exception& e) {
        std::lock_guard lock(error_lock);
        error = entries[index].file.string() + ": " + e.what();
      }
    }
  };
  { std::jthread a(worker), b(worker); }
  if (!error.empty()) throw std::runtime_error(error);

  std::string blob;
  std::ostringstream table;
  std::uint64_t original_total = 0;
  for (const auto& e : entries) {
    table << "    {" << literal(e.key) << ", " << blob.size() << "u, " << e.compressed.size()
          << "u, " << e.original_size << "u},\n";
    blob.append(reinterpret_cast<const char*>(e.compressed.data()), e.compressed.size());
    original_total += e.original_size;
  }
  write_file(blob_path, blob);

  const std::string symbol = "velmora_blob_" + function;
  std::ostringstream src;
  src << "// Generated by asset_pack from " << root.generic_string() << "; do not edit.\n"
      << "#include <array>\n\n#include \"app/asset_store.hpp\"\n\n"
      << "extern \"C\" const unsigned char " << symbol << "[];\n"
      << "asm(\".pushsection .rodata\\n\"\n"
      << "    \".balign 16\\n\"\n"
      << "    \".globl " << symbol << "\\n\"\n"
      << "    \".hidden " << symbol << "\\n\"\n"
      << "    \"" << symbol << ":\\n\"\n"
      << "    \".incbin \\\"" << asm_string(fs::absolute(blob_path).string()) << "\\\"\\n\"\n"
      << "    \".byte 0\\n\"\n"  // keeps the symbol valid when the blob is empty
      << "    \".popsection\\n\");\n\n"
      << "namespace {\n"
      << "// Sorted by key (byte order); " << entries.size() << " files, " << original_total
      << " bytes before compression, " << blob.size() << " after.\n"
      << "constexpr std::array<velmora::host::AssetEntry, " << entries.size() << "> kEntries{{\n"
      << table.str() << "}};\n}  // namespace\n\n"
      << "namespace velmora::host {\n"
      << "AssetStore " << function << "() {\n"
      << "  return AssetStore({kEntries.data(), kEntries.size()}, {" << symbol << ", "
      << blob.size() << "u});\n}\n}  // namespace velmora::host\n";
  write_file(source_path, src.str());
  std::cout << "asset_pack: " << entries.size() << " files, " << original_total << " -> "
            << blob.size() << " bytes\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "asset_pack: " << e.what() << "\n";
    return 1;
  }
}
