#include "jobs/job_view.hpp"

namespace pelk {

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

void serialize_job_views(const std::vector<JobView>& views, std::string& out) {
  // Written in one pass: the panel fetches the whole list on every `jobs`.
  out += '[';
  bool first = true;
  for (const JobView& v : views) {
    if (!first) out += ',';
    first = false;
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
  out += ']';
}

}  // namespace pelk
