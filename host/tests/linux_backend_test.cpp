#include <gtest/gtest.h>

#include "platform/linux/desktop_services.hpp"
#include "platform/linux/url_scheme.hpp"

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

namespace velmora::host::platform::linux_gtk {
namespace {

TEST(UrlScheme, TheHandlerEntryStartsThisExecutableWithTheLink) {
  // Quoted only where needed: xdg-open runs the first word of Exec as it stands.
  EXPECT_NE(
      url_handler_entry("/opt/velmora-1.0/velmora").find("\nExec=/opt/velmora-1.0/velmora %u\n"),
      std::string::npos);
  const auto entry = url_handler_entry("/opt/Velmora App/velmora");
  EXPECT_NE(entry.find("\nExec=\"/opt/Velmora App/velmora\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/velmora;\n"), std::string::npos);
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\nName=Velmora\n"));
  EXPECT_EQ(user_icon_file("/home/u/.local/share"),
            "/home/u/.local/share/icons/hicolor/128x128/apps/com.velmora.app.png");
}

}  // namespace
}  // namespace velmora::host::platform::linux_gtk
