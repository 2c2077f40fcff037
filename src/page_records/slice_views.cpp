/*
 * Turns recipes into the views the pages draw and writes them as JSON. build_slice_views walks at
 * most eight recipes and recurses into their children. For a slice whose run names a job, it
 * copies that job's status, agent and last step under the registry lock. The subtitle, input need,
 * confirm question and alert flag come from the recipe and that copy, and view_json writes each
 * view with its nested children for the answer and event helpers.
 */
#include "page_records/slice_views.hpp"

#include <fmt/format.h>

#include <mutex>

#include "base/uuid.hpp"
#include "config/recipe_json.hpp"
#include "jobs/confirm.hpp"
#include "jobs/job_view.hpp"

namespace pelk {

namespace {

// What a slice shows of its job; copied under the registry lock.
struct LiveJob {
  JobStatus status;
  std::string agent;
  std::string last_step;
};

bool starts_with(const std::optional<std::string>& s, std::string_view prefix) {
  // An absent run never matches; a run shorter than the prefix just compares unequal.
  return s && s->compare(0, prefix.size(), prefix) == 0;
}

std::optional<LiveJob> live_job(const Recipe& r, JobRegistry& jobs) {
  if (r.agent != "pelk" || !starts_with(r.run, "job:")) return std::nullopt;
  // The id begins after the four bytes of "job:"; text that does not parse as an id gives no live
  // job, and the slice is drawn as a plain recipe.
  auto id = parse_uuid(std::string_view(*r.run).substr(4));
  if (!id) return std::nullopt;
  return jobs.with_job(*id, [](const Job& j) { return LiveJob{j.status, j.agent, j.last_step}; });
}

std::string subtitle_of(const Recipe& r, const std::optional<LiveJob>& job) {
  // The checks run in order: a slice with children always reads "more →", even if it also names a
  // job; then comes a running job's last step, then the job's agent and status word.
  if (r.children && !r.children->empty()) return "more \u2192";
  if (job) {
    if (job->status == JobStatus::Running && !job->last_step.empty()) return job->last_step;
    return fmt::format("{} \u00b7 {}", job->agent, job_status_word(job->status));
  }
  // A recipe with no agent counts as claude, so its subtitle reads "via claude".
  std::string agent = r.agent.value_or("claude");
  if (agent == "local") return "shell";
  if (agent == "pelk") return starts_with(r.run, "step:") ? "needs a yes" : "instant";
  if (agent == "race") return "agents race";
  if (r.worktree == true) return fmt::format("via {} \u00b7 own worktree", agent);
  return fmt::format("via {}", agent);
}

Json view_json(const SliceView& v) {
  Json j = Json::object();
  j["recipe"] = recipe_json(v.recipe);
  Json children = Json::array();
  for (const auto& c : v.children) children.push_back(view_json(c));
  j["children"] = std::move(children);
  j["needsInput"] = v.needs_input;
  j["confirm"] = v.confirm ? Json(*v.confirm) : Json(nullptr);
  j["subtitle"] = v.subtitle;
  j["jobStatus"] = v.job_status ? Json(job_status_text(*v.job_status)) : Json(nullptr);
  j["jobWord"] = v.job_word ? Json(*v.job_word) : Json(nullptr);
  j["alert"] = v.alert;
  return j;
}

}  // namespace

std::vector<SliceView> build_slice_views(const std::vector<Recipe>& recipes, JobRegistry& jobs) {
  std::vector<SliceView> views;
  for (std::size_t i = 0; i < recipes.size() && i < kMaxSlices; ++i) {
    const Recipe& r = recipes[i];
    auto job = live_job(r, jobs);
    SliceView v;
    if (r.children) v.children = build_slice_views(*r.children, jobs);
    v.subtitle = subtitle_of(r, job);
    // A run such as "git switch -c {ask}" needs input even when the recipe has no ask question.
    v.needs_input = r.ask.has_value() || (r.run && r.run->find("{ask}") != std::string::npos);
    v.confirm = confirm_prompt(r);
    if (job) {
      v.job_status = job->status;
      v.job_word = job_status_word(job->status);
    }
    // Any run that begins with "step:" is flagged as an alert, whatever its agent.
    v.alert = starts_with(r.run, "step:");
    v.recipe = r;
    views.push_back(std::move(v));
  }
  return views;
}

Status write_slice_views_json(const std::vector<SliceView>& views, std::string& out) {
  Json list = Json::array();
  for (const auto& v : views) list.push_back(view_json(v));
  out += dump_json(list);  // text that is not UTF-8 is replaced, so this cannot fail
  return {};
}

Result<std::string> respond_slice_views(const std::vector<SliceView>& views) {
  std::string out;
  out.reserve(128);
  PELK_TRY(write_slice_views_json(views, out));
  return out;
}

Result<std::pair<std::string, std::string>> direct_payload(const std::vector<SliceView>& views) {
  std::string payload;
  payload.reserve(128);
  PELK_TRY(write_slice_views_json(views, payload));
  return std::pair<std::string, std::string>("direct", std::move(payload));
}

}  // namespace pelk
