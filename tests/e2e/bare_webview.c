/* The reference of the start-up benchmark: a bare WebKitGTK window showing an
 * empty page, with the library's defaults. Prints, like the program's page
 * trace, when the page has loaded and when it was first painted (two animation
 * frames later), with the wall-clock time in microseconds:
 *   pelk-trace bare loaded|painted <time> */
#include <stdio.h>
#include <webkit2/webkit2.h>

static void mark(const char *what) {
  fprintf(stderr, "pelk-trace bare %s %lld\n", what, (long long)g_get_real_time());
  fflush(stderr);
}

static void on_painted(GObject *view, GAsyncResult *res, gpointer data) {
  GError *err = NULL;
  JSCValue *v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
  if (v) {
    mark("painted");
    g_object_unref(v);
  }
  g_clear_error(&err);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  mark("loaded");
  webkit_web_view_call_async_javascript_function(
      view, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return true;", -1, NULL,
      NULL, NULL, NULL, on_painted, NULL);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 300);
  GtkWidget *view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>empty</title>", "about:blank");
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
