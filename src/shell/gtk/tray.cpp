// The tray icon (GtkStatusIcon: a left click can be told from the menu's right
// click, and the icon's rectangle can be read) and the panel's placement.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/screen_geometry.hpp"

// Builds the tray icon and its right-click menu on the UI thread, passes the icon's clicks and the
// menu's activations to the handlers in the app's tray spec, and places a window beside the icon.
// build_tray_icon stores the icon, menu and spec in the App, and the signal handlers read them
// later through the App pointer they were connected with. Rectangles here are in device pixels
// (GTK's logical pixels times ui_scale), and move_to_tray converts back before moving.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace pelk::shell {

namespace {

// One per menu item, copied into its "activate" handler, so on_item can report which item's id was
// chosen.
struct ItemRef {
  App* app;
  std::string id;
};

// Answers an empty Owned when the loader cannot be made or the bytes do not decode as PNG; the
// loader is closed on either path.
Owned<GdkPixbuf> decode_png(const std::vector<unsigned char>& bytes) {
  auto loader = Owned<GdkPixbufLoader>::take(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return {};
  Owned<GdkPixbuf> pb;
  if (gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    // The loader's picture, kept beyond the loader.
    pb = Owned<GdkPixbuf>::share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  return pb;
}

std::optional<Rect> icon_rect(App& app) {
  GdkScreen* screen = nullptr;
  GdkRectangle area;
  GtkOrientation orientation;
  // Empty when there is no icon yet or GTK cannot report where it is.
  if (!app.tray || !gtk_status_icon_get_geometry(app.tray.get(), &screen, &area, &orientation)) return std::nullopt;
  int s = ui_scale(app);
  // For example, scale 2 and a 24 x 24 area at (10, 20) give a Rect at (20, 40) of 48 x 48; a
  // negative size is clamped to 0.
  return Rect{area.x * s, area.y * s, static_cast<std::uint32_t>(std::max(0, area.width) * s),
              static_cast<std::uint32_t>(std::max(0, area.height) * s)};
}

gboolean on_button(GtkStatusIcon*, GdkEventButton* ev, gpointer data) {
  auto& app = *static_cast<App*>(data);
  // The extra double and triple press events are dropped, so each press gives one Down and one Up;
  // FALSE lets GTK go on to its own handling.
  if (ev->type == GDK_2BUTTON_PRESS || ev->type == GDK_3BUTTON_PRESS) return FALSE;
  TrayClick click;
  // An unknown position is sent as the all-zero Rect.
  click.rect = icon_rect(app).value_or(Rect{});
  // Button 1 is Left, 3 is Right, and any other number counts as Middle.
  click.button = ev->button == 1 ? MouseButton::Left : ev->button == 3 ? MouseButton::Right : MouseButton::Middle;
  click.state = ev->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down;
  if (app.tray_spec.on_icon_event) app.tray_spec.on_icon_event(app, click);
  return FALSE;
}

void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
  auto& app = *static_cast<App*>(data);
  // Before build_tray_icon has run there is no menu to open.
  if (!app.tray_menu) return;
  gtk_menu_popup(GTK_MENU(app.tray_menu.get()), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void on_item(GtkMenuItem*, ItemRef& ref) {
  if (ref.app->tray_spec.on_menu_event) ref.app->tray_spec.on_menu_event(*ref.app, ref.id);
}

}  // namespace

Result<MenuItem> new_menu_item(App&, std::string id, std::string text, bool enabled,
                               std::optional<std::string> accelerator) {
  // The id is what on_item reports, so it must not be empty.
  if (id.empty()) return fail("a menu item needs an id");
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

Result<TrayMenu> new_menu(App&, std::vector<MenuItem> items) { return TrayMenu{std::move(items)}; }

Status build_tray_icon(App& app, TrayIconSpec icon_spec) {
  return call_on_ui<Status>(
      app,
      [&app, icon_spec]() mutable -> Status {
        OwnedWidget menu = OwnedWidget::hold(gtk_menu_new());
        for (const auto& item : icon_spec.menu.items) {
          GtkWidget* mi = gtk_menu_item_new_with_label(item.text.c_str());
          gtk_widget_set_sensitive(mi, item.enabled);
          // Each item's handler keeps a pointer to app, which must outlive the menu.
          connect_signal<on_item>(mi, "activate", ItemRef{&app, item.id});
          gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), mi);
        }
        gtk_widget_show_all(menu.get());

        Owned<GdkPixbuf> picture = icon_spec.icon_png ? decode_png(*icon_spec.icon_png) : Owned<GdkPixbuf>();
        auto icon = Owned<GtkStatusIcon>::take(picture ? gtk_status_icon_new_from_pixbuf(picture.get())
                                                       : gtk_status_icon_new());
        // The tray picture also becomes the default icon of the program's windows.
        if (picture) gtk_window_set_default_icon(picture.get());
        picture.reset();
        if (!icon) return fail("the tray icon could not be created");
        gtk_status_icon_set_title(icon.get(), icon_spec.tooltip.c_str());
        gtk_status_icon_set_tooltip_text(icon.get(), icon_spec.tooltip.c_str());
        // A left click toggles the panel on the button's release; the menu opens
        // on the right click only ("popup-menu").
        g_signal_connect(icon.get(), "button-press-event", G_CALLBACK(on_button), &app);
        g_signal_connect(icon.get(), "button-release-event", G_CALLBACK(on_button), &app);
        g_signal_connect(icon.get(), "popup-menu", G_CALLBACK(on_popup), &app);
        gtk_status_icon_set_visible(icon.get(), TRUE);

        // Stored only after the icon exists, so a failure returns before the App's tray fields
        // change.
        app.tray = std::move(icon);
        app.tray_menu = std::move(menu);
        app.tray_spec = std::move(icon_spec);
        return {};
      },
      fail(kUiGone));
}

void remember_tray_rect(App& app, Rect r) {
  // Posted, not waited for: a move_to_tray queued after this call sees the new rectangle.
  post_to_ui(app, [&app, r] { app.tray_rect = r; });
}

Result<TraySide> move_to_tray(App& app, const std::string& label) {
  return call_on_ui<Result<TraySide>>(
      app,
      [&app, label]() -> Result<TraySide> {
        GtkWindow* w = window_of(app, label);
        if (!w) return fail("no such window");
        std::optional<Rect> tray = app.tray_rect;
        if (!tray) tray = icon_rect(app);
        // A width of 0 is the all-zero Rect that marks an unknown position.
        if (!tray || tray->width == 0) return fail("the tray icon's position is not known");
        int s = ui_scale(app);
        // A window that was never shown has no size of its own yet (GTK answers
        // its default 200 x 200): the size set on its page is the one it gets.
        int lw = -1, lh = -1;
        GtkWidget* page = gtk_bin_get_child(GTK_BIN(w));
        if (page && !gtk_widget_get_mapped(GTK_WIDGET(w))) gtk_widget_get_size_request(page, &lw, &lh);
        // Without a size request on the page (still -1), the window's current size is used.
        if (lw < 0 || lh < 0) gtk_window_get_size(w, &lw, &lh);
        // At scale 2 a 300 x 400 window is placed as 600 x 800 device pixels, and the result is
        // halved back for GTK.
        TrayPlace p = place_at_tray(*tray, std::int64_t(lw) * s, std::int64_t(lh) * s);
        move_window(w, static_cast<int>(p.x / s), static_cast<int>(p.y / s));
        return p.side;
      },
      Result<TraySide>(fail(kUiGone)));
}

}  // namespace pelk::shell

// Closes the range where warnings about deprecated GTK calls, such as those of GtkStatusIcon, are
// silenced.
G_GNUC_END_IGNORE_DEPRECATIONS
