// The job model: one run of a recipe, its status, its own worktree, a
// follow-up step waiting for a yes, the registry that holds them all, and the
// view of a job that the pages receive.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "config/project.hpp"
#include "config/recipe.hpp"
#include "state/capture.hpp"

namespace pelk {

// The values are fixed (0 to 3): other parts store and compare them.
enum class JobStatus { Running = 0, Succeeded = 1, Failed = 2, InTerminal = 3 };

// "running", "succeeded", "failed", "inTerminal".
const char* job_status_text(JobStatus s);
// "cooking", "served", "flopped", "in terminal".
const char* job_status_word(JobStatus s);

// A job's own git worktree.
struct Worktree {
  std::string repo;    // the repository's top-level folder, where merges happen
  std::string path;    // the worktree's folder
  std::string branch;  // "pelk/<slug>-<six hex digits>"
  std::string base;    // the commit HEAD had when the worktree was made
  friend bool operator==(const Worktree&, const Worktree&) = default;
};

struct Job {
  std::string title;    // the recipe's name as written
  std::string agent;    // the agent's name
  Project project;      // a copy of the project the job runs for
  std::string dir;      // working folder: the worktree when there is one
  std::string prompt;   // the expanded run text (PELK_PROMPT)
  AgentSpec agent_spec;  // the command line and mode used
  std::string output;   // everything printed, plus the runner's notes; only grows
  std::optional<std::string> log;  // the log file (background jobs)
  std::string last_step;           // the last non-blank output line, cut to 90
  std::optional<std::string> session_id;
  std::optional<Worktree> worktree;
  std::optional<std::string> base;  // without a worktree: the commit to diff against
  std::vector<Recipe> then;         // follow-up steps still to run, resolved
  AgentTable agents;                // the agent table the job was launched with
  Capture capture;                  // what the hot key had captured
  Uuid id;
  SysTime started;
  std::optional<SysTime> ended;
  std::optional<std::int32_t> exit_code;  // -1: not started, or no code obtained
  std::optional<Uuid> race;
  bool settled = false;  // the worktree has been merged or thrown away
  bool merged = false;   // the worktree has been merged
  JobStatus status = JobStatus::Running;
};

// A follow-up step waiting for the user's yes.
struct PendingStep {
  Recipe recipe;
  std::string question;
  Uuid job_id;  // the job whose success it follows
};

// Every job of this run. One lock guards all three collections; it is the
// innermost lock of the program (prefs, then inner, then this one). Nothing
// slow runs under it.
struct JobRegistry {
  std::mutex lock;
  std::deque<Job> jobs;                        // newest first: insert at the front
  std::map<Uuid, std::uint32_t> running;       // job id -> process id
  std::map<Uuid, PendingStep> pending;         // key (a new UUID) -> step
};

// One job as the pages see it. Copies only, so it outlives the lock.
struct JobView {
  Uuid id;
  std::string title;
  std::string agent;
  std::string project;  // the project's name, not its folder
  JobStatus status = JobStatus::Running;
  std::string word;
  std::string last_step;
  std::optional<std::string> branch;  // none without a worktree
  bool settled = false;
  SysTime started;
  std::optional<SysTime> ended;
};

// A fresh running job with a new id and start time; every other field empty or
// absent. The caller fills in what it owns and inserts it at the front.
Job new_job(const std::string& title, const std::string& agent, const Project& project, std::string dir,
            std::string prompt, AgentSpec agent_spec);

}  // namespace pelk
