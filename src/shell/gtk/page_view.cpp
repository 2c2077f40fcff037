// The web view of a page window: locked to our own pages, no new windows, no
// context menu, no developer extras, Shift+Tab handed over as Tab with Shift;
// reloaded when its web process dies. The views of the wheel and the panel
// share one web process; each viewer has one of its own.
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"
#include "shell/page_scheme.hpp"

namespace pelk::shell {

namespace {

struct ViewRef {
  App* app;
  std::string label;
  std::string url;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_own_page_url(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: WebKit's own decision
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

// With Shift held the Tab key comes as ISO_Left_Tab, which the engine takes
// for a move of the focus backwards and never hands to the page as a key. As
// Tab with Shift it reaches the page like in any browser: the wheel goes back
// a ring, and where a page leaves the key alone the focus still moves back.
gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer) {
  if (ev->keyval == GDK_KEY_ISO_Left_Tab) ev->keyval = GDK_KEY_Tab;
  return FALSE;  // the view handles the key
}

void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, ViewRef& ref) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The page comes back as it was first loaded.
  webkit_web_view_load_uri(view, ref.url.c_str());
}

// The view that the others share their web process with: the first one still
// alive (the configured windows live as long as the program).
WebKitWebView* related_view(App& app) {
  for (auto& [label, w] : app.windows)
    if (w.view) return WEBKIT_WEB_VIEW(w.view);
  return nullptr;
}

// The viewer page takes texts of megabytes: reading one in and laying it out
// takes its web process for longer than a frame, so a viewer gets a process
// of its own and never holds the wheel or the panel. The process ends, and
// gives back its memory, when the viewer closes.
bool own_process(const WindowConfig& c) { return c.page.starts_with("viewer.html"); }

WebKitSettings* page_settings(const WindowConfig& c) {
  WebKitSettings* s = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
  webkit_settings_set_enable_webgl(s, FALSE);
  webkit_settings_set_enable_webaudio(s, FALSE);
  webkit_settings_set_enable_media(s, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_enable_smooth_scrolling(s, FALSE);
  // A see-through page is drawn with compositing. Without it the engine keeps
  // one backing store for the view and lays each repainted rectangle over
  // what it held before: where the new frame is clear (between segments,
  // round a shorter label, where a card was) the pixels of the previous frames
  // stay, so every ring change leaves ghosts. With compositing each frame is a
  // whole new buffer. An opaque page repaints every pixel it changes and keeps
  // the lighter path, which starts faster.
  webkit_settings_set_hardware_acceleration_policy(s, c.transparent ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                    : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return s;
}

// A see-through page's drawing is held back from the moment its window is
// shown until the page says that what it shows is current (its root, the
// element `root` or else the document's own, loses `data-stale`: the wheel
// page sets it from a summon until that summon's ring is drawn, the panel from
// its hiding until a state asked for since is drawn). The engine keeps
// showing its last frame when a window comes back, which is the ring of the
// previous summon or the panel as it was last shown. Held back, the view is
// drawn nearly clear (3 of 255): the engine's frames, which wait for the
// toolkit to draw them, keep coming (at no opacity the toolkit skips the
// view and they stop), and nothing can be made out.
constexpr double kHeldOpacity = 0.012;

struct Hold {
  std::string label;
  unsigned shown = 0;  // counts the window's showings; an answer for an older one is dropped
};

struct HoldAnswer {
  Hold* hold;
  unsigned shown;
};

constexpr const char* kWaitCurrent =
    "const root = document.getElementById('root') ?? document.documentElement;"
    "if (!root) return true;"
    "if (root.hasAttribute('data-stale')) await new Promise(r => new MutationObserver((m, o) => {"
    "  if (!root.hasAttribute('data-stale')) { o.disconnect(); r(); }"
    "}).observe(root, { attributes: true, attributeFilter: ['data-stale'] }));"
    // Two more frames: the one the page drew reaches this side before the view
    // shows again, never the engine's previous buffer.
    "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
    "return true;";

void on_current(GObject* view, GAsyncResult* res, HoldAnswer& answer) {
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  g_clear_error(&err);
  // An error (a page that reloads) ends the hold too: the page shows as it is.
  if (answer.shown == answer.hold->shown) {
    gtk_widget_set_opacity(GTK_WIDGET(view), 1.0);
    trace_mark(answer.hold->label, "shown");
  }
}

void on_hold_map(GtkWidget* widget, Hold& hold) {
  trace_mark(hold.label, "held");
  gtk_widget_set_opacity(widget, kHeldOpacity);
  ++hold.shown;
  call_async<on_current>(webkit_web_view_call_async_javascript_function, HoldAnswer{&hold, hold.shown},
                         WEBKIT_WEB_VIEW(widget), kWaitCurrent, -1, nullptr, nullptr, nullptr, nullptr);
}

void hold_until_current(WebKitWebView* view, const std::string& label) {
  // The view lives as long as the program (configured windows are never
  // destroyed); answers still pending at exit are dropped with the process.
  connect_signal<on_hold_map>(view, "map", Hold{label});
}

}  // namespace

WebKitWebView* view_of(App& app, const std::string& label) {
  auto it = app.windows.find(label);
  return it == app.windows.end() || !it->second.view ? nullptr : WEBKIT_WEB_VIEW(it->second.view);
}

GtkWidget* make_page_view(App& app, const std::string& label, const WindowConfig& c) {
  WebKitWebContext* ctx = page_context(app);
  // A content manager per view, so that a message tells which window sent it.
  auto ucm = Owned<WebKitUserContentManager>::take(webkit_user_content_manager_new());
  connect_page_bridge(app, ucm.get(), label);
  auto settings = Owned<WebKitSettings>::take(page_settings(c));
  WebKitWebView* related = own_process(c) ? nullptr : related_view(app);
  GObject* obj = related ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                              "user-content-manager", ucm.get(), "settings",
                                                              settings.get(), nullptr))
                         : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx,
                                                              "user-content-manager", ucm.get(), "settings",
                                                              settings.get(), nullptr));
  WebKitWebView* view = WEBKIT_WEB_VIEW(obj);
  std::string url = page_url(c.page);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), nullptr);
  connect_signal<on_process_terminated>(view, "web-process-terminated", ViewRef{&app, label, url});

  if (c.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    hold_until_current(view, label);
  }
  // The size request fixes the window's size: a window that cannot be resized
  // ignores gtk_window_resize.
  gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(c.width), static_cast<int>(c.height));
  trace_page_load(app, view, label);
  webkit_web_view_load_uri(view, url.c_str());
  return GTK_WIDGET(view);
}

}  // namespace pelk::shell
