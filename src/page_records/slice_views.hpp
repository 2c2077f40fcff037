// Slices as the pages draw them: a recipe with the views of its children, the
// question to confirm, the line under the hub, the state of the job it stands
// for, and the alert flag; and the `direct` event that hands one to the wheel.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "config/recipe.hpp"
#include "jobs/job.hpp"

namespace pelk {

// The most slices one ring shows.
inline constexpr std::size_t kMaxSlices = 8;

struct SliceView {
  Recipe recipe;
  std::vector<SliceView> children;  // at most kMaxSlices
  bool needs_input = false;
  std::optional<std::string> confirm;
  std::string subtitle;
  std::optional<JobStatus> job_status;
  std::optional<std::string> job_word;
  bool alert = false;
};

// One view for each of the first kMaxSlices recipes, in order. A job slice
// (agent `pelk`, run "job:<id>") shows its job as the registry holds it now;
// the registry's lock is taken once per job slice, so callers must not hold it.
std::vector<SliceView> build_slice_views(const std::vector<Recipe>& recipes, JobRegistry& jobs);

// Appends the views as a compact JSON array: recipe, children, needsInput,
// confirm, subtitle, jobStatus, jobWord, alert.
Status write_slice_views_json(const std::vector<SliceView>& views, std::string& out);

// The answer of a command that lists slices (ring, served_ring): the views as
// a compact JSON array.
Result<std::string> respond_slice_views(const std::vector<SliceView>& views);

// The `direct` event: its name and its payload.
Result<std::pair<std::string, std::string>> direct_payload(const std::vector<SliceView>& views);

}  // namespace pelk
