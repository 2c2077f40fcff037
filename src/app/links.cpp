/*
 * Routes link events and second-start command lines to handle_deep_link, and toggles the tray menu
 * when a second start carries no link.
 */
#include "app/links.hpp"

#include "app/tray.hpp"
#include "base/json.hpp"

namespace pelk {

void handle_deep_link(shell::App& app, const std::string& link) { (void)app, (void)link; }

void on_deep_link_event(shell::App& app, const std::string& payload_json) {
  auto parsed = parse_json(payload_json);
  if (!parsed || !parsed->is_array()) return;
  // Array entries that are not strings are skipped, not fatal.
  for (const auto& v : *parsed)
    if (v.is_string()) handle_deep_link(app, v.get<std::string>());
}

void on_second_instance(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd) {
  (void)cwd;
  // Starting at 1 skips the program's own path.
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (argv[i].size() >= 7 && argv[i].compare(0, 7, "pelk://") == 0) {
      handle_deep_link(app, argv[i]);
      return;
    }
  toggle_tray_menu(app);
}

}  // namespace pelk
