// Jobs as the pages see them: the view of each job, the JSON of the list and
// the `jobs` event, and the job notices.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "jobs/job.hpp"
#include "jobs/job_events.hpp"
#include "jobs/job_view.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace pelk {
namespace {

using namespace std::chrono;

// Builds a UTC time on one fixed day from hours, minutes, seconds and an optional sub-second part.
// For example, at(3, 4, 5, milliseconds(500)) serializes as "...T03:04:05.500Z" below.
SysTime at(int h, int m, int s, nanoseconds extra = nanoseconds(0)) {
  return SysTime(sys_days(year(2026) / 1 / 2) + hours(h) + minutes(m) + seconds(s) + extra);
}

// The parse result is dereferenced unchecked, so callers pass only text that parses. Braced,
// upper-case and plain forms all come out lower-case and hyphenated in the JSON.
Uuid uuid(const char* text) { return *parse_uuid(text); }

// The id and start time are pinned because new_job draws a fresh id and the current time, and the
// byte-exact JSON checks need fixed values.
Job sample_job() {
  Job job = new_job("Fix the README", "claude", Project{"/src/app", ProjectKind::Node, "app"}, "/src/app", "fix it",
                    AgentSpec{"claude -p \"$PELK_PROMPT\"", AgentMode::Background});
  job.id = uuid("0F8FAD5B-D9CB-469F-A165-70867728950E");
  job.started = at(3, 4, 5);
  return job;
}

// Two jobs are built from identical inputs so the test can show that each call draws its own id.
TEST(JobsModel, NewJobStartsRunningWithEverythingElseEmpty) {
  Project project{"/src/app", ProjectKind::Python, "app"};
  SysTime before = utc_now();
  Job a = new_job("Vibe check", "codex", project, "/w", "p", AgentSpec{"codex exec", AgentMode::Terminal});
  Job b = new_job("Vibe check", "codex", project, "/w", "p", AgentSpec{"codex exec", AgentMode::Terminal});

  EXPECT_EQ(a.title, "Vibe check");
  EXPECT_EQ(a.agent, "codex");
  EXPECT_EQ(a.project, project);
  EXPECT_EQ(a.dir, "/w");
  EXPECT_EQ(a.prompt, "p");
  EXPECT_EQ(a.agent_spec.mode, AgentMode::Terminal);
  EXPECT_EQ(a.status, JobStatus::Running);
  // Output, last step, follow-ups and agents all start empty.
  EXPECT_TRUE(a.output.text().empty() && a.last_step.empty() && a.then.empty() && a.agents.empty());
  EXPECT_EQ(a.capture, Capture{});
  EXPECT_FALSE(a.capture.clipboard.has_value());  // absent, not ""
  EXPECT_FALSE(a.log || a.session_id || a.worktree || a.base || a.exit_code || a.ended || a.race);
  EXPECT_FALSE(a.settled || a.merged);
  // The start time is taken when the job is made, so it is never earlier than a clock reading
  // taken just before.
  EXPECT_GE(a.started, before);
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(hyphenated(a.id)[14], '4');  // version 4
}

TEST(JobsModel, StatusTextsAndWords) {
  struct Row {
    JobStatus status;
    const char* text;
    const char* word;
  } rows[] = {{JobStatus::Running, "running", "cooking"},
              {JobStatus::Succeeded, "succeeded", "served"},
              {JobStatus::Failed, "failed", "flopped"},
              {JobStatus::InTerminal, "inTerminal", "in terminal"}};
  for (const Row& r : rows) {
    // out starts as "x" to show that serialize_job_status appends a quoted string rather than
    // replacing the buffer.
    std::string out = "x";
    serialize_job_status(r.status, out);
    EXPECT_EQ(out, std::string("x\"") + r.text + "\"");
    EXPECT_STREQ(job_status_word(r.status), r.word);
  }
  // This pins the enum's numeric value.
  EXPECT_EQ(static_cast<int>(JobStatus::InTerminal), 3);
}

TEST(JobsView, EmptyRegistryIsAnEmptyArray) {
  JobRegistry registry;
  std::string out;
  serialize_job_views(snapshot_jobs(registry), out);
  // An empty registry still serializes as a JSON array, not as an empty string or null.
  EXPECT_EQ(out, "[]");
}

TEST(JobsView, JsonIsByteExactNewestFirst) {
  JobRegistry registry;
  Job older = sample_job();
  older.status = JobStatus::Succeeded;
  older.last_step = "all \"green\"";
  older.ended = at(3, 4, 6, milliseconds(500));
  older.settled = true;
  older.worktree = Worktree{"/src/app", "/home/u/.pelk/worktrees/app/fix-3f9a0c", "pelk/fix-3f9a0c", "abc"};
  // Each push_front puts the later job ahead, so the JSON lists the newer job first.
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(older); });

  Job newer = sample_job();
  newer.id = uuid("{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
  newer.title = "Ask";
  newer.project.name = "other";
  // The newer start carries 250 µs and prints six fraction digits. The older start is a whole
  // second and prints none, and its end at 500 ms prints three.
  newer.started = at(3, 4, 5, microseconds(250));
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(newer); });

  std::string out;
  serialize_job_views(snapshot_jobs(registry), out);
  // branch comes from the worktree and is null without one. ended is null while the job runs, and
  // the quotes in lastStep are escaped.
  EXPECT_EQ(out,
            "[{\"id\":\"7c9e6679-7425-40de-944b-e07fc1f90ae7\",\"title\":\"Ask\",\"agent\":\"claude\","
            "\"project\":\"other\",\"status\":\"running\",\"word\":\"cooking\",\"lastStep\":\"\","
            "\"branch\":null,\"settled\":false,\"started\":\"2026-01-02T03:04:05.000250Z\",\"ended\":null},"
            "{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"title\":\"Fix the README\",\"agent\":\"claude\","
            "\"project\":\"app\",\"status\":\"succeeded\",\"word\":\"served\",\"lastStep\":\"all \\\"green\\\"\","
            "\"branch\":\"pelk/fix-3f9a0c\",\"settled\":true,\"started\":\"2026-01-02T03:04:05Z\","
            "\"ended\":\"2026-01-02T03:04:06.500Z\"}]");
}

