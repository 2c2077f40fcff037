/*
 * Decides which shell commands, window labels and opener URLs the pages may use. kGranted is a
 * constant list sorted by module, then command. A compile-time check proves that it covers every
 * shell command the command table says the pages send. granted() looks a "module.command" name up
 * in it by binary search. check_shell_command combines that lookup with a wildcard match of the
 * calling window's label against kWindowPatterns and with the local-content flag. The same glob
 * matcher, label_matches, also decides which opener URLs are allowed.
 */
#include "page_policy/capability.hpp"

#include <algorithm>

#include "page_policy/command_table.hpp"

namespace pelk::pages {

namespace {

// The default sets of the shell's core modules, the dialog's `open` alone, and
// the default sets of notifications and the opener. Nothing that shows, hides,
// moves, creates or closes a window, exits, or touches start at sign-in, the
// hot key, the link scheme or the updater is granted: the core does all that.
// The app module's `shell_version` asks for the window shell's own version.
constexpr ShellCommand kGranted[] = {
    // app: 8
    {"app", "bundle_type"},
    {"app", "identifier"},
    {"app", "name"},
    {"app", "register_listener"},
    {"app", "remove_listener"},
    {"app", "shell_version"},
    {"app", "supports_multiple_windows"},
    {"app", "version"},
    // dialog: 1
    {"dialog", "open"},
    // event: 4
    {"event", "emit"},
    {"event", "emit_to"},
    {"event", "listen"},
    {"event", "unlisten"},
    // image: 5
    {"image", "from_bytes"},
    {"image", "from_path"},
    {"image", "new"},
    {"image", "rgba"},
    {"image", "size"},
    // menu: 22
    {"menu", "append"},
    {"menu", "create_default"},
    {"menu", "get"},
    {"menu", "insert"},
    {"menu", "is_checked"},
    {"menu", "is_enabled"},
    {"menu", "items"},
    {"menu", "new"},
    {"menu", "popup"},
    {"menu", "prepend"},
    {"menu", "remove"},
    {"menu", "remove_at"},
    {"menu", "set_accelerator"},
    {"menu", "set_as_app_menu"},
    {"menu", "set_as_help_menu_for_nsapp"},
    {"menu", "set_as_window_menu"},
    {"menu", "set_as_windows_menu_for_nsapp"},
    {"menu", "set_checked"},
    {"menu", "set_enabled"},
    {"menu", "set_icon"},
    {"menu", "set_text"},
    {"menu", "text"},
    // notification: 17
    {"notification", "batch"},
    {"notification", "cancel"},
    {"notification", "check_permissions"},
    {"notification", "create_channel"},
    {"notification", "delete_channel"},
    {"notification", "get_active"},
    {"notification", "get_pending"},
    {"notification", "is_permission_granted"},
    {"notification", "list_channels"},
    {"notification", "notify"},
    {"notification", "permission_state"},
    {"notification", "register_action_types"},
    {"notification", "register_listener"},
    {"notification", "remove_active"},
    {"notification", "remove_listener"},
    {"notification", "request_permission"},
    {"notification", "show"},
    // opener: 2
    {"opener", "open_url"},
    {"opener", "reveal_item_in_dir"},
    // path: 8
    {"path", "basename"},
    {"path", "dirname"},
    {"path", "extname"},
    {"path", "is_absolute"},
    {"path", "join"},
    {"path", "normalize"},
    {"path", "resolve"},
    {"path", "resolve_directory"},
    // resources: 1
    {"resources", "close"},
    // tray: 12
    {"tray", "get_by_id"},
    {"tray", "new"},
    {"tray", "remove_by_id"},
    {"tray", "set_icon"},
    {"tray", "set_icon_as_template"},
    {"tray", "set_icon_with_as_template"},
    {"tray", "set_menu"},
    {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"},
    {"tray", "set_title"},
    {"tray", "set_tooltip"},
    {"tray", "set_visible"},
    // webview: 4
    {"webview", "get_all_webviews"},
    {"webview", "internal_toggle_devtools"},
    {"webview", "webview_position"},
    {"webview", "webview_size"},
    // window: 28
    {"window", "activity_name"},
    {"window", "available_monitors"},
    {"window", "current_monitor"},
    {"window", "cursor_position"},
    {"window", "get_all_windows"},
    {"window", "inner_position"},
    {"window", "inner_size"},
    {"window", "internal_toggle_maximize"},
    {"window", "is_always_on_top"},
    {"window", "is_closable"},
    {"window", "is_decorated"},
    {"window", "is_enabled"},
    {"window", "is_focused"},
    {"window", "is_fullscreen"},
    {"window", "is_maximizable"},
    {"window", "is_maximized"},
    {"window", "is_minimizable"},
    {"window", "is_minimized"},
    {"window", "is_resizable"},
    {"window", "is_visible"},
    {"window", "monitor_from_point"},
    {"window", "outer_position"},
    {"window", "outer_size"},
    {"window", "primary_monitor"},
    {"window", "scale_factor"},
    {"window", "scene_identifier"},
    {"window", "theme"},
    {"window", "title"},
};

// Every shell command the pages send is granted (pages/command_table.hpp).
constexpr bool grants_what_the_pages_send() {
  // The nested scan runs only at compile time. Any page command missing from kGranted makes the
  // static_assert below fail, so the build stops rather than a page being refused at run time.
  for (const PageShellCommand& used : kPageShellCommands) {
    bool found = false;
    for (const ShellCommand& g : kGranted) found = found || (g.module == used.module && g.command == used.command);
    if (!found) return false;
  }
  return true;
}
static_assert(grants_what_the_pages_send(), "a page sends a shell command the capability does not grant");

// The name is split at its first dot. "event.listen" gives module "event" and command "listen",
// while "a.b.c" gives module "a" and command "b.c". A name with no dot is never granted.
bool granted(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  ShellCommand key{name.substr(0, dot), name.substr(dot + 1)};
  // This ordering must match the order kGranted is written in, module first and then command, by
  // byte value. binary_search over an array in any other order can miss an entry that is present,
  // and the static_assert above would not catch that.
  auto less = [](const ShellCommand& a, const ShellCommand& b) {
    return a.module != b.module ? a.module < b.module : a.command < b.command;
  };
  return std::binary_search(std::begin(kGranted), std::end(kGranted), key, less);
}

}  // namespace

// The span points at the static array, so it stays valid for the life of the program.
std::span<const ShellCommand> granted_shell_commands() { return kGranted; }

// Worked example: "viewer-*" against "viewer-ab". The seven literals match, then the `*` records
// star=7 and resume=7. At 'a' the pattern is used up, so the star absorbs it (resume=8, l=8), and
// the same happens for 'b'. The label ends with p at the pattern's end, so the result is true.
// "menu" against "menus" fails because no star exists to absorb the 's'. An empty label matches
// "*" but not "menu".
bool label_matches(std::string_view pattern, std::string_view label) {
  // Greedy match with backtracking to the last `*`.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // On a mismatch after a star, the star takes one more label character and matching restarts
      // just after the star. Only the last star is ever revisited.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the pattern's end match the empty string. Any other leftover pattern character
  // means the label ran out too early.
  return p == pattern.size();
}

// The only test is whether the name contains a dot. Every dotted name is treated as a shell
// command, whether or not it is granted, and check_shell_command then refuses any name that
// kGranted lacks.
bool is_shell_command(std::string_view name) { return name.find('.') != std::string_view::npos; }

Status check_shell_command(std::string_view window_label, std::string_view name, bool local_content) {
  bool window_ok = std::any_of(kWindowPatterns.begin(), kWindowPatterns.end(),
                               [&](std::string_view p) { return label_matches(p, window_label); });
  // All three conditions must hold. A wrong window, non-local content and an ungranted name all
  // produce the same error text, so the caller cannot tell which one failed.
  if (local_content && window_ok && granted(name)) return {};
  return fail("Command " + std::string(name) + " not allowed by ACL");
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool opener_url_allowed(std::string_view url) {
  static constexpr std::string_view allow[] = {"mailto:*", "tel:*", "http://*", "https://*"};
  return std::any_of(std::begin(allow), std::end(allow), [&](std::string_view p) { return label_matches(p, url); });
}

}  // namespace pelk::pages
