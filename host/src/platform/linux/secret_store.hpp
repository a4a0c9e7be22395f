#pragma once

#include "platform/services.hpp"

namespace velmora::host::platform::linux_gtk {

// The Secret Service through libsecret: schema "com.velmora.app", attributes
// service = "com.velmora.app", account = "session".
class LibsecretStore final : public SecretStore {
 public:
  Read get() override;
  std::optional<std::string> set(const std::string& token) override;
  std::optional<std::string> clear() override;
};

}  // namespace velmora::host::platform::linux_gtk
