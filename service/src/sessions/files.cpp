/*
 * Checks, names and stores uploaded files. check_file refuses oversize or empty content and
 * accepts only listed extensions whose content starts with that format's signature; it returns the
 * MIME type. display_name cleans a client-supplied name for display. store_file writes the bytes,
 * creating the files folder when needed, at the path stored_path gives for the file id.
 */
#include "sessions/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "http/errors.hpp"

namespace velmora::service::sessions {
namespace {

// Returns the text after the last dot, lowercased, e.g. "Report.final.PDF" gives "pdf"; a name
// with no dot gives "".
std::string extension_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The size check comes first so std::equal never reads past the end of s.
bool starts_with(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin());
}

// The lead byte's high bits give the number of continuation bytes, from 0 to 3. Any other lead
// byte, a NUL, a sequence cut off by the end or a continuation byte not of the form 10xxxxxx
// fails.
bool valid_utf8_text(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    const std::size_t extra = c < 0x80           ? 0
                              : (c >> 5) == 0x6  ? 1
                              : (c >> 4) == 0xE  ? 2
                              : (c >> 3) == 0x1E ? 3
                                                 : 9;
    // A multi-byte sequence fails when its last continuation byte would lie at or past the end;
    // the +1 for single bytes means they never fail here.
    if (extra == 9 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

// Keeps only what follows the last slash or backslash and drops control characters; an empty
// result becomes "file".
std::string display_name(const std::string& client_name) {
  std::string name = client_name;
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string out;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  }
  // Names over 200 bytes keep up to 20 bytes of the extension after a shortened base. A 250-byte
  // name ending ".pdf" becomes its first 196 bytes plus ".pdf", 200 in all.
  if (out.size() > 200) {
    // Keep the extension, which names the type.
    const auto ext = out.substr(out.rfind('.') == std::string::npos ? out.size() : out.rfind('.'));
    out = out.substr(0, 200 - std::min<std::size_t>(ext.size(), 20)) + ext.substr(0, 20);
  }
  return out.empty() ? "file" : out;
}

std::string check_file(const std::string& name, const std::string& content) {
  // Size is checked before type, so an oversize file gets 413 whatever its type.
  if (content.size() > kMaxFileBytes) throw http::ApiError(413, "file_too_large");
  const std::string ext = extension_of(name);
  const auto refuse = [] { return http::ApiError(400, "file_type"); };
  if (content.empty()) throw refuse();
  if (ext == "pdf") {
    if (!starts_with(content, "%PDF-")) throw refuse();
    return "application/pdf";
  }
  if (ext == "png") {
    if (!starts_with(content, "\x89PNG\r\n\x1a\n")) throw refuse();
    return "image/png";
  }
  if (ext == "jpg" || ext == "jpeg") {
    if (!starts_with(content, "\xFF\xD8\xFF")) throw refuse();
    return "image/jpeg";
  }
  if (ext == "webp") {
    // The length check guards compare, which reads bytes 8 to 11.
    if (content.size() < 12 || !starts_with(content, "RIFF") ||
        content.compare(8, 4, "WEBP") != 0) {
      throw refuse();
    }
    return "image/webp";
  }
  if (ext == "doc") {
    if (!starts_with(content, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) throw refuse();
    return "application/msword";
  }
  if (ext == "docx") {
    if (!starts_with(content, "PK\x03\x04")) throw refuse();
    return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  }
  if (ext == "txt" || ext == "md") {
    if (!valid_utf8_text(content)) throw refuse();
    return ext == "md" ? "text/markdown" : "text/plain";
  }
  // Any other extension, including none, is refused.
  throw refuse();
}

std::filesystem::path stored_path(const std::filesystem::path& data_dir,
                                  const std::string& file_id) {
  return data_dir / "files" / file_id;
}

void store_file(const std::filesystem::path& data_dir, const std::string& file_id,
                const std::string& content) {
  const auto dir = data_dir / "files";
  std::error_code ec;
  // chmod runs only when create_directories made the folder, so an existing folder keeps its mode.
  if (std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
  if (ec) throw std::runtime_error("cannot create the files folder");
  const auto path = stored_path(data_dir, file_id);
  // O_EXCL fails if the file already exists, and O_NOFOLLOW fails if the last component is a
  // symlink; the file is created readable and writable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot create a stored file");
  std::size_t written = 0;
  while (written < content.size()) {
    const auto n = ::write(fd, content.data() + written, content.size() - written);
    // On a failed or zero-byte write, the partial file is removed before throwing.
    if (n <= 0) {
      ::close(fd);
      std::filesystem::remove(path, ec);
      throw std::runtime_error("cannot write a stored file");
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace velmora::service::sessions
