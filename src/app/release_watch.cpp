#include "app/release_watch.hpp"

#include <cstdint>
#include <optional>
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

// The hold by the desktop's clock: from the press to its release, once the
// release event has come in. Waits for it a while, as it goes through the UI
// thread; none when another press came first or the release never arrives.
std::optional<double> hold_by_key_times(shell::App& app, const ReleaseClock& clock, std::uint32_t press) {
  os::Instant start = clock_now(clock);
  for (;;) {
    auto t = shell::hotkey_times(app);
    if (!t || t->pressed != press) return std::nullopt;
    if (t->released) {
      // The clock wraps: the difference is taken modulo 2^32.
      auto ms = static_cast<std::int32_t>(*t->released - press);
      return ms > 0 ? ms / 1000.0 : 0.0;
    }
    os::Instant now = clock_now(clock);
    if (now < start || now - start >= kReleaseEventWait) return std::nullopt;
    clock_sleep(clock, kReleasePoll);
  }
}

}  // namespace

void watch_wheel_release(shell::App& app, std::optional<std::uint32_t> press) {
  auto state = shell::app_state(app);
  if (!state) return;
  const ReleaseClock& clock = state->release_clock;

  os::Instant start = clock_now(clock);
  clock_sleep(clock, kReleaseFirstWait);
  std::optional<double> by_keys;
  std::optional<os::Instant> seen_up;
  for (;;) {
    if (!shell::is_key_down(app, "Space")) {
      seen_up = clock_now(clock);
      // The key is up: its release may never have reached the grab.
      shell::hotkey_key_up(app);
      if (press) by_keys = hold_by_key_times(app, clock, *press);
      break;
    }
    os::Instant now = clock_now(clock);
    // A clock that went backwards counts as still inside the watch.
    if (now > start && now - start >= kReleaseLongestWatch) break;
    clock_sleep(clock, kReleasePoll);
  }

  auto summoned = with_inner(*state, [](WheelSession& in) {
    auto taken = in.summoned_at;
    in.summoned_at.reset();
    return taken;
  });
  if (!summoned) return;
  // Without the key's own times: until this thread saw the key up.
  os::Instant now = seen_up ? *seen_up : clock_now(clock);
  double held = now > *summoned ? std::chrono::duration<double>(now - *summoned).count() : 0.0;
  if (by_keys) held = *by_keys;
  if (!shell::find_window(app, "wheel")) return;
  Json payload = Json::object();
  payload["held"] = held;
  shell::emit_event(app, "release", dump_json(payload));
}

void start_release_watcher(shell::App& app) noexcept {
  auto state = shell::app_state(app);
  if (!state) return;
  // Taken now, on the hot key's own call: a late thread could see a later press.
  std::optional<std::uint32_t> press;
  if (auto t = shell::hotkey_times(app); t && !t->released) press = t->pressed;
  state->release_watchers.fetch_add(1);
  // The thread keeps the state alive; the shell's application outlives every
  // watcher in the program (the process ends with _exit), and tests wait for
  // release_watchers to reach zero before they let an app go.
  std::thread([&app, state, press] {
    watch_wheel_release(app, press);
    state->release_watchers.fetch_sub(1);
  }).detach();  // std::system_error here reaches std::terminate (noexcept)
}

}  // namespace pelk
