// Carries bridge requests from the page to the command table and events back to the page.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "bridge/bridge.hpp"
#include "platform/services.hpp"

namespace velmora::host::platform::linux_gtk {

class BridgeChannel final : public EventSink {
 public:
  // Installs the scripts and the handler in `manager`; `view` is the main web view.
  BridgeChannel(WebKitUserContentManager* manager, const bridge::Bridge& bridge);
  ~BridgeChannel() override;
  BridgeChannel(const BridgeChannel&) = delete;
  BridgeChannel& operator=(const BridgeChannel&) = delete;

  void attach(WebKitWebView* view) { view_ = view; }
  void emit(std::string_view event, const Json& payload) override;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  WebKitUserContentManager* manager_;
  const bridge::Bridge& bridge_;
  WebKitWebView* view_ = nullptr;
  gulong handler_id_ = 0;
};

}  // namespace velmora::host::platform::linux_gtk
