// Making a project current, now or later: see set_project.hpp.
#include "app/set_project.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/builtin_agents.hpp"
#include "config/paths.hpp"
#include "config/wheel_config_file.hpp"
#include "os/log.hpp"
#include "state/app_state.hpp"

namespace pelk {

namespace {

// What a project's files give: its wheel configuration and alert, and the
// agent table layered from the built-ins, the user's file and the project's.
struct ProjectFiles {
  WheelConfigRead read;
  AgentTable agents;
};

ProjectFiles read_project_files(const Project& project) {
  ProjectFiles f;
  f.read = read_wheel_config(project);
  f.agents = layer_agents(read_user_agents(), f.read.wheel_config.agents);
  return f;
}

// One change to apply: a project with its files, or none to clear `project`.
struct Change {
  std::optional<FoundProject> found;
  ProjectFiles files;
};

std::uint64_t ask_change(AppState& state) {
  return with_inner(state, [](WheelSession& in) { return ++in.changes.asked; });
}

// Applies change `ticket` unless a newer one has been applied; without a
// change the ticket is only given up. Then runs the work that waited for it.
void apply_change(AppState& state, std::uint64_t ticket, std::optional<Change> change) {
  std::vector<std::function<void()>> ready;
  bool recents_changed = with_prefs(state, [&](Prefs& prefs) {
    return with_inner(state, [&](WheelSession& in) {
      ProjectChanges& c = in.changes;
      if (ticket <= c.applied) return false;
      c.applied = ticket;
      auto later = std::stable_partition(c.waiting.begin(), c.waiting.end(),
                                         [&](const auto& w) { return w.first > c.applied; });
      for (auto it = later; it != c.waiting.end(); ++it) ready.push_back(std::move(it->second));
      c.waiting.erase(later, c.waiting.end());
      if (!change) return false;
      if (!change->found) {
        in.project.reset();
        return false;
      }
      push_recent(prefs.recents, change->found->project.path);
      in.agent_table = std::move(change->files.agents);
      in.wheel_config = std::move(change->files.read.wheel_config);
      in.alert = std::move(change->files.read.alert);
      in.project = std::move(change->found->project);
      in.capture = std::move(change->found->capture);
      return true;
    });
  });
  if (recents_changed) save_current_prefs(state);
  for (auto& work : ready) {
    try {
      work();
    } catch (...) {
      os::caught_exception("project", "waiting work");
    }
  }
}

}  // namespace

void push_recent(std::vector<std::string>& recents, const std::string& path) {
  std::erase_if(recents, [&](const std::string& r) { return paths_equal(r, path); });
  recents.insert(recents.begin(), path);
  if (recents.size() > kMaxRecents) recents.resize(kMaxRecents);
}

void set_project(shell::App& app, Project project, Capture capture) {
  auto state = shell::app_state(app);
  if (!state) return;
  std::uint64_t ticket = ask_change(*state);
  ProjectFiles files = read_project_files(project);
  apply_change(*state, ticket, Change{FoundProject{std::move(project), std::move(capture)}, std::move(files)});
}

void set_project_later(AppState& state, std::function<std::optional<FoundProject>()> find, std::function<void()> done) {
  std::uint64_t ticket = ask_change(state);
  auto finish = [done] {
    try {
      if (done) done();
    } catch (...) {
      os::caught_exception("project", "after the change");
    }
  };
  bool posted = state.projects.post([&state, ticket, find = std::move(find), finish] {
    std::optional<Change> change;
    try {
      Change c;
      c.found = find();
      if (c.found) c.files = read_project_files(c.found->project);
      change = std::move(c);
    } catch (...) {
      os::caught_exception("project", "finding and reading it");
    }
    apply_change(state, ticket, std::move(change));
    finish();
  });
  if (posted) return;
  os::log(os::LogLevel::Warning, "project", "the change could not be queued; the current project stays");
  apply_change(state, ticket, std::nullopt);
  finish();
}

void when_project_current(AppState& state, std::function<void()> work) {
  bool now = with_inner(state, [&](WheelSession& in) {
    ProjectChanges& c = in.changes;
    if (c.applied >= c.asked) return true;
    c.waiting.emplace_back(c.asked, std::move(work));
    return false;
  });
  if (now) work();
}

void save_current_prefs(AppState& state) {
  // The values are copied when the save runs, so a save that waited writes
  // the newest; `prefs` is held only for the copy.
  state.prefs_saves.post([&state] {
    Prefs copy = with_prefs(state, [](Prefs& p) { return p; });
    save_prefs(copy);
  });
}

void finish_prefs_saves(AppState& state, std::chrono::milliseconds within) {
  if (!state.prefs_saves.flush(within))
    os::log(os::LogLevel::Warning, "prefs", "still saving the preferences when the program ended");
}

}  // namespace pelk
