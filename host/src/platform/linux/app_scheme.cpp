#include "platform/linux/app_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>
#include <vector>

#include "app/origin.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace velmora::host::platform::linux_gtk {

void AppScheme::register_with(WebKitWebContext* context) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  const auto& scheme = *static_cast<AppScheme*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view m = method ? method : "GET";

  AssetResponse answer;
  if (uri != nullptr && is_app_origin(uri)) {
    if (m == "GET" || m == "HEAD") {
      answer = scheme.store_.serve(webkit_uri_scheme_request_get_path(request));
    } else {
      answer.status = 405;
    }
  }
  if (answer.status != 200) {
    static constexpr std::string_view kNotFound = "Not Found";
    static constexpr std::string_view kOther = "Request refused";
    const auto text = answer.status == 404 ? kNotFound : kOther;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body.assign(text.begin(), text.end());
  }
  if (m == "HEAD") answer.body.clear();

  // The body moves into the GBytes; it is freed when WebKit is done with the stream.
  auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(answer.body));
  const auto size = body->size();
  auto* bytes_raw = g_bytes_new_with_free_func(
      body->data(), size,
      [](gpointer p) {
        std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(p));
      },
      body.get());
  body.release();
  struct GBytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
  };
  std::unique_ptr<GBytes, GBytesUnref> bytes(bytes_raw);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        answer.status == 200   ? "OK"
                                        : answer.status == 404 ? "Not Found"
                                                               : "Error");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Workers take their policy from their own response, so every answer carries it.
  soup_message_headers_append(headers, "Content-Security-Policy", scheme.csp_.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Given headers replace WebKit's own, so the type goes in them too (module scripts and
  // workers are refused without a JavaScript type).
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace velmora::host::platform::linux_gtk
