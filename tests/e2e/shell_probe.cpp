// Drives the X11 desktop operations of the GTK shell from the command line, for
// the desktop tests: each argument is one step, run in order on a thread of its
// own (as the job runner would), with one line of output per step.
//   shell_probe clipboard-read | clipboard-write=TEXT | foreground | cursor |
//               screenshot=X,Y,W,H,PATH | viewer=LABEL,PAGE | wait=MS |
//               call=LABEL|NAME|ARGS | hotkey-lost-release |
//               hotkey-release-after-key-up ...
// The probe serves the program's own pages; its command handler answers
// viewer_text with a fixed text and knows no other command. With
// PELK_PROBE_APP=1 it is set up as the program is (its windows `wheel` and
// `menu`, setup, the program's command handler), and `call` has the page of
// a window send a command through the bridge: ARGS is the rest of the
// message, "args: {…}" or "bytes: [255, 0]"; the step prints
// "answer LABEL NAME " and the envelope text as the page received it.
// `hotkey-lost-release` grabs Ctrl+Alt+Space, presses it (xdotool), ends the
// keyboard grab the press activated (as a grab taken elsewhere would), lets
// go, tells the shell the key is up, presses again, and prints
// "presses N": 2 when the second press counted.
// `hotkey-release-after-key-up` presses Ctrl+Alt+Space and lets it go while
// the UI thread is held, then tells the shell the key is up before the
// release event, already on its way, is handled (as the release watcher
// does on a busy machine); prints "release seen" once the release's time is
// known, "release unseen" when it never is.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.hpp"
#include "base/json.hpp"
#include "commands/invoke.hpp"
#include "page_policy/app_config.hpp"
#include "shell/gtk/web.hpp"
#include "shell/gtk/x11.hpp"
#include "shell/shell.hpp"

using namespace pelk;

namespace {

std::string after(const std::string& arg) { return arg.substr(arg.find('=') + 1); }

bool as_program() {
  const char* v = std::getenv("PELK_PROBE_APP");
  return v && std::string(v) == "1";
}

// Whether the window's page has finished loading (UI thread).
bool page_loaded(shell::App& app, const std::string& label) {
  return shell::call_on_ui<bool>(
      app,
      [&app, label] {
        WebKitWebView* view = shell::view_of(app, label);
        return view && webkit_web_view_get_uri(view) && !webkit_web_view_is_loading(view);
      },
      false);
}

// The page of a window posts {cmd, args} to the bridge, exactly as its own
// script does, and hands back the reply as JSON text.
std::string call_from_page(shell::App& app, const std::string& label, const std::string& name,
                           const std::string& args_js) {
  for (int i = 0; i < 200 && !page_loaded(app, label); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto done = std::make_shared<std::promise<std::string>>();
  auto answer = done->get_future();
  std::string body =
      "const h = window.webkit.messageHandlers.pelk;\n"
      "const r = await h.postMessage({cmd: " +
      json_quote(name) + ", " + args_js +
      "});\n"
      "return typeof r === 'string' ? r : 'not text: ' + JSON.stringify(r);";
  shell::post_to_ui(app, [&app, label, body, done] {
    WebKitWebView* view = shell::view_of(app, label);
    if (!view) {
      done->set_value("no such window");
      return;
    }
    auto* slot = new std::shared_ptr<std::promise<std::string>>(done);
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* v, GAsyncResult* res, gpointer data) {
          auto* slot = static_cast<std::shared_ptr<std::promise<std::string>>*>(data);
          GError* err = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(v), res, &err);
          std::string text = err ? std::string("script failed: ") + err->message : "no value";
          if (value && jsc_value_is_string(value)) {
            char* t = jsc_value_to_string(value);
            text = t ? t : "";
            g_free(t);
          }
          if (value) g_object_unref(value);
          g_clear_error(&err);
          (*slot)->set_value(text);
          delete slot;
        },
        slot);
  });
  return answer.get();
}

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return done();
}

// Grabs Ctrl+Alt+Space, counting its presses, and holds it down once it
// counted; none (the step's name and the refusal printed) when it cannot.
std::shared_ptr<std::atomic<int>> hotkey_held_down(shell::App& app, const char* step) {
  auto presses = std::make_shared<std::atomic<int>>(0);
  auto combo = shell::parse_shortcut("Ctrl+Alt+Space");
  auto s = shell::register_shortcut(app, *combo, [presses](shell::App&, const shell::HotkeyEvent& e) {
    if (e.state == shell::KeyState::Pressed) presses->fetch_add(1);
  });
  if (!s) {
    std::printf("%s %s\n", step, s.error().c_str());
    return nullptr;
  }
  (void)std::system("xdotool keydown ctrl+alt+space");
  wait_until([&] { return presses->load() == 1; });
  return presses;
}

void hotkey_lost_release(shell::App& app) {
  auto presses = hotkey_held_down(app, "hotkey-lost-release");
  if (!presses) return;
  shell::call_on_ui<bool>(
      app,
      [] {
        Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return true;
      },
      false);
  (void)std::system("xdotool keyup space alt ctrl");
  shell::hotkey_key_up(app);
  shell::call_on_ui<bool>(
      app, [] { return true; }, false);  // after the posted check
  (void)std::system("xdotool key ctrl+alt+space");
  wait_until([&] { return presses->load() == 2; });
  std::printf("presses %d\n", presses->load());
}

void hotkey_release_after_key_up(shell::App& app) {
  if (!hotkey_held_down(app, "hotkey-release-after-key-up")) return;
  shell::call_on_ui<bool>(
      app,
      [&app] {
        // The release reaches the server while this thread is busy; the key
        // state read next brings its event in behind the answer.
        (void)std::system("xdotool keyup space alt ctrl");
        shell::hotkey_key_up(app);
        return true;
      },
      false);
  auto released = [&] {
    auto t = shell::hotkey_times(app);
    return t && t->released;
  };
  for (int i = 0; i < 1000 && !released(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::printf("release %s\n", released() ? "seen" : "unseen");
}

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
  } else if (arg.rfind("call=", 0) == 0) {
    std::string what = after(arg);
    auto bar1 = what.find('|');
    auto bar2 = what.find('|', bar1 + 1);
    std::string label = what.substr(0, bar1), name = what.substr(bar1 + 1, bar2 - bar1 - 1);
    std::printf("answer %s %s %s\n", label.c_str(), name.c_str(),
                call_from_page(app, label, name, what.substr(bar2 + 1)).c_str());
  } else if (arg == "hotkey-lost-release") {
    hotkey_lost_release(app);
  } else if (arg == "hotkey-release-after-key-up") {
    hotkey_release_after_key_up(app);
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
  shell::Config config = build_app_config(embedded_page_table());
  if (as_program()) {
    builder.invoke_handler = invoke_handler;
    builder.setup = [](shell::App& app) { return setup_app(app); };
  } else {
    builder.invoke_handler = [](shell::App&, const shell::CommandCall& call, shell::Reply reply) {
      if (call.name != "viewer_text") return reply.not_found();
      reply.answer(json_quote("probe text </script> \"quoted\""));
    };
    config.windows.clear();
  }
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
