// Looking a job up by id for a command: a copy taken under the registry lock,
// so the caller works on it with the lock released.
#pragma once

#include <optional>

#include "base/uuid.hpp"
#include "jobs/job.hpp"

namespace pelk {

// A copy of the listed job with this id, or none. Takes the registry lock
// itself: callers must not hold it.
std::optional<Job> find_job(JobRegistry& registry, const Uuid& id);

}  // namespace pelk
