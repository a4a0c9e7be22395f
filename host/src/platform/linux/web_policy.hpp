// The main web view's permission and navigation policy.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/services.hpp"

namespace velmora::host::platform::linux_gtk {

// Connects the view's permission-request and decide-policy handlers. `opener` receives
// refused addresses that belong in the default browser or mail program.
void install_web_policy(WebKitWebView* view, Opener& opener);

// Notifications from the app origin are allowed before the page asks, so
// `Notification.permission` reads "granted" as the UI expects on the desktop.
void allow_app_notifications(WebKitWebContext* context);

}  // namespace velmora::host::platform::linux_gtk
