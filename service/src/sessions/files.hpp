#pragma once

#include <filesystem>
#include <string>

// Files shared in an interview: the rules they must pass before anything is stored, and
// where they are kept (named by the service, never by the client's file name).
namespace velmora::service::sessions {

inline constexpr std::size_t kMaxFileBytes = 10 * 1024 * 1024;
inline constexpr int kMaxFilesPerInterview = 5;

// The display name of an upload: the last path segment, control characters dropped, at
// most 200 bytes; "file" when nothing is left.
std::string display_name(const std::string& client_name);

// The content type of an accepted file, after checking the name's extension (.pdf, .doc,
// .docx, .txt, .md, .png, .jpg, .jpeg, .webp) against the bytes themselves. Throws
// ApiError 413 file_too_large over 10 MB, 400 file_type otherwise.
std::string check_file(const std::string& name, const std::string& content);

// data_dir/files/<file_id>, created private.
std::filesystem::path stored_path(const std::filesystem::path& data_dir,
                                  const std::string& file_id);
void store_file(const std::filesystem::path& data_dir, const std::string& file_id,
                const std::string& content);

}  // namespace velmora::service::sessions
