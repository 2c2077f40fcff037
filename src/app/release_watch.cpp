#include "app/release_watch.hpp"

#include <thread>

#include "base/json.hpp"
#include "state/app_state.hpp"

namespace pelk {

namespace {

os::Instant clock_now(const ReleaseClock& c) { return c.now ? c.now() : os::monotonic_now(); }

void clock_sleep(const ReleaseClock& c, std::chrono::milliseconds d) {
  if (c.sleep)
    c.sleep(d);
  else
    std::this_thread::sleep_for(d);
}

}  // namespace

void watch_wheel_release(shell::App& app) {
  auto state = shell::app_state(app);
  if (!state) return;
  const ReleaseClock& clock = state->release_clock;

  os::Instant start = clock_now(clock);
  clock_sleep(clock, kReleaseFirstWait);
  for (;;) {
    if (!shell::is_key_down(app, "Space")) {
      // The key is up: its release may never have reached the grab.
      shell::hotkey_key_up(app);
      break;
    }
    os::Instant now = clock_now(clock);
    // A clock that went backwards counts as still inside the watch.
    if (now > start && now - start >= kReleaseLongestWatch) break;
    clock_sleep(clock, kReleasePoll);
  }

  auto summoned = with_inner(*state, [](AppInner& in) {
    auto taken = in.summoned_at;
    in.summoned_at.reset();
    return taken;
  });
  if (!summoned) return;
  os::Instant now = clock_now(clock);
  double held = now > *summoned ? std::chrono::duration<double>(now - *summoned).count() : 0.0;
  if (!shell::find_window(app, "wheel")) return;
  Json payload = Json::object();
  payload["held"] = held;
  shell::emit_event(app, "release", dump_json(payload));
}

void start_release_watcher(shell::App& app) noexcept {
  auto state = shell::app_state(app);
  if (!state) return;
  state->release_watchers.fetch_add(1);
  // The thread keeps the state alive; the shell's application outlives every
  // watcher in the program (the process ends with _exit), and tests wait for
  // release_watchers to reach zero before they let an app go.
  std::thread([&app, state] {
    watch_wheel_release(app);
    state->release_watchers.fetch_sub(1);
  }).detach();  // std::system_error here reaches std::terminate (noexcept)
}

}  // namespace pelk
