#include "platform/linux/bridge_channel.hpp"

#include <memory>
#include <string>

#include "app/origin.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "velmora/common/log.hpp"

namespace velmora::host::platform::linux_gtk {

namespace {

// Holds the reply handle until the command answers; answers exactly once. The answer is
// given on the main thread, and every WebKit reference is dropped there with it; the holder
// itself may die later on a worker thread, where it then touches nothing of WebKit's.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    // Only reached unanswered if a handler dropped its reply; the page must still hear back.
    send(bridge::serialise_reply(bridge::CommandResult::failure("the command did not answer")));
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const std::string& json) {
    if (reply_ == nullptr) return;
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_, json.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
    value.reset();
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

std::string bridge_script(const char* source) {
  static constexpr std::string_view kPlaceholder = "__VELMORA_APP_ORIGIN__";
  std::string out = source;
  const std::string literal = Json(std::string(app_origin())).dump();
  for (auto at = out.find(kPlaceholder); at != std::string::npos; at = out.find(kPlaceholder, at)) {
    out.replace(at, kPlaceholder.size(), literal);
    at += literal.size();
  }
  return out;
}

BridgeChannel::BridgeChannel(WebKitUserContentManager* manager, const bridge::Bridge& bridge)
    : manager_(manager), bridge_(bridge) {
  const std::string isolated_source = bridge_script(kIsolatedScript);
  const std::string page_source = bridge_script(kPageScript);
  auto* isolated = webkit_user_script_new_for_world(
      isolated_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  auto* page =
      webkit_user_script_new(page_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, isolated);
  webkit_user_content_manager_add_script(manager_, page);
  webkit_user_script_unref(isolated);
  webkit_user_script_unref(page);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kBridgeHandler,
                                                                         kBridgeWorld);
  handler_id_ = g_signal_connect(manager_, "script-message-with-reply-received::velmora",
                                 G_CALLBACK(on_message), this);
}

BridgeChannel::~BridgeChannel() {
  g_signal_handler_disconnect(manager_, handler_id_);
}

gboolean BridgeChannel::on_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto& channel = *static_cast<BridgeChannel*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // The scripts only install on the app origin; this also covers a page that navigated
  // away between posting and delivery.
  const char* uri = channel.view_ ? webkit_web_view_get_uri(channel.view_) : nullptr;
  if (uri == nullptr || !is_app_origin(uri)) {
    pending->send(bridge::serialise_reply(
        bridge::CommandResult::failure("commands are only accepted from the app")));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    pending->send(bridge::serialise_reply(
        bridge::CommandResult::failure("malformed bridge message: not a string")));
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  channel.bridge_.dispatch(text.get(), [pending](bridge::CommandResult result) {
    pending->send(bridge::serialise_reply(result));
  });
  return TRUE;
}

void BridgeChannel::emit(std::string_view event, const Json& payload) {
  if (view_ == nullptr) return;
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !is_app_origin(uri)) return;
  Json message = Json::object();
  message["event"] = std::string(event);
  message["payload"] = payload;
  // The message travels as one JS string literal (ASCII-only JSON of the JSON text).
  const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string script = "window.__velmoraBridgeEmit && window.__velmoraBridgeEmit(" +
                             Json(text).dump(-1, ' ', true, Json::error_handler_t::replace) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kBridgeWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace velmora::host::platform::linux_gtk
