/*
 * Decides what the main web view may do: which browser permission requests it grants and where a
 * navigation or server response may go. `install_web_policy` connects two signal handlers to the
 * view. The permission handler maps each WebKit request kind to a `Permission` and grants it only
 * when `grant_permission` accepts the page's current URI. The navigation handler lets
 * `decide_navigation` choose between loading in place, handing the address to the `Opener` or
 * refusing it. `allow_app_notifications` pre-grants notifications to the app origin on the web
 * context.
 */
#include "platform/linux/web_policy.hpp"

#include <string>

#include "app/origin.hpp"
#include "velmora/common/log.hpp"

namespace velmora::host::platform::linux_gtk {

namespace {

// A view with no URI yet is denied outright, before `grant_permission` is ever consulted.
bool allowed(Permission kind, WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && grant_permission(kind, uri);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  bool allow = false;
  // Kinds not matched by any branch below keep `allow` false and are denied.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    // Each requested device must pass on its own, and a request for neither device is refused. For
    // example, audio plus video with the camera refused is denied as a whole.
    const bool display = webkit_user_media_permission_is_for_display_device(media);
    // Screen capture is not something the interview needs.
    allow = !display && (audio || video) && (!audio || allowed(Permission::microphone, view)) &&
            (!video || allowed(Permission::camera, view));
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    allow = allowed(Permission::geolocation, view);
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    allow = allowed(Permission::notifications, view);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    allow = allowed(Permission::device_info, view);
  }
  // Every request gets an explicit answer here, so none is left pending.
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE tells WebKit the request was handled, so its default handling does not also run.
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Response decisions are about content the view has already fetched, not about where it
  // navigates.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The app has no downloads: files are saved through the save_file command.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // A type the view cannot display would otherwise become a download, so it is dropped instead.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // FALSE leaves supported responses to WebKit's default handling.
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Navigation and new-window decisions both carry a navigation action, so both reach this point.
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A missing URI becomes an empty string, so `decide_navigation` always receives text.
  const std::string target = uri ? uri : "";
  // The flag tells `decide_navigation` whether the page asked for a new window rather than
  // navigating in place.
  switch (decide_navigation(target, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    case Navigation::allow:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::open_externally: {
      webkit_policy_decision_ignore(decision);
      // `data` is the `Opener` passed to `install_web_policy`, so that object must outlive the
      // view's signal connection.
      if (auto error = static_cast<Opener*>(data)->open(target)) {
        velmora::log::warn("navigation", "cannot open an address outside the app: " + *error);
      }
      break;
    }
    case Navigation::refuse:
      webkit_policy_decision_ignore(decision);
      velmora::log::info("navigation", "refused a navigation away from the app");
      break;
  }
  // Every branch has already used or ignored the decision, so WebKit is told not to apply its
  // default.
  return TRUE;
}

}  // namespace

void install_web_policy(WebKitWebView* view, Opener& opener) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  // Only the navigation handler needs the opener, so only it receives a user-data pointer.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &opener);
}

void allow_app_notifications(WebKitWebContext* context) {
  // The trailing slash turns the bare origin into a URI from which a security origin can be built.
  const std::string origin = std::string(app_origin()) + "/";
  WebKitSecurityOrigin* app = webkit_security_origin_new_for_uri(origin.c_str());
  GList* allowed = g_list_append(nullptr, app);
  // The allowed list holds only the app origin, and no origins are passed as disallowed.
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // The list and this reference are released once the call has returned.
  g_list_free(allowed);
  webkit_security_origin_unref(app);
}

}  // namespace velmora::host::platform::linux_gtk
