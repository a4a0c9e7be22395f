// Serves the app origin (velmora-app://localhost) from the embedded asset store.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "app/asset_store.hpp"

namespace velmora::host::platform::linux_gtk {

class AppScheme {
 public:
  AppScheme(AssetStore store, std::string csp) : store_(store), csp_(std::move(csp)) {}
  // Registers the scheme as secure and CORS-enabled (without both, WebKit skips the handler
  // for top-level loads and refuses the page's fetches).
  void register_with(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  AssetStore store_;
  std::string csp_;
};

}  // namespace velmora::host::platform::linux_gtk
