// Races: several agents on one task, each job carrying the race's id.
#pragma once

#include "base/uuid.hpp"
#include "jobs/job.hpp"

namespace pelk {

// True when no listed job of the race is still running (an unknown race
// included). Takes the registry lock itself.
bool race_is_over(JobRegistry& registry, const Uuid& race);

}  // namespace pelk
