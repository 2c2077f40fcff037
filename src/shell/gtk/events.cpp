// Events to the pages and in-process listeners.
#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

void emit_event(App& app, const std::string& name, const std::string& payload_json) {
  post_to_ui(app, [&app, name, payload_json] {
    // Pages receive events once they are served into the windows.
    (void)app, (void)name, (void)payload_json;
  });
}

void emit_to_window(App& app, const std::string& label, const std::string& name, const std::string& payload_json) {
  post_to_ui(app, [&app, label, name, payload_json] { (void)app, (void)label, (void)name, (void)payload_json; });
}

void listen_event(App& app, const std::string& name, std::function<void(const std::string&)> handler) {
  post_to_ui(app, [&app, name, handler] { app.listeners.emplace(name, handler); });
}

}  // namespace pelk::shell
