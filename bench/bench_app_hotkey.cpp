// A press of the hot key, over the headless shell and a warm disk: the whole
// of its work (capture, project discovery and set_project: .pelk.yml and
// agents.yml read, the preferences saved), beside the part the UI thread does
// (capture and summon; the rest runs on the projects' queue). Figures per press.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/capture_context.hpp"
#include "app/discover.hpp"
#include "app/hotkey.hpp"
#include "app/set_project.hpp"
#include "app/setup.hpp"
#include "app/wheel.hpp"
#include "config/project_root.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace {

using namespace pelk;
namespace fs = std::filesystem;
namespace hl = shell::headless;

// A home with a node project three folders deep that has its own .pelk.yml,
// the user's agents file and eight recent projects; an editor-like terminal
// title that names a file inside the project.
struct Desk {
  fs::path home;
  std::shared_ptr<shell::App> app;
  std::shared_ptr<AppState> state;

  Desk() {
    home = fs::temp_directory_path() / ("pelk-bench-hotkey-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::path project = home / "work" / "shop";
    fs::create_directories(project / "src" / "components");
    std::ofstream(project / "package.json") << "{}";
    std::ofstream(project / "src" / "components" / "cart.tsx") << "";
    fs::create_directories(project / ".git");
    std::ofstream yml(project / ".pelk.yml");
    yml << "wheel:\n";
    for (int i = 0; i < 8; ++i)
      yml << "- name: Slice " << i << "\n  icon: play\n  agent: codex\n  run: npm run task-" << i
          << " && echo {name}\n";
    yml << "agents:\n  reviewer:\n    command: claude -p \"$PELK_PROMPT\"\n    mode: background\n";
    fs::create_directories(home / ".pelk");
    std::ofstream(home / ".pelk" / "agents.yml")
        << "fast:\n  command: codex exec \"$PELK_PROMPT\"\n  mode: background\n";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");

    app = hl::make_app();
    if (!setup_app(*app)) std::abort();
    state = shell::app_state(*app);
    for (int i = 0; i < 8; ++i) {
      fs::create_directories(home / "Projects" / ("p" + std::to_string(i)));
      state->prefs.recents.push_back((home / "Projects" / ("p" + std::to_string(i))).string());
    }
    // The release watcher ends at its first test: Space is up and sleeping
    // takes no time.
    state->release_clock.sleep = [](std::chrono::milliseconds) {};
    hl::set_cursor(*app, shell::Point{800, 500});
    hl::set_monitors(*app, {shell::Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1048}, 1}}, 0);
    hl::set_clipboard(*app, "some copied text");
    shell::ForegroundWindow w;
    w.title = (project / "src" / "components" / "cart.tsx").string() + " - vim";
    w.exe_path = "/usr/bin/xterm";
    w.rect = shell::Rect{100, 100, 800, 600};
    hl::set_foreground(*app, w);
  }
  ~Desk() {
    while (state->release_watchers.load() != 0) usleep(1000);
    // The projects' queue and the saves write under the home: done first.
    state->projects.drain();
    finish_prefs_saves(*state, std::chrono::seconds(30));
    fs::remove_all(home);
  }
};

// capture_context + discover_project + find_project_root + set_project.
void BM_CaptureDiscoverSetProject(benchmark::State& st) {
  Desk d;
  for (auto _ : st) {
    auto recents = with_prefs(*d.state, [](Prefs& p) { return existing_recents(p.recents); });
    Capture c = capture_context(*d.app);
    auto folder = discover_project(c, recents);
    if (!folder) std::abort();
    set_project(*d.app, find_project_root(*folder), std::move(c));
  }
}
BENCHMARK(BM_CaptureDiscoverSetProject)->Unit(benchmark::kMicrosecond);

// The whole press through the registered handler, then the second press that
// dismisses the wheel, each a tap (its release follows, so the release
// watcher ends at once): the calling thread's part (the project is found and
// read on the projects' queue, waited for outside the timing).
void BM_HotkeyPressAndDismiss(benchmark::State& st) {
  Desk d;
  std::uint32_t time = 0;
  for (auto _ : st) {
    hl::fire_hotkey(*d.app, shell::KeyState::Pressed, ++time);
    hl::fire_hotkey(*d.app, shell::KeyState::Released, ++time);
    hl::fire_hotkey(*d.app, shell::KeyState::Pressed, ++time);
    hl::fire_hotkey(*d.app, shell::KeyState::Released, ++time);
    st.PauseTiming();
    d.state->projects.drain();
    hl::clear_log(*d.app);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_HotkeyPressAndDismiss)->Unit(benchmark::kMicrosecond);

// Discovery alone for a title that names nothing (every pass runs, pass A
// walks a long missing path up to the root).
void BM_DiscoverNothing(benchmark::State& st) {
  Desk d;
  Capture c;
  std::string deep = "/nowhere";
  for (int i = 0; i < 40; ++i) deep += "/deeper";
  c.window_title = deep + " - some words | more \u2014 words";
  c.app_name = "xterm";
  std::vector<std::string> recents = d.state->prefs.recents;
  for (auto _ : st) benchmark::DoNotOptimize(discover_project(c, recents));
}
BENCHMARK(BM_DiscoverNothing)->Unit(benchmark::kMicrosecond);

}  // namespace
