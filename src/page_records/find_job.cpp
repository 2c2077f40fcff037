/*
 * Forwards the lookup to the registry's own find and returns its copy.
 */
#include "page_records/find_job.hpp"

#include <mutex>

namespace pelk {

std::optional<Job> find_job(JobRegistry& registry, const Uuid& id) { return registry.find(id); }

}  // namespace pelk
