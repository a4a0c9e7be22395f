#pragma once

#include <filesystem>
#include <string>

namespace velmora::service::auth {

// The installation's JWT signing key: 32 random bytes in `path`, created on first use with
// mode 0600. An existing key readable by others is tightened to 0600 before use.
std::string load_or_create_signing_key(const std::filesystem::path& path);

}  // namespace velmora::service::auth
