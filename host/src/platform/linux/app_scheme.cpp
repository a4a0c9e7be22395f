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

namespace {

using Body = std::vector<std::uint8_t>;

struct GBytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};

void finish(WebKitURISchemeRequest* request, AssetResponse answer, const std::string& csp,
            bool head) {
  if (answer.status != 200) {
    static constexpr std::string_view kNotFound = "Not Found";
    static constexpr std::string_view kOther = "Request refused";
    const auto text = answer.status == 404 ? kNotFound : kOther;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body.assign(text.begin(), text.end());
  }
  if (head) answer.body.clear();

  // The body moves into the GBytes; it is freed when WebKit is done with the stream.
  auto body = std::make_unique<Body>(std::move(answer.body));
  const auto size = body->size();
  std::unique_ptr<GBytes, GBytesUnref> bytes(g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { std::unique_ptr<Body>(static_cast<Body*>(p)); },
      body.get()));
  body.release();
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
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Given headers replace WebKit's own, so the type goes in them too (module scripts and
  // workers are refused without a JavaScript type).
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One decompression handed to GLib's worker pool; the request is finished back on the
// main thread, where WebKit requires it.
struct Decompression {
  AssetStore store;
  const AssetEntry* entry;
  std::string csp;  // a copy: the job may outlive the scheme at exit
  bool head;
  AssetResponse answer;
};

void decompress_in_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& job = *static_cast<Decompression*>(data);
  job.answer = job.store.answer(job.entry);
  g_task_return_boolean(task, TRUE);
}

void on_decompressed(GObject*, GAsyncResult* result, gpointer request) {
  GObjectPtr<WebKitURISchemeRequest> owned(WEBKIT_URI_SCHEME_REQUEST(request));
  auto& job = *static_cast<Decompression*>(g_task_get_task_data(G_TASK(result)));
  finish(owned.get(), std::move(job.answer), job.csp, job.head);
}

}  // namespace

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  const auto& scheme = *static_cast<AppScheme*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view m = method ? method : "GET";

  AssetResponse refused;  // 404 unless said otherwise
  if (uri == nullptr || !is_app_origin(uri)) {
    finish(request, std::move(refused), scheme.csp_, false);
    return;
  }
  if (m != "GET" && m != "HEAD") {
    refused.status = 405;
    finish(request, std::move(refused), scheme.csp_, false);
    return;
  }
  const AssetEntry* entry = scheme.store_.lookup(webkit_uri_scheme_request_get_path(request));
  if (entry == nullptr) {
    finish(request, std::move(refused), scheme.csp_, m == "HEAD");
    return;
  }
  // Large files (runtimes, models, video) take milliseconds to decompress; the window's
  // thread never waits for that, and several files decompress at once.
  auto job = std::make_unique<Decompression>(
      Decompression{scheme.store_, entry, scheme.csp_, m == "HEAD", {}});
  GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, on_decompressed, g_object_ref(request)));
  g_task_set_task_data(task.get(), job.release(), [](gpointer p) {
    std::unique_ptr<Decompression>(static_cast<Decompression*>(p));
  });
  g_task_run_in_thread(task.get(), decompress_in_worker);
}

}  // namespace velmora::host::platform::linux_gtk
