#include "jobs/job.hpp"

#include <utility>

#include "os/os.hpp"

namespace pelk {

const char* job_status_text(JobStatus s) {
  switch (s) {
    case JobStatus::Running: return "running";
    case JobStatus::Succeeded: return "succeeded";
    case JobStatus::Failed: return "failed";
    case JobStatus::InTerminal: return "inTerminal";
  }
  return "failed";
}

const char* job_status_word(JobStatus s) {
  switch (s) {
    case JobStatus::Running: return "cooking";
    case JobStatus::Succeeded: return "served";
    case JobStatus::Failed: return "flopped";
    case JobStatus::InTerminal: return "in terminal";
  }
  return "flopped";
}

Job new_job(const std::string& title, const std::string& agent, const Project& project, std::string dir,
            std::string prompt, AgentSpec agent_spec) {
  Job job;
  job.title = title;
  job.agent = agent;
  job.project = project;
  job.dir = std::move(dir);
  job.prompt = std::move(prompt);
  job.agent_spec = std::move(agent_spec);
  job.id = os::new_uuid();
  job.started = utc_now();
  job.status = JobStatus::Running;
  return job;
}

}  // namespace pelk
