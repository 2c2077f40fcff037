// Drives the X11 desktop operations of the GTK shell from the command line, for
// the desktop tests: each argument is one step, run in order on a thread of its
// own (as the job runner would), with one line of output per step.
//   shell_probe clipboard-read | clipboard-write=TEXT | foreground | cursor |
//               screenshot=X,Y,W,H,PATH | viewer=LABEL,PAGE | wait=MS ...
// The probe serves the program's own pages; its command handler answers
// viewer_text with a fixed text and knows no other command.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "pages/app_config.hpp"
#include "shell/shell.hpp"

using namespace pelk;

namespace {

std::string after(const std::string& arg) { return arg.substr(arg.find('=') + 1); }

void step(shell::App& app, const std::string& arg) {
  if (arg == "clipboard-read") {
    auto start = std::chrono::steady_clock::now();
    auto text = shell::read_clipboard_text(app);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    Json j = Json::object();
    j["text"] = text ? Json(*text) : Json(nullptr);
    j["ms"] = ms;
    std::printf("clipboard %s\n", dump_json(j).c_str());
  } else if (arg.rfind("clipboard-write=", 0) == 0) {
    auto s = shell::write_clipboard_text(app, after(arg));
    std::printf("written %s\n", s ? "ok" : s.error().c_str());
  } else if (arg == "foreground") {
    auto f = shell::foreground_window_info(app);
    Json j = nullptr;
    if (f) {
      j = Json::object();
      j["title"] = f->title;
      j["exe"] = f->exe_path ? Json(*f->exe_path) : Json(nullptr);
      j["rect"] = f->rect ? Json::array({f->rect->x, f->rect->y, f->rect->width, f->rect->height}) : Json(nullptr);
    }
    std::printf("foreground %s\n", dump_json(j).c_str());
  } else if (arg == "cursor") {
    auto p = shell::cursor_screen_position(app);
    auto m = p ? shell::monitor_at(app, *p) : std::nullopt;
    if (p && m)
      std::printf("cursor %.0f,%.0f monitor %ux%u work %d,%d,%u,%u scale %.0f\n", p->x, p->y, m->rect.width,
                  m->rect.height, m->work_area.x, m->work_area.y, m->work_area.width, m->work_area.height, m->scale);
    else
      std::printf("cursor none\n");
  } else if (arg.rfind("screenshot=", 0) == 0) {
    int x = 0, y = 0, w = 0, h = 0;
    char path[1024] = {};
    std::sscanf(after(arg).c_str(), "%d,%d,%d,%d,%1023s", &x, &y, &w, &h, path);
    auto s = shell::take_screenshot(app, x, y, w, h, path);
    std::printf("screenshot %s\n", s ? "ok" : s.error().c_str());
  } else if (arg.rfind("viewer=", 0) == 0) {
    std::string what = after(arg);
    auto comma = what.find(',');
    auto s = shell::create_page_window(app, what.substr(0, comma), what.substr(comma + 1), "pelk · log", 860, 620);
    std::printf("viewer %s\n", s ? "ok" : s.error().c_str());
  } else if (arg.rfind("wait=", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(after(arg))));
  } else {
    std::printf("unknown step %s\n", arg.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  shell::Builder builder;
  builder.invoke_handler = [](shell::App&, const shell::CommandCall& call) -> std::optional<Result<std::string>> {
    if (call.name == "viewer_text") return Result<std::string>(json_quote("probe text </script> \"quoted\""));
    return std::nullopt;
  };
  shell::Config config = build_app_config(embedded_page_table());
  config.windows.clear();
  auto app = shell::build_app(std::move(builder), std::move(config), args);
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 1;
  }
  shell::App& a = **app;
  return shell::run_app_loop(a, [args](shell::App& app, shell::RunEvent& e) {
    if (e.kind != shell::RunEvent::Kind::Ready) return;
    std::thread([&app, args] {
      for (std::size_t i = 1; i < args.size(); ++i) step(app, args[i]);
      shell::exit_app(app, 0);
    }).detach();
  });
}
