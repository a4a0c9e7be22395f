// Minimal desktop host: one GtkApplication window showing the built start page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

struct App {
  GtkApplication* gtk = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  bool automation = false;
};

WebKitWebView* create_view(App& app) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context,
                                            "is-controlled-by-automation", app.automation,
                                            nullptr));
  return view;
}

#ifdef VELMORA_AUTOMATION
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<App*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velmora");
  webkit_application_info_set_version(info, 1, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}
#endif

void on_activate(GtkApplication* gtk, gpointer data) {
  auto& app = *static_cast<App*>(data);
  if (app.view != nullptr) {
    gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(app.view))));
    return;
  }
  GtkWidget* window = gtk_application_window_new(gtk);
  gtk_window_set_title(GTK_WINDOW(window), "Velmora");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  app.view = create_view(app);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(app.view));
  const std::string uri = std::string("file://") + VELMORA_RENDERER_DIR + "/index.html";
  webkit_web_view_load_uri(app.view, uri.c_str());
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  App app;
  int gtk_argc = argc;
#ifdef VELMORA_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--automation") app.automation = true;
  }
  gtk_argc = 1;  // our own flags are not GApplication's
#endif
  app.context = webkit_web_context_new();
#ifdef VELMORA_AUTOMATION
  if (app.automation) {
    webkit_web_context_set_automation_allowed(app.context, TRUE);
    g_signal_connect(app.context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
#endif
  app.gtk = gtk_application_new("com.velmora.app", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app.gtk, "activate", G_CALLBACK(on_activate), &app);
  const int status = g_application_run(G_APPLICATION(app.gtk), gtk_argc, argv);
  g_object_unref(app.gtk);
  g_object_unref(app.context);
  return status;
}
