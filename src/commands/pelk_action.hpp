// The program's own slice actions: a run text "verb:argument" from a slice
// whose agent is `pelk`, carried out on a job (by id) or on the current
// project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "jobs/job.hpp"
#include "page_records/action_result.hpp"
#include "state/app_state.hpp"

namespace pelk {

// The answer when `job` names no listed job.
inline constexpr const char* kThatJobsGone = "that job's gone";

// Carries out one run text. The verb is the text before the first colon,
// compared bytewise; the argument, when it reads as a UUID in any of its four
// forms, names a job (a pending step for `step`). `job` answers push with the
// job's action ring, or fails with kThatJobsGone; a `diff` with nothing to show and an unknown verb answer
// Stay; every other verb dismisses the wheel after its work (done or not) and
// answers Close: the wheel of `summon`, the one on show when the command came,
// never one summoned while the verb ran. The current project is copied once,
// at the start.
Result<ActionResult> pelk_action(AppState& state, const std::string& run, std::uint64_t summon);

// Whether the run text's verb runs git, starts a process or touches files
// (so the command runs it on the worker): every verb but job, diff, log,
// copy-path, stop and the unknown ones. `stop` only signals: it answers at
// once, whatever the worker is doing.
bool pelk_action_works(const std::string& run);

// The command line that continues a job's agent session in a terminal; the
// session id quoted as one bash word.
std::string resume_command(const std::optional<std::string>& session_id);

}  // namespace pelk
