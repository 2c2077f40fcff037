// The release watcher: after a summon by the held hot key, waits until Space
// is let go (or 30 s have passed) and tells the wheel page how long it was held.
#pragma once

#include <chrono>

#include "shell/shell.hpp"

namespace pelk {

inline constexpr std::chrono::milliseconds kReleaseFirstWait{30};
inline constexpr std::chrono::milliseconds kReleasePoll{12};
inline constexpr std::chrono::seconds kReleaseLongestWatch{30};

// The watcher's body; runs on a thread of its own, with the state's
// ReleaseClock. Sends `release` {"held": seconds} only when the summon's
// `summoned_at` was still there to take and the wheel window exists.
void watch_wheel_release(shell::App& app);

// Starts watch_wheel_release on a detached thread. A thread that cannot be
// created ends the program.
void start_release_watcher(shell::App& app) noexcept;

}  // namespace pelk
