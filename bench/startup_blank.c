/* The baseline of the start-up benchmark: a plain WebKitGTK window of the same size showing a
 * trivial page, drivable by WebKitWebDriver like the app (--automation). KVX_BLANK_ACCELERATION=never
 * draws it without accelerated compositing, as the app's "never" policy does. */
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* Builds one web view in an ephemeral context, loads a fixed page into it and runs the GTK loop
   until the window is closed. With --automation as the first argument, the context also accepts
   driver sessions: each one is given an application name and a handler that hands over the view
   kept here. The view is stored before the loop starts, so it is set by the time a session asks
   for it. */
static WebKitWebView *view;

/* Answers the driver's request for a web view with the one already on screen, so a session drives
   this window instead of opening another. */
static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer data) {
  (void)session;
  (void)data;
  return view;
}

static void on_automation_started(WebKitWebContext *ctx, WebKitAutomationSession *session, gpointer data) {
  (void)ctx;
  (void)data;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "blank");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

static void on_close(WebKitWebView *v, gpointer window) {
  (void)v;
  gtk_widget_destroy(GTK_WIDGET(window));
  gtk_main_quit();
}

int main(int argc, char **argv) {
  gboolean automation = argc > 1 && strcmp(argv[1], "--automation") == 0;
  gtk_init(NULL, NULL);
  WebKitWebContext *ctx = webkit_web_context_new_ephemeral();
  if (automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }
  WebKitSettings *settings = webkit_settings_new();
  const char *policy = getenv("KVX_BLANK_ACCELERATION");
  if (policy && strcmp(policy, "never") == 0)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  /* The context and the automation flag can only be given at construction, so the view is built
     from properties here. */
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "settings", settings,
                                      "is-controlled-by-automation", automation, NULL));
  /* The view keeps its own reference to the settings. */
  g_object_unref(settings);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(view, "close", G_CALLBACK(on_close), window);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, "<!doctype html><title>blank</title><p>blank</p>", "http://localhost/");
  gtk_main();
  g_object_unref(ctx);
  return 0;
}
