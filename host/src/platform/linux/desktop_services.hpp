// The smaller desktop services: save dialog, opener, privacy panels, autostart, power.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "platform/keep_awake.hpp"
#include "platform/services.hpp"

namespace velmora::host::platform::linux_gtk {

// GtkFileChooserNative, so sandboxes get the portal's dialog. Parent window may be null.
class NativeSaveDialog final : public SaveDialog {
 public:
  explicit NativeSaveDialog(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  void ask(const std::string& suggested_name, std::function<void(Choice)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

class GioOpener final : public Opener {
 public:
  std::optional<std::string> open(const std::string& uri) override;
};

// GNOME's privacy panels when gnome-control-center is installed; otherwise nothing.
class GnomePrivacySettings final : public PrivacySettings {
 public:
  void open(PrivacyPanel panel) override;
};

// An XDG autostart entry: $XDG_CONFIG_HOME/autostart/com.velmora.app.desktop.
class XdgAutostart final : public Autostart {
 public:
  explicit XdgAutostart(std::string executable) : executable_(std::move(executable)) {}
  std::optional<std::string> enable() override;
  std::optional<std::string> disable() override;
  std::variant<bool, std::string> is_enabled() override;

 private:
  std::string executable_;
};

// gtk_application_inhibit for idle and suspend.
class GtkPowerControl final : public PowerControl {
 public:
  GtkPowerControl(GtkApplication* app, std::function<GtkWindow*()> window)
      : app_(app), window_(std::move(window)) {}
  std::unique_ptr<KeepAwakeRequest> keep_awake() override;

 private:
  GtkApplication* app_;
  std::function<GtkWindow*()> window_;
};

// The Exec= value of a desktop entry for `path`, quoted and escaped as the format asks.
std::string desktop_exec_value(const std::string& path);

}  // namespace velmora::host::platform::linux_gtk