// The fraction uses the fewest of 0, 3, 6 or 9 digits that hold it exactly. For example, 250 µs
// needs 6 digits and 700 ns needs 9.
TEST(JobsView, TimeTextKeepsOnlyTheDigitsItNeeds) {
  struct Row {
    nanoseconds extra;
    const char* text;
  } rows[] = {{nanoseconds(0), "2026-01-02T03:04:05Z"},
              {milliseconds(500), "2026-01-02T03:04:05.500Z"},
              {microseconds(250), "2026-01-02T03:04:05.000250Z"},
              {nanoseconds(700), "2026-01-02T03:04:05.000000700Z"}};
  for (const Row& r : rows) {
    JobView v = view_of(sample_job());
    v.started = at(3, 4, 5, r.extra);
    Json j = job_views_json({v});
    EXPECT_EQ(j[0]["started"], r.text);
  }
}

TEST(JobsView, BadBytesInATextNeverBreakTheJson) {
  JobRegistry registry;
  Job job = sample_job();
  // The text ends with the first byte of a two-byte character and nothing after it.
  job.last_step = "caf\xC3";  // cut inside a character
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
  std::string out;
  serialize_job_views(snapshot_jobs(registry), out);
  // The stray byte comes out replaced rather than copied raw, so the output stays valid JSON text.
  EXPECT_NE(out.find("\"lastStep\":\"caf\xEF\xBF\xBD\""), std::string::npos) << out;
}

// JobRecords keeps written text between calls. Each step checks that its output equals a fresh
// serialization, and that the version it returns moves only when something shown in the list
// changed.
TEST(JobsView, KeptRecordsWriteWhatAFreshWriteWouldAndTellWhenTheListChanged) {
  JobRegistry registry;
  Job a = sample_job(), b = sample_job();
  b.id = uuid("7c9e6679-7425-40de-944b-e07fc1f90ae7");
  b.title = "Other";
  registry.with_jobs([&](JobTable& t) { t.jobs = {a, b}; });
  JobRecords records;
  // last starts at 0 and the first write must show a change, so the first version returned is
  // never 0.
  std::uint64_t last = 0;
  // front turns a change to one job into a change to the table, applied to its first job.
  auto front = [](std::function<void(Job&)> f) { return [f](JobTable& t) { f(t.jobs.front()); }; };
  struct Step {
    const char* what;
    std::function<void(JobTable&)> change;
    // shows is whether the version returned after the step should differ from the one before.
    bool shows;
  } steps[] = {
      {"the first write", [](JobTable&) {}, true},
      {"nothing", [](JobTable&) {}, false},
      {"output alone", front([](Job& j) { j.output.append("more\n"); }), false},
      {"a new last step", front([](Job& j) { j.last_step = "tests pass"; }), true},
      {"the outcome", front([](Job& j) {
         j.status = JobStatus::Failed;
         j.ended = at(3, 5, 0);
       }),
       true},
      {"a worktree", front([](Job& j) {
         j.worktree = Worktree{"/r", "/w", "pelk/fix-3f9a0c", "abc"};
       }),
       true},
      {"its branch", front([](Job& j) { j.worktree->branch = "pelk/fix-000000"; }), true},
      {"settled", front([](Job& j) { j.settled = true; }), true},
      {"the worktree gone", front([](Job& j) { j.worktree.reset(); }), true},
      {"the title, agent and project", front([](Job& j) {
         j.title = "T";
         j.agent = "codex";
         j.project.name = "p";
       }),
       true},
      {"the order", [](JobTable& t) { std::swap(t.jobs[0], t.jobs[1]); }, true},
      {"a job added", [&](JobTable& t) { t.jobs.push_front(new_job("New", "claude", {}, "/", "", {})); }, true},
      {"the same id listed twice",
       [](JobTable& t) {
         // This lists one id twice with different titles, so the records cannot match jobs by id
         // alone. The next step, with no change, still expects a new version.
         t.jobs.push_back(t.jobs.front());
         t.jobs.back().title = "twin";
       },
       true},
      {"twins again", [](JobTable&) {}, true},  // a repeat is written apart every time
      {"jobs cleared", [](JobTable& t) { t.jobs.erase(t.jobs.begin() + 1, t.jobs.end()); }, true},
      {"none left", [](JobTable& t) { t.jobs.clear(); }, true},
      {"still none", [](JobTable&) {}, false},
  };
  for (const Step& step : steps) {
    registry.with_jobs([&](JobTable& t) { step.change(t); });
    std::string fresh, kept = "x";
    serialize_job_views(snapshot_jobs(registry), fresh);
    // write appends the list's JSON after the "x" already in kept and returns the list's version.
    std::uint64_t version = records.write(registry, kept);
    EXPECT_EQ(kept, "x" + fresh) << step.what;
    // Output alone leaves the version unchanged because the view has no output field.
    EXPECT_EQ(version != last, step.shows) << step.what;
    last = version;
  }
}

