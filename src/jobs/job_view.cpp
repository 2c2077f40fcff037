// The views of jobs, their JSON, and the records kept between writes.
#include "jobs/job_view.hpp"

#include <cstring>

namespace pelk {

namespace {

// Whether the job still shows as `v` (the id is the record's key).
bool shows_as(const Job& job, const JobView& v) {
  // The id is the record's key, and `word` is derived from `status`, so neither is compared. A
  // worktree job matches only a view with the same branch; a job without one matches only a view
  // with no branch.
  return job.status == v.status && job.settled == v.settled && job.started == v.started && job.ended == v.ended &&
         job.last_step == v.last_step && job.title == v.title && job.agent == v.agent &&
         job.project.name == v.project && (job.worktree ? v.branch && *v.branch == job.worktree->branch : !v.branch);
}

}  // namespace

JobView view_of(const Job& job) {
  JobView v;
  v.id = job.id;
  v.title = job.title;
  v.agent = job.agent;
  v.project = job.project.name;
  v.status = job.status;
  v.word = job_status_word(job.status);
  v.last_step = job.last_step;
  if (job.worktree) v.branch = job.worktree->branch;
  v.settled = job.settled;
  v.started = job.started;
  v.ended = job.ended;
  return v;
}

// The registry lock is held only while the views are copied; the vector is sized once from the job
// count.
std::vector<JobView> snapshot_jobs(JobRegistry& registry) {
  return registry.with_jobs([](const JobTable& t) {
    std::vector<JobView> views;
    views.reserve(t.jobs.size());
    for (const Job& job : t.jobs) views.push_back(view_of(job));
    return views;
  });
}

void serialize_job_status(JobStatus status, std::string& out) {
  out += '"';
  out += job_status_text(status);
  out += '"';
}

// Uses the same keys as serialize_job_view, with branch and ended written as null rather than left
// out.
Json job_views_json(const std::vector<JobView>& views) {
  Json list = Json::array();
  for (const JobView& v : views) {
    Json o = Json::object();
    o["id"] = hyphenated(v.id);
    o["title"] = v.title;
    o["agent"] = v.agent;
    o["project"] = v.project;
    o["status"] = job_status_text(v.status);
    o["word"] = v.word;
    o["lastStep"] = v.last_step;
    if (v.branch)
      o["branch"] = *v.branch;
    else
      o["branch"] = nullptr;
    o["settled"] = v.settled;
    o["started"] = rfc3339(v.started);
    if (v.ended)
      o["ended"] = rfc3339(*v.ended);
    else
      o["ended"] = nullptr;
    list.push_back(std::move(o));
  }
  return list;
}

void serialize_job_view(const JobView& v, std::string& out) {
  out += "{\"id\":\"";
  out += hyphenated(v.id);
  out += "\",\"title\":";
  append_json_string(out, v.title);
  out += ",\"agent\":";
  append_json_string(out, v.agent);
  out += ",\"project\":";
  append_json_string(out, v.project);
  out += ",\"status\":";
  serialize_job_status(v.status, out);
  out += ",\"word\":";
  append_json_string(out, v.word);
  out += ",\"lastStep\":";
  append_json_string(out, v.last_step);
  out += ",\"branch\":";
  if (v.branch)
    append_json_string(out, *v.branch);
  else
    out += "null";
  out += ",\"settled\":";
  out += v.settled ? "true" : "false";
  out += ",\"started\":\"";
  out += rfc3339(v.started);
  out += "\",\"ended\":";
  if (v.ended) {
    out += '"';
    out += rfc3339(*v.ended);
    out += '"';
  } else {
    out += "null";
  }
  out += '}';
}

void serialize_job_views(const std::vector<JobView>& views, std::string& out) {
  out += '[';
  bool first = true;
  for (const JobView& v : views) {
    if (!first) out += ',';
    first = false;
    serialize_job_view(v, out);
  }
  out += ']';
}

// memcpy reads the first sizeof(size_t) bytes without caring about alignment.
std::size_t JobRecords::Uuid16::operator()(const Uuid& u) const noexcept {
  // Version 4 ids: the first eight bytes are random.
  std::size_t h;
  std::memcpy(&h, u.bytes.data(), sizeof h);
  return h;
}

// Each call bumps pass_ and stamps every listed record with it. A record already stamped in this
// pass is a second job with the same id.
std::uint64_t JobRecords::write(JobRegistry& registry, std::string& out) {
  std::lock_guard g(lock_);
  ++pass_;
  repeats_.clear();
  std::vector<const Record*> order;
  std::vector<std::pair<Record*, JobView>> changed;
  registry.with_jobs([&](const JobTable& t) {
    order.reserve(t.jobs.size());
    for (const Job& job : t.jobs) {
      auto [it, fresh] = records_.try_emplace(job.id);
      Record* r = &it->second;
      bool repeat = r->pass == pass_;
      // A deque keeps earlier elements in place when it grows, so pointers already held in `order`
      // stay valid.
      if (repeat) r = &repeats_.emplace_back();  // listed twice: written apart
      r->pass = pass_;
      // Only views are copied under the registry lock; the JSON is built after it is released.
      if (fresh || repeat || !shows_as(job, r->view)) changed.emplace_back(r, view_of(job));
      order.push_back(r);
    }
  });
  for (auto& [r, view] : changed) {
    r->view = std::move(view);
    r->json.clear();
    serialize_job_view(r->view, r->json);
  }
  // The version also moves when the same records are listed in another order, or when one is
  // dropped.
  if (!changed.empty() || order != order_) ++version_;
  // Records not stamped with this pass are no longer listed. Erasing them leaves pointers to the
  // remaining map entries valid.
  if (records_.size() > order.size()) std::erase_if(records_, [&](const auto& kv) { return kv.second.pass != pass_; });

  // 2 for the brackets plus one per record, which covers the commas with one to spare.
  std::size_t size = 2 + order.size();
  for (const Record* r : order) size += r->json.size();
  out.reserve(out.size() + size + 1024);  // and room for a record around it
  out += '[';
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i) out += ',';
    out += order[i]->json;
  }
  out += ']';
  order_ = std::move(order);
  return version_;
}

JobRecords& job_records() {
  // Never destroyed, so no destructor runs when the program exits.
  static JobRecords* records = new JobRecords;  // outlives every thread that writes
  return *records;
}

}  // namespace pelk
