// Races: several agents on one task, each job carrying the race's id.
#pragma once

#include <string>

#include "base/uuid.hpp"
#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

// True when no listed job of the race is still running (an unknown race
// included). Takes the registry lock itself.
bool race_is_over(JobRegistry& registry, const Uuid& race);

// Whether the caller, a racer that has ended, is the one to announce the end
// of its race: true once, for the first caller that finds no racer still
// running nor its end still being recorded (its worktree's commit). Decided
// and claimed under the registry lock, so racers that end together announce
// it exactly once. Takes the lock itself.
bool claim_race_end(JobRegistry& registry, const Uuid& race);

// Brackets the start of a race's racers: until `end_race_start`, no racer
// claims the end. `end_race_start` returns what `claim_race_end` would, for
// racers that all ended while the others were being started.
void begin_race_start(JobRegistry& registry, const Uuid& race);
bool end_race_start(JobRegistry& registry, const Uuid& race);

// The one notice of a race's end, for whoever claimed it.
void announce_race_over(shell::App& app, const std::string& project_name);

}  // namespace pelk