TEST(JobsEvents, OutputThatChangesNothingShownSendsNothing) {
  auto app = shell::headless::make_app();
  auto state = std::make_shared<AppState>();
  state->app = app.get();
  state->jobs = std::make_shared<JobRegistry>();
  // This registers the state with the app, which emit_jobs_if_changed needs in order to compare
  // against what was last sent.
  shell::manage_state(*app, state);
  JobRegistry& registry = *state->jobs;
  registry.with_jobs([](JobTable& t) { t.jobs.push_front(sample_job()); });
  auto sends = [&] { return shell::headless::log_of(*app, "emit").size(); };

  emit_jobs(*app, registry);
  // emit_jobs always sends, and the check right after it finds the list as it was sent and sends
  // nothing.
  emit_jobs_if_changed(*app, registry);
  EXPECT_EQ(sends(), 1u) << "the list is as it was sent";
  // The last step is part of the view, so the next check has something new to send.
  registry.with_jobs([](JobTable& t) { t.jobs.front().last_step = "step two"; });
  emit_jobs_if_changed(*app, registry);
  ASSERT_EQ(sends(), 2u);
  std::string expected;
  serialize_job_views(snapshot_jobs(registry), expected);
  // Each emit carries the event name "jobs" and the serialized list.
  EXPECT_EQ(shell::headless::log_of(*app, "emit")[1].args, (std::vector<std::string>{"jobs", expected}));
  // emit_jobs sends even when nothing changed since the last send.
  emit_jobs(*app, registry);
  EXPECT_EQ(sends(), 3u) << "an announced change goes out, seen or not";
}

TEST(JobsEvents, EmitSendsEveryViewAndLeavesTheLockFree) {
  auto app = shell::headless::make_app();
  JobRegistry registry;
  emit_jobs(*app, registry);
  registry.with_jobs([](JobTable& t) { t.jobs.push_front(sample_job()); });
  emit_jobs(*app, registry);

  auto emits = shell::headless::log_of(*app, "emit");
  ASSERT_EQ(emits.size(), 2u);
  // An empty registry still sends "[]".
  EXPECT_EQ(emits[0].args, (std::vector<std::string>{"jobs", "[]"}));
  std::string expected;
  serialize_job_views(snapshot_jobs(registry), expected);
  EXPECT_EQ(emits[1].args, (std::vector<std::string>{"jobs", expected}));
  // A second thread takes the table. If emit_jobs had left the lock held, this thread would block
  // and the five-second wait would expire.
  auto other = std::async(std::launch::async,
                          [&] { return registry.with_jobs([](JobTable& t) { return t.jobs.size(); }); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the lock is still held";
  EXPECT_EQ(other.get(), 1u);
}

TEST(JobsEvents, NoticeGoesToTheDesktop) {
  auto app = shell::headless::make_app();
  // The title and body pass through to the desktop notice unchanged and in that order.
  notify_job_event(*app, "fix the readme is cooking", "app · claude · watch it on the jobs ring");
  auto notes = shell::headless::log_of(*app, "notify");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].args,
            (std::vector<std::string>{"fix the readme is cooking", "app · claude · watch it on the jobs ring"}));
}

}  // namespace
}  // namespace pelk
