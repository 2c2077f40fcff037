/*
 * Builds the JSON states that the wheel and menu pages read. Each builder first copies what it
 * needs inside lambdas run under the relevant locks. With the locks let go, it does the work that
 * looks at the file system or PATH, and only then writes the text by hand into a reserved string.
 * write_project is shared by both builders, and its refusal of a path that is not UTF-8 is the
 * only failure either one reports.
 */
#include "page_records/state_records.hpp"

#include <mutex>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"
#include "config/prefs.hpp"
#include "jobs/job_view.hpp"
#include "jobs/tool_path.hpp"
#include "page_records/pick_racers.hpp"

namespace pelk {

namespace {

// A kind outside the four cases falls through to "side quest", as Generic does.
const char* vibe_of(const std::optional<Project>& p) {
  if (!p) return "pick a project";
  switch (p->kind) {
    case ProjectKind::Apple:
      return "swift era";
    case ProjectKind::Node:
      return "js era";
    case ProjectKind::Python:
      return "python era";
    case ProjectKind::Generic:
      return "side quest";
  }
  return "side quest";
}

void put_key(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

void put_string(std::string& out, std::string_view text) { append_json_string(out, text); }

void put_list(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    put_string(out, items[i]);
  }
  out += ']';
}

// The four fixed texts of `askable` and `hotkeys`.
void write_list4_field(std::string& out, const char* key, const char* a, const char* b, const char* c, const char* d) {
  put_key(out, key);
  put_list(out, {a, b, c, d});
}

struct WheelSnapshot {
  std::optional<Project> project;
  bool flicking = false;
  std::optional<std::string> problem;
  std::size_t running = 0;
  AgentTable agents;
  std::optional<std::vector<std::string>> race;
  std::vector<std::string> racers;
};

struct MenuSnapshot {
  std::optional<Project> project;
  std::vector<std::string> recents;
  std::string hotkey;
  std::string_view shell;  // "bash" or "sh"
  bool autostart = false;
  std::string version;
};

}  // namespace

Status write_project(std::string& out, const std::optional<Project>& project) {
  put_key(out, "project");
  if (!project) {
    out += "null";
    return {};
  }
  // Only the path is checked: a path that is not UTF-8 fails the whole answer, while the menu's
  // recents are repaired with to_valid_utf8 instead.
  if (!is_valid_utf8(project->path)) return fail("path contains invalid UTF-8 characters");
  out += "{\"path\":";
  put_string(out, project->path);
  out += ",\"kind\":\"";
  out += project_kind_word(project->kind);
  out += "\",\"name\":";
  put_string(out, project->name);
  out += '}';
  return {};
}

Result<std::string> wheel_state_json(AppState& state, std::optional<Ring> ring) {
  // The registry lock is taken here while inner is held, nested inside it.
  WheelSnapshot snap = with_inner(state, [&](WheelSession& inner) {
    WheelSnapshot s;
    s.project = inner.project;
    s.flicking = inner.summoned_at.has_value();
    s.problem = inner.alert;
    if (state.jobs) {
      state.jobs->with_jobs([&](const JobTable& t) {
        // Each Running job adds one, since the comparison converts to 0 or 1.
        for (const Job& j : t.jobs) s.running += j.status == JobStatus::Running;
      });
    }
    // The racers are picked after `inner` is let go: that looks on PATH.
    s.agents = inner.agent_table;
    s.race = inner.wheel_config.race;
    return s;
  });
  // With no race list and codex not installed, the title below reads "race: claude-opus vs
  // claude-sonnet".
  snap.racers = pick_racers(snap.agents, snap.race);

  std::string out;
  out.reserve(512);
  out += '{';
  if (Status s = write_project(out, snap.project); !s) return fail(s.error());
  out += ",\"vibe\":\"";
  out += vibe_of(snap.project);
  out += "\",\"rings\":[\"project\",\"agents\",\"git\",\"utils\",\"jobs\"],\"ring\":\"";
  // When no ring is asked for, the project ring is reported.
  out += ring_wire_name(ring.value_or(Ring::Project));
  out += "\",\"flicking\":";
  out += snap.flicking ? "true" : "false";
  out += ",\"problem\":";
  if (snap.problem)
    put_string(out, *snap.problem);
  else
    out += "null";
  out += ",\"running\":";
  out += std::to_string(snap.running);
  out += ",\"raceTitle\":";
  std::string title = "race: ";
  for (std::size_t i = 0; i < snap.racers.size(); ++i) {
    if (i) title += " vs ";
    title += snap.racers[i];
  }
  put_string(out, title);
  out += ',';
  write_list4_field(out, "askable", "claude", "codex", "gemini", "ghostty");
  out += '}';
  return out;
}

Result<std::string> menu_state_json(shell::App& app, AppState& state) {
  // prefs is locked first and inner inside it; the version is read while both are held.
  MenuSnapshot snap = with_prefs(state, [&](Prefs& prefs) {
    return with_inner(state, [&](WheelSession& inner) {
      MenuSnapshot s;
      s.project = inner.project;
      s.recents = prefs.recents;
      s.hotkey = prefs.hotkey;
      s.version = shell::app_config(app).version;
      return s;
    });
  });
  // The facts of the file system and PATH are taken with no lock held.
  snap.recents = existing_recents(snap.recents);
  snap.shell = job_shell().name();
  // An autostart query that fails is reported as off, the same as a clear no.
  auto on = shell::autostart_enabled(app);
  snap.autostart = on && *on;

  std::string out;
  out.reserve(512);
  out += '{';
  if (Status s = write_project(out, snap.project); !s) return fail(s.error());
  out += ',';
  put_key(out, "recents");
  out += '[';
  for (std::size_t i = 0; i < snap.recents.size(); ++i) {
    if (i) out += ',';
    // Each recent path is repaired to valid UTF-8 rather than failing the answer, unlike the
    // project path.
    put_string(out, to_valid_utf8(snap.recents[i]));
  }
  out += "],";
  put_key(out, "jobs");
  // Joined from the kept records, whose lock comes before the registry's and
  // is never taken with prefs or inner held.
  if (state.jobs)
    job_records().write(*state.jobs, out);
  else
    out += "[]";
  out += ',';
  put_key(out, "hotkey");
  put_string(out, snap.hotkey);
  out += ',';
  write_list4_field(out, "hotkeys", "Ctrl+Alt+Space", "Ctrl+Shift+Space", "Alt+Space", "Ctrl+Alt+Z");
  out += ",\"shell\":";
  put_string(out, snap.shell);
  out += ",\"version\":";
  put_string(out, snap.version);
  out += ",\"autostart\":";
  out += snap.autostart ? "true" : "false";
  out += '}';
  return out;
}

}  // namespace pelk
