// The wheel's commands: closing it, opening it on a ring (from the panel),
// and the rings it draws (a ring's slices, a job's served ring). Each gets
// its arguments already read and answers JSON text or an error text.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/uuid.hpp"
#include "page_records/ring.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace pelk {

Result<std::string> hide_command(shell::App& app);
// Hides the panel and shows the wheel on the ring (the project ring for
// none), making the most recent existing project current when none is: null.
Result<std::string> open_wheel_command(AppState& state, std::optional<Ring> ring);
Result<std::string> ring_command(AppState& state, Ring kind);
// The job's action ring; [] for an id no job has.
Result<std::string> served_ring_command(AppState& state, const Uuid& id);

}  // namespace pelk
