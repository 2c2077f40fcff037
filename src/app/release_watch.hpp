// The release watcher: after a summon by the held hot key, waits until Space
// is let go (or 30 s have passed) and tells the wheel page how long it was held.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "shell/shell.hpp"

namespace pelk {

inline constexpr std::chrono::milliseconds kReleaseFirstWait{30};
inline constexpr std::chrono::milliseconds kReleasePoll{12};
inline constexpr std::chrono::seconds kReleaseLongestWatch{30};
// How long a watcher that saw the key up waits for the key's release event
// (it goes through the UI thread) before it measures by its own clock.
inline constexpr std::chrono::milliseconds kReleaseEventWait{1000};

// The watcher's body; runs on a thread of its own, with the state's
// ReleaseClock. Sends `release` {"held": seconds} only when the summon's
// `summoned_at` was still there to take and the wheel window exists.
// `press` is the desktop's time of the hot-key press that summoned, when one
// did: the hold is then the time from it to its release on the desktop's
// clock, however late this thread looks. Without it, or when the release's
// time never comes, the hold runs from `summoned_at` to when the thread saw
// the key up.
void watch_wheel_release(shell::App& app, std::optional<std::uint32_t> press);

// Starts watch_wheel_release on a detached thread, with the hot key's press
// when it is down now (the summon came from it). A thread that cannot be
// created ends the program.
void start_release_watcher(shell::App& app) noexcept;

}  // namespace pelk
