#include <gtest/gtest.h>

#include "platform/linux/desktop_services.hpp"

namespace velmora::host::platform::linux_gtk {
namespace {

// The autostart entry must start this very executable, wherever it was installed.
TEST(Autostart, ExecLineQuotesAndEscapesThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/velmora", R"("/usr/bin/velmora")"},
      {"/opt/My Apps/velmora", R"("/opt/My Apps/velmora")"},
      {R"(/home/a"b/velmora)", R"("/home/a\\"b/velmora")"},
      {"/home/$USER/velmora", R"("/home/\\$USER/velmora")"},
      {"/x/`id`/velmora", R"("/x/\\`id\\`/velmora")"},
      {R"(/x/back\slash)", R"("/x/back\\\\slash")"},
      {"/x/100%/velmora", R"("/x/100%%/velmora")"},
  };
  for (const auto& [path, exec] : cases) EXPECT_EQ(desktop_exec_value(path), exec) << path;
}

}  // namespace
}  // namespace velmora::host::platform::linux_gtk
