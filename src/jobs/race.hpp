// Races: several agents on one task, each job carrying the race's id.
#pragma once

#include "base/uuid.hpp"
#include "jobs/job.hpp"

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

}  // namespace pelk
