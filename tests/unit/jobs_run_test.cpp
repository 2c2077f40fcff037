// Background jobs end to end with the fake agent: launch, process, output,
// log, completion, follow-up steps, races, stop and quit.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "base/text.hpp"
#include "fixtures/jobs/harness.hpp"
#include "jobs/completion.hpp"
#include "jobs/follow_up.hpp"
#include "jobs/git.hpp"
#include "jobs/job_log.hpp"
#include "jobs/kill_jobs.hpp"
#include "jobs/launch.hpp"
#include "jobs/output_capture.hpp"
#include "jobs/race.hpp"
#include "jobs/start_job.hpp"
#include "os/os.hpp"
#include "support/stray.hpp"

namespace pelk {
namespace {

using testing_jobs::JobsBed;
using testing_jobs::notice;
using testing_jobs::wait_until;
namespace headless = shell::headless;

// Returns false when tail is longer than s, so a short output can never match a longer expected
// tail.
bool ends_with(const std::string& s, const std::string& tail) { return s.size() >= tail.size() && s.ends_with(tail); }

// Fixture for background-job tests: it launches recipes into the bed's project and reads back the
// app's "emit" log and the project's log folder.
class JobsRun : public JobsBed {
 protected:
  // Launches into the bed's own project with a default Capture; the tests below expect an empty
  // result when the launch is refused and an id when a job was started.
  std::optional<Uuid> launch(const Recipe& r, const AgentTable& table, LaunchOptions options = {}) {
    return launch_recipe(*state_, r, project_, table, Capture{}, std::move(options));
  }
  // Counts "emit" entries whose first argument is "jobs", so a test can check how often the jobs
  // list was announced.
  std::size_t jobs_events() {
    auto emits = headless::log_of(*app_, "emit");
    return std::count_if(emits.begin(), emits.end(), [](auto& e) { return e.args.at(0) == "jobs"; });
  }
  // The log folder's file names, sorted so a test can index them; a missing folder yields an empty
  // list.
  std::vector<std::string> log_files() {
    auto names = os::list_dir(project_.path + "/.pelk/out/logs");
    std::vector<std::string> v;
    // When listing fails, as when no job has made the folder yet, the loop runs over an empty
    // vector instead of failing.
    for (const std::string& n : names ? *names : std::vector<std::string>{})
      if (n != ".gitignore") v.push_back(n);  // the folder's own, which keeps logs out of git
    std::sort(v.begin(), v.end());
    return v;
  }
};

// The prompt "hello {name}" is expanded with the project's name, "proj", and the agent prints its
// environment, a line to stderr and a closing line.
TEST_F(JobsRun, PlainJobRunsWithItsEnvironmentAndIsServed) {
  auto id = launch(recipe("Say Hi", "fake", "hello {name}"),
                   agents("fake", "fake-agent --env --stderr 'a warning' --say 'the end' --exit 0"));
  ASSERT_TRUE(id);
  Job j = finished(*id);
  auto notices = notices_after_settling();

  EXPECT_EQ(j.status, JobStatus::Succeeded);
  EXPECT_EQ(j.exit_code, 0);
  EXPECT_TRUE(j.ended);
  // Every job's output opens with the command line after "$ " and a blank line.
  std::string head = "$ fake-agent --env --stderr 'a warning' --say 'the end' --exit 0\n\n";
  // rfind(head, 0) == 0 is a prefix test: the head must start the output.
  ASSERT_EQ(j.output.text().rfind(head, 0), 0u) << j.output.text();
  EXPECT_NE(j.output.text().find("prompt=hello proj\n"), std::string::npos) << j.output.text();
  EXPECT_NE(j.output.text().find("project=" + project_.path + "\n"), std::string::npos);
  EXPECT_NE(j.output.text().find("pwd=" + project_.path + "\n"), std::string::npos);
  // The bed's tool folder must be the first entry of PATH, hence the trailing colon.
  EXPECT_NE(j.output.text().find("path=" + bin_ + ":"), std::string::npos) << "the tool path comes first";
  EXPECT_NE(j.output.text().find("a warning\n"), std::string::npos);
  EXPECT_FALSE(j.session_id);
  EXPECT_TRUE(j.base == std::nullopt) << "no repository, no base";

  // The log holds the head and every piece of output; the pipes' pieces may
  // come in another order than in the job's output.
  auto logs = log_files();
  ASSERT_EQ(logs.size(), 1u);
  // The file name is the start time, with dashes in place of colons, then the title lowercased
  // with its space removed ("Say Hi" gives "sayhi").
  EXPECT_TRUE(std::regex_match(logs[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-sayhi\.log)"))) << logs[0];
  EXPECT_EQ(j.log, project_.path + "/.pelk/out/logs/" + logs[0]);
  std::string log = read(*j.log);
  // Only the order of pieces may differ between log and output, so their sizes must match exactly.
  EXPECT_EQ(log.size(), j.output.text().size());
  EXPECT_EQ(log.rfind(head, 0), 0u);
  EXPECT_NE(log.find("a warning\n"), std::string::npos);

  // One notice when the job starts and one when it succeeds; nothing else.
  EXPECT_EQ(notices, (std::vector<headless::Entry>{
                         notice("say hi is cooking", "proj · fake · watch it on the jobs ring"),
                         notice("say hi is served ✦", "proj · fake ate fr"),
                     }));
  // Recorded, each read, finished.
  EXPECT_GE(jobs_events(), 3u);
  // Once finished, the job's pid is no longer listed as running.
  EXPECT_TRUE(state_->jobs->with_jobs([](JobTable& t) { return t.running.empty(); }));
}

// With stream-json output the job's text is a summary of the stream rather than the raw lines, and
// the stream's session id is kept on the job.
TEST_F(JobsRun, StreamJobIsSummarisedAndKeepsTheSessionId) {
  auto id = launch(recipe("Fix it", std::nullopt, "fix"),
                   agents("claude", "fake-agent --output-format stream-json --exit 0"));
  ASSERT_TRUE(id);
  Job j = finished(*id);
  settle();
  EXPECT_EQ(j.status, JobStatus::Succeeded);
  // The table names only "claude", so the launch works only because a recipe without an agent
  // falls back to that name.
  EXPECT_EQ(j.agent, "claude") << "a recipe without an agent runs with claude";
  EXPECT_EQ(j.output.text(),
            "$ fake-agent --output-format stream-json --exit 0\n\n"
            "working on it\n\n→ edit: src/main.c\n✦ all done\n");
  // The last step is the summary's last line.
  EXPECT_EQ(j.last_step, "✦ all done");
  EXPECT_EQ(j.session_id, "sess-1");
  // The log holds the summary, not the raw stream.
  EXPECT_EQ(read(*j.log), j.output.text());
}

// One way a job can end: name becomes the test's suffix, and the rest are the command and what the
// finished job must show.
struct EndCase {
  const char* name;
  const char* command;
  JobStatus status;
  int exit_code;
  const char* output_tail;
  const char* last_step;
};

// Parameterised over EndCase values; everything else comes from JobsRun.
class JobsEnd : public JobsRun, public ::testing::WithParamInterface<EndCase> {};

TEST_P(JobsEnd, EndsWithTheRightStatusNoteAndNotice) {
  const EndCase& c = GetParam();
  auto id = launch(recipe("Check", "fake", "x"), agents("fake", c.command));
  ASSERT_TRUE(id);
  Job j = finished(*id);
  auto notices = notices_after_settling();
  EXPECT_EQ(j.status, c.status);
  EXPECT_EQ(j.exit_code, c.exit_code);
  // Only the output's end is checked, since its head depends on the command.
  EXPECT_TRUE(ends_with(j.output.text(), c.output_tail)) << j.output.text();
  // last_step is the last line of the agent's own output, not the "[exited with N]" note after it.
  EXPECT_EQ(j.last_step, c.last_step);
  // Exactly two notices: the cooking notice, then the one for how the job ended.
  ASSERT_EQ(notices.size(), 2u);
  // A succeeded job gets the served notice and every other status gets the flopped one.
  EXPECT_EQ(notices[1], c.status == JobStatus::Succeeded
                            ? notice("check is served ✦", "proj · fake ate fr")
                            : notice("check flopped", "proj · open the jobs ring to see what broke"));
}

// Exit 143 in the last case is 128 plus SIGTERM's 15, what a shell reports for a process ended by
// that signal.
INSTANTIATE_TEST_SUITE_P(JobsEnds, JobsEnd,
                         ::testing::Values(EndCase{"plain_exit_3", "fake-agent --say working --exit 3",
                                                   JobStatus::Failed, 3, "working\n\n[exited with 3]", "working"},
                                           EndCase{"stream_error_result_exit_0",
                                                   "fake-agent --output-format stream-json --result-error --exit 0",
                                                   JobStatus::Failed, 0, "✗ it broke\n", "✗ it broke"},
                                           // The last line has no line feed: the waiter flushes it and judges by it.
                                           EndCase{"stream_unended_error_result",
                                                   "fake-agent --output-format stream-json --result-error "
                                                   "--no-final-newline --exit 0",
                                                   JobStatus::Failed, 0, "✗ it broke\n", "✗ it broke"},
                                           EndCase{"stream_unended_success",
                                                   "fake-agent --output-format stream-json --no-final-newline --exit 0",
                                                   JobStatus::Succeeded, 0, "✦ all done\n", "✦ all done"},
                                           // No result line at all: the exit code decides.
                                           EndCase{"stream_without_result",
                                                   "fake-agent --say 'stream-json? no' --exit 0", JobStatus::Succeeded,
                                                   0, "stream-json? no\n", "stream-json? no"},
                                           EndCase{"killed_by_signal", "fake-agent --say bye; kill -TERM $$",
                                                   JobStatus::Failed, 143, "bye\n\n[exited with 143]", "bye"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refused launch must still leave a failed, ended job with its message, one jobs event and
// one notice, and must start no process.
TEST_F(JobsRun, LaunchFailuresAreRecordedAsFailedJobs) {
  struct Case {
    Recipe recipe;
    AgentTable table;
    std::string message;
  };
  // A valid table, used where the failure must come from the recipe rather than the agent.
  AgentTable fake = agents("fake", "fake-agent --exit 0");
  Recipe isolated = recipe("Own Tree", "fake", "x");
  isolated.worktree = true;
  // Refused before the worktree would be made (this project has no git).
  Recipe backquoted = recipe("Backquoted", "local", "echo `{clipboard}`");
  backquoted.worktree = true;
  // Cases: an unknown agent, no agent at all (so "claude"), a command whose first word is not
  // installed, a worktree outside git, and {clipboard} inside backquotes.
  std::vector<Case> cases = {
      {recipe("Ask Me", "ask", "what {ask}"), fake,
       "There's no agent called \"ask\". Add it under `agents:` in .pelk.yml or ~/.pelk/agents.yml."},
      {recipe("No Agent", std::nullopt, ""), fake,
       "There's no agent called \"claude\". Add it under `agents:` in .pelk.yml or ~/.pelk/agents.yml."},
      {recipe("Ghost", "ghost", "boo"), agents("ghost", "  not-a-real-tool\u00a0--flag"),
       "`not-a-real-tool` isn't installed (or isn't on your PATH), so ghost can't run this."},
      {isolated, fake, "proj isn't a git repo, so it can't get its own worktree."},
      {backquoted, agents("local", "eval \"$PELK_PROMPT\""),
       "Won't insert {clipboard} inside backquotes, where the shell could run it: use $( ) instead, with "
       "\"{clipboard}\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe.name);
    // Cleared per case so the notify log and the event count belong to this case alone.
    headless::clear_log(*app_);
    EXPECT_FALSE(launch(c.recipe, c.table));
    // The newest job sits at the front of the list.
    Job j = jobs().front();
    EXPECT_EQ(j.title, c.recipe.name);
    // A recipe with no agent is recorded under "claude", as the launch looked it up.
    EXPECT_EQ(j.agent, c.recipe.agent.value_or("claude"));
    EXPECT_EQ(j.status, JobStatus::Failed);
    EXPECT_EQ(j.output.text(), c.message);
    EXPECT_EQ(j.last_step, c.message) << "not shortened";
    // The stored prompt is the recipe's text as written, e.g. "what {ask}", with no placeholder
    // filled in.
    EXPECT_EQ(j.prompt, c.recipe.run.value_or("")) << "never expanded";
    EXPECT_EQ(j.dir, project_.path);
    EXPECT_TRUE(j.ended);
    EXPECT_FALSE(j.log);
    EXPECT_FALSE(j.exit_code);
    // A refused launch announces the jobs list exactly once.
    EXPECT_EQ(jobs_events(), 1u);
    EXPECT_EQ(headless::log_of(*app_, "notify"),
              (std::vector<headless::Entry>{notice(to_lower(c.recipe.name) + " flopped", c.message)}));
  }
  // Not even the .pelk folder is created when every launch was refused.
  EXPECT_FALSE(os::is_dir(project_.path + "/.pelk")) << "no log for a job that never started";
}

// The process is started for a folder that does not exist, so it cannot start; the head is already
// written when that happens.
TEST_F(JobsRun, ProcessThatCannotStartFailsWithItsShellAndErrorAndALogOfTheHeadOnly) {
  struct Case {
    const char* name;
    bool with_bash;
    std::string expected_note;
  };
  std::vector<Case> cases = {
      {"missing folder", true, "\nCouldn't start (git bash): No such file or directory\n[exited with -1]"},
      {"no bash", false, "\nCouldn't start (sh): No such file or directory\n[exited with -1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headless::clear_log(*app_);
    // Set only in the no-bash case, and kept until the end of the loop body so the job starts
    // under them.
    std::optional<testing_jobs::EnvGuard> no_bash_var, no_path;
    if (!c.with_bash) {
      // Neither the variable nor the inherited PATH gives a bash.
      no_bash_var.emplace("CLAUDE_CODE_GIT_BASH_PATH", std::nullopt);
      // PATH points at an empty folder, so no bash can be found on it.
      no_path.emplace("PATH", root_ + "/empty");
    }
    // The job is made by hand and given straight to start_job, bypassing launch_recipe's checks.
    Job j = new_job("Gone", "fake", project_, root_ + "/gone", "p",
                    AgentSpec{"fake-agent --exit 0", AgentMode::Background});
    Uuid id = j.id;
    start_job(*state_, std::move(j));
    Job done = *job(id);  // finished on this thread
    EXPECT_EQ(done.status, JobStatus::Failed);
    EXPECT_EQ(done.exit_code, -1);
    EXPECT_EQ(done.output.text(), "$ fake-agent --exit 0\n\n" + c.expected_note);
    // The last step is the note's first line: skipping its leading line feed, substr yields e.g.
    // "Couldn't start (sh): No such file or directory".
    EXPECT_EQ(done.last_step, c.expected_note.substr(1, c.expected_note.find('\n', 1) - 1));
    ASSERT_TRUE(done.log);
    // The log holds the head only, since nothing ran.
    EXPECT_EQ(read(*done.log), "$ fake-agent --exit 0\n\n");
    EXPECT_EQ(headless::log_of(*app_, "notify"),
              (std::vector<headless::Entry>{notice("gone flopped", "proj · open the jobs ring to see what broke")}));
    // A process that never started leaves no pid listed as running.
    EXPECT_TRUE(state_->jobs->with_jobs([](JobTable& t) { return t.running.empty(); }));
  }
}

TEST_F(JobsRun, FollowUpStepsRunAtOnceOrWaitForAYes) {
  // Build -> Test (inline, runs at once) -> Deploy (named, inside another
  // slice's children, asks first). Test's own `then` must not replace the rest
  // of Build's chain.
  Recipe deploy = recipe("Deploy", "fake", "ship {name}");
  // Confirm{true} makes Deploy wait for a yes instead of starting at once.
  deploy.confirm = Confirm{true};
  // A group with neither agent nor run, holding only children, so Deploy can be found only by
  // searching inside it.
  Recipe group = recipe("Release", std::nullopt, std::nullopt);
  group.children = std::vector<Recipe>{deploy};
  Recipe test = recipe("Test", "fake", "test");
  test.then = std::vector<ChainStep>{ChainStep{std::string("Release")}};
  Recipe build = recipe("Build", "fake", "build");
  // "deploy" is lowercase yet resolves to the Deploy recipe, and "nowhere" names no recipe.
  build.then = std::vector<ChainStep>{ChainStep{Box<Recipe>(test)}, ChainStep{std::string("deploy")},
                                      ChainStep{std::string("nowhere")}};
  LaunchOptions options;
  options.recipes = {group};
  AgentTable table = agents("fake", "fake-agent --say \"$PELK_PROMPT\" --exit 0");

  auto build_id = launch(build, table, options);
  ASSERT_TRUE(build_id);
  // Of Build's three steps, the inline Test and deploy remain.
  EXPECT_EQ(job(*build_id)->then.size(), 2u) << "a name no slice bears is dropped";

  // Test is launched by Build's waiter; Deploy is parked for a yes.
  ASSERT_TRUE(wait_until([&] { return state_->jobs->with_jobs([](JobTable& t) { return t.pending.size() == 1; }); }));
  auto notices = notices_after_settling();
  std::vector<Job> all = jobs();
  // Only Build and Test ran; Test is the newest, so it comes first.
  ASSERT_EQ(all.size(), 2u);
  const Job& test_job = all[0];
  EXPECT_EQ(test_job.title, "Test");
  EXPECT_EQ(test_job.status, JobStatus::Succeeded);
  ASSERT_EQ(test_job.then.size(), 1u);
  // Test's job carries the rest of Build's chain, Deploy, not Test's own Release step.
  EXPECT_EQ(test_job.then[0].name, "Deploy");
  PendingStep parked;
  {
    // Taken out of the table and the pending map emptied inside one with_jobs call, so nothing
    // else can act on the step meanwhile.
    parked = state_->jobs->with_jobs([](JobTable& t) {
      PendingStep first = t.pending.begin()->second;
      t.pending.clear();
      return first;
    });
  }
  EXPECT_EQ(parked.recipe.name, "Deploy");
  // The question is made from the lowercased name: "deploy? fr?".
  EXPECT_EQ(parked.question, "deploy? fr?");
  EXPECT_EQ(parked.job_id, test_job.id);
  // No served notice for Build: its step ran at once.
  EXPECT_EQ(notices, (std::vector<headless::Entry>{
                         notice("build is cooking", "proj · fake · watch it on the jobs ring"),
                         notice("test is cooking", "proj · fake · watch it on the jobs ring"),
                         notice("test is served ✦ next up needs a yes", "deploy? fr? · open the jobs ring to decide"),
                     }));

  // The yes, as the jobs ring gives it.
  headless::clear_log(*app_);
  // Runs the parked recipe as the next step after Test's job.
  run_then_chain(*state_, test_job, parked.recipe);
  // Deploy's job is the newest, so it is at the front.
  Job deploy_job = finished(jobs().front().id);
  notices = notices_after_settling();
  EXPECT_EQ(deploy_job.title, "Deploy");
  EXPECT_EQ(deploy_job.status, JobStatus::Succeeded);
  // Deploy was the chain's last step, so nothing follows it.
  EXPECT_TRUE(deploy_job.then.empty());
  // The prompt "ship {name}" reaches the agent through $PELK_PROMPT already expanded to "ship
  // proj".
  EXPECT_NE(deploy_job.output.text().find("ship proj\n"), std::string::npos);
  EXPECT_EQ(notices.back(), notice("deploy is served ✦", "proj · fake ate fr"));
}

TEST_F(JobsRun, FailedJobStartsNoFollowUpStep) {
  Recipe build = recipe("Build", "fake", "build");
  build.then = std::vector<ChainStep>{ChainStep{Box<Recipe>(recipe("Test", "fake", "test"))}};
  // Exit 1 makes Build fail, so its inline Test step must never be launched.
  auto id = launch(build, agents("fake", "fake-agent --exit 1"));
  ASSERT_TRUE(id);
  finished(*id);
  auto notices = notices_after_settling();
  EXPECT_EQ(jobs().size(), 1u);
  EXPECT_EQ(notices.back(), notice("build flopped", "proj · open the jobs ring to see what broke"));
}

TEST_F(JobsRun, RaceAnnouncesOnlyItsEnd) {
  std::string go = root_ + "/go";
  Uuid race = os::new_uuid();
  // quick exits 0 at once; slow blocks until the go file exists, then exits 1.
  AgentTable table = {{"quick", AgentSpec{"fake-agent --exit 0", AgentMode::Background}},
                      {"slow", AgentSpec{"fake-agent --wait-for " + go + " --exit 1", AgentMode::Background}}};
  LaunchOptions o1, o2;
  o1.race = race;
  o2.race = race;
  // Both jobs share one race id; slow is launched first so it is still running when quick ends.
  auto slow = launch(recipe("Race", "slow", "x"), table, o2);
  auto quick = launch(recipe("Race", "quick", "x"), table, o1);
  ASSERT_TRUE(slow && quick);
  finished(*quick);
  // One entrant is done but the other runs, so the race is not over.
  EXPECT_FALSE(race_is_over(*state_->jobs, race));
  // Creating the go file releases the slow agent.
  ASSERT_TRUE(os::write_file_atomic(go, ""));
  finished(*slow);
  auto notices = notices_after_settling();
  EXPECT_TRUE(race_is_over(*state_->jobs, race));
  // A race id with no jobs counts as over.
  EXPECT_TRUE(race_is_over(*state_->jobs, os::new_uuid())) << "an unknown race is over";
  // Cooking twice, then the end of the race once; neither served nor flopped.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[2], notice("the race is over 🏁", "proj · pick a winner from the jobs ring"));
}

// True when pid is no longer a live process that still holds on; Linux only, as it reads /proc.
bool process_gone(int pid) {
  // Killed and reaped, or waiting for its (new) parent to reap it, or on its
  // way out: a killed process can take a while to let go of its memory.
  if (::kill(pid, 0) != 0) return true;
  auto file = os::read_file(fmt::format("/proc/{}/stat", pid));
  std::string stat = file ? *file : std::string();
  // The command name sits between parentheses and may itself hold spaces or ')', so fields are
  // found after the last ')'.
  auto close = stat.rfind(')');
  // An unreadable or cut-short stat is taken as a process already gone.
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  // The state letter comes two characters after the ')'; 'Z' is a zombie waiting to be reaped.
  if (stat[close + 2] == 'Z') return true;
  // After the name: state, ppid, pgrp, session, tty, tpgid, flags.
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long flags = 0;
  // Reads the six fields from state to tpgid, so the next read is the flags field.
  for (int i = 0; i < 6; ++i) rest >> field;
  rest >> flags;
  constexpr unsigned long kExiting = 0x4;  // PF_EXITING
  if ((flags & kExiting) != 0) return true;
  // Or with SIGKILL pending, not yet on its way.
  auto status = os::read_file(fmt::format("/proc/{}/status", pid));
  std::istringstream lines(status ? *status : std::string());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    // substr(7) skips the seven characters of "SigPnd:" or "ShdPnd:"; the rest is a hex mask with
    // bit SIGKILL-1 for SIGKILL.
    unsigned long long pending = std::stoull(line.substr(7), nullptr, 16);
    if (pending & (1ull << (SIGKILL - 1))) return true;
  }
  return false;
}

// Each job's agent starts a grandchild, records its pid in a file, and then waits on a file that
// never appears.
TEST_F(JobsRun, StopAndQuitEndTheWholeProcessTree) {
  std::string never = root_ + "/never";
  std::vector<Uuid> ids;
  std::vector<std::string> pid_files;
  for (int i = 0; i < 2; ++i) {
    pid_files.push_back(fmt::format("{}/grandchild-{}", root_, i));
    auto id = launch(recipe("Forever", "fake", "x"), agents("fake", "fake-agent --say started --grandchild " +
                                                                        pid_files.back() + " --wait-for " + never));
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  // Waits for both grandchildren to record their pids before anything is stopped.
  for (auto& f : pid_files) ASSERT_TRUE(wait_until([&] { return os::exists(f); }));
  std::vector<int> grandchildren;
  for (auto& f : pid_files) grandchildren.push_back(std::stoi(read(f)));

  // Stop the first, as the job's stop action does: its pid is still listed.
  std::uint32_t pid = state_->jobs->with_jobs([&](JobTable& t) { return t.running.at(ids[0]); });
  os::kill_process_tree(static_cast<int>(pid));
  Job stopped = finished(ids[0]);
  // Stopping one tree must leave the other job running.
  EXPECT_EQ(job(ids[1])->status, JobStatus::Running);
  // Quit ends the rest.
  kill_all_jobs(*state_->jobs);
  Job quit = finished(ids[1]);
  settle();
  for (const Job& j : {stopped, quit}) {
    EXPECT_EQ(j.status, JobStatus::Failed);
    // 137 is 128 plus SIGKILL's 9: both jobs were killed, neither exited.
    EXPECT_EQ(j.exit_code, 137);
    EXPECT_TRUE(ends_with(j.output.text(), "started\n\n[exited with 137]")) << j.output.text();
  }
  // The grandchildren must end too, not only the processes the jobs started.
  for (int g : grandchildren) EXPECT_TRUE(wait_until([&] { return process_gone(g); })) << g;
  EXPECT_TRUE(state_->jobs->with_jobs([](JobTable& t) { return t.running.empty(); }));
}

// A daemon leaves the job's process tree and group (a double fork and a new
// session, its parent gone): stop and quit end a running job's; what a
// finished job left running is the user's, and quit leaves it alone.
TEST_F(JobsRun, DetachedDescendantsOfRunningJobsEndWithStopAndQuit) {
  std::string never = root_ + "/never";
  // In a bash subshell, a setsid'd sleep starts in the background; the subshell records its own
  // pid in the .parent file and the sleep's pid in pid_file, runs then, and its exit orphans the
  // sleep.
  auto daemonizing = [&](const std::string& pid_file, const std::string& then) {
    return agents("sh", "bash -c '(setsid sleep 1000 </dev/null >/dev/null 2>&1 & echo $BASHPID > " + pid_file +
                            ".parent; echo $! > " + pid_file + "); " + then + "'");
  };
  // The daemon's pid, once its first parent is gone: it is no one's
  // descendant in the job's tree any more.
  auto daemon_of = [&](const std::string& pid_file) {
    // Waits until the pid line is complete, with its line feed, so stoi never reads a half-written
    // number.
    EXPECT_TRUE(wait_until([&] { return os::exists(pid_file) && read(pid_file).ends_with("\n"); }));
    int parent = std::stoi(read(pid_file + ".parent"));
    // Until the subshell is gone the sleep is still its child, so the test waits for that before
    // going on.
    EXPECT_TRUE(wait_until([&] { return process_gone(parent); }));
    return std::stoi(read(pid_file));
  };
  auto running_job = [&](const std::string& name, const std::string& pid_file) {
    // The job's command prints "started" and then waits for ever, so it is still running when
    // stopped.
    auto id = launch(recipe(name, "sh", "x"), daemonizing(pid_file, "echo started; fake-agent --wait-for " + never));
    EXPECT_TRUE(id);
    return id.value_or(Uuid{});
  };

  Uuid stopped = running_job("Stopped", root_ + "/a");
  int first = daemon_of(root_ + "/a");
  stop_job(*state_->jobs, stopped);
  // Stopping kills the job's process, hence 137.
  EXPECT_EQ(finished(stopped).exit_code, 137);
  EXPECT_TRUE(wait_until([&] { return process_gone(first); })) << "the stopped job's daemon still runs";

  testing_support::Stray left_behind(root_ + "/b");  // ended by the test alone
  auto done = launch(recipe("Done", "sh", "x"), daemonizing(root_ + "/b", "exit 0"));
  ASSERT_TRUE(done);
  // The daemon of a job that exits 0 at once.
  int left = daemon_of(root_ + "/b");
  EXPECT_EQ(finished(*done).status, JobStatus::Succeeded);
  // A third job whose daemon is in place while it still runs.
  Uuid cooking = running_job("Cooking", root_ + "/c");
  int third = daemon_of(root_ + "/c");

  kill_all_jobs(*state_->jobs);
  // Quit kills the still-running job the same way stop did.
  EXPECT_EQ(finished(cooking).exit_code, 137);
  EXPECT_TRUE(wait_until([&] { return process_gone(third); })) << "quit left a running job's daemon running";
  settle();
  // The finished job's daemon must survive quit; left_behind outlives this check.
  EXPECT_FALSE(process_gone(left)) << "quit ended what a finished job left running";
}

TEST_F(JobsRun, AProcessStartingAfterQuitOrStopIsEndedAsItIsRecorded) {
  std::string never = root_ + "/never";
  // Stop reaches a recorded process at once.
  auto stopped = launch(recipe("Forever", "fake", "x"), agents("fake", "fake-agent --say started --wait-for " + never));
  // The first job's process is recorded before it is stopped.
  ASSERT_TRUE(stopped);
  // "started" in the output shows the agent is running before it is stopped.
  ASSERT_TRUE(wait_until([&] { return job(*stopped)->output.text().find("started") != std::string::npos; }));
  stop_job(*state_->jobs, *stopped);
  EXPECT_EQ(finished(*stopped).exit_code, 137);

  // Quit has begun before this job's process is recorded: it does not stay.
  kill_all_jobs(*state_->jobs);
  // Launched after quit began, so its process is recorded only then.
  auto late = launch(recipe("Late", "fake", "x"), agents("fake", "fake-agent --wait-for " + never));
  ASSERT_TRUE(late);
  Job j = finished(*late);
  settle();
  EXPECT_EQ(j.status, JobStatus::Failed);
  // The late process is killed as soon as it is recorded, hence 137.
  EXPECT_EQ(j.exit_code, 137);
  // Neither a listed pid nor a pending stop request is left for either job.
  EXPECT_TRUE(state_->jobs->with_jobs([](JobTable& t) { return t.running.empty() && t.stop_asked.empty(); }));
}

TEST_F(JobsRun, LaterJobNeverKeepsAnEarlierOneCooking) {
  // Each agent waits for its own file, so the test decides when each ends.
  std::string first_go = root_ + "/first", second_go = root_ + "/second";
  auto first = launch(recipe("First", "fake", "x"), agents("fake", "fake-agent --wait-for " + first_go + " --exit 0"));
  // Started while the first runs: it must hold none of the first's pipe ends.
  auto second = launch(recipe("Second", "fake", "x"),
                       agents("fake", "fake-agent --wait-for " + second_go + " --exit 0"));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(os::write_file_atomic(first_go, ""));
  // The first job must end once its agent exits, even while the second runs.
  EXPECT_EQ(finished(*first).status, JobStatus::Succeeded);
  // Checked while the second still runs, so its status cannot have come from its own end.
  EXPECT_EQ(job(*second)->status, JobStatus::Running) << "the second job ended too early to tell";
  ASSERT_TRUE(os::write_file_atomic(second_go, ""));
  EXPECT_EQ(finished(*second).status, JobStatus::Succeeded);
}

TEST_F(JobsRun, FloodedOutputArrivesWholeInOutputAndLog) {
  // 4 << 20 is 4194304 bytes.
  constexpr std::size_t kBytes = 4 << 20;
  auto id = launch(recipe("Flood", "fake", "x"), agents("fake", fmt::format("fake-agent --flood {} --exit 0", kBytes)));
  ASSERT_TRUE(id);
  Job j = finished(*id);
  settle();
  std::string head = fmt::format("$ fake-agent --flood {} --exit 0\n\n", kBytes);
  EXPECT_EQ(j.status, JobStatus::Succeeded);
  // Output is the head plus every flooded byte, none lost.
  EXPECT_EQ(j.output.text().size(), head.size() + kBytes);
  EXPECT_EQ(read(*j.log), j.output.text());
  // The expected last step is kBytes % 100 'x' characters, or 99 when that is 0; for 4194304 that
  // is 4194304 % 100 = 4, so "xxxx".
  EXPECT_EQ(j.last_step, std::string(kBytes % 100 == 0 ? 99 : kBytes % 100, 'x'));
}

// Past what memory keeps, the log still holds every byte, and the text the
// log viewer reads is its head and its newest part with a line between them
// that names the log.
TEST_F(JobsRun, AFloodPastTheBoundKeepsItsHeadAndNewestPartAndTheLogKeepsAll) {
  // 12 << 20 is 12582912 bytes, more than what the in-memory output keeps.
  constexpr std::size_t kBytes = 12 << 20;
  auto id = launch(recipe("Flood", "fake", "x"), agents("fake", fmt::format("fake-agent --flood {} --exit 0", kBytes)));
  ASSERT_TRUE(id);
  Job j = finished(*id);
  settle();
  std::string log = read(*j.log);
  std::string head = fmt::format("$ fake-agent --flood {} --exit 0\n\n", kBytes);
  ASSERT_EQ(log.size(), head.size() + kBytes);
  // output.size() counts every byte received, not only those kept.
  EXPECT_EQ(j.output.size(), log.size());
  // What memory drops: everything between the first kHeadBytes and the last kTailBytes.
  std::size_t gap = log.size() - JobOutput::kHeadBytes - JobOutput::kTailBytes;
  EXPECT_EQ(j.output.left_out(), gap);
  std::optional<std::string> text = job_output_text(*state_->jobs, *id);
  ASSERT_TRUE(text);
  // The served text starts with the log's first kHeadBytes.
  EXPECT_EQ(text->rfind(log.substr(0, JobOutput::kHeadBytes), 0), 0u);
  EXPECT_TRUE(ends_with(*text, log.substr(log.size() - JobOutput::kTailBytes)));
  EXPECT_NE(text->find(" bytes left out here; the whole output is in " + *j.log + "]"), std::string::npos);
  // Only a short marker line, under 4096 bytes, is added between head and tail.
  EXPECT_LT(text->size(), JobOutput::kHeadBytes + JobOutput::kTailBytes + 4096);
}

// The logs folder is a symlink to another folder, so the job must write no log.
TEST_F(JobsRun, ALinkedLogFolderGetsNoLog) {
  std::string elsewhere = root_ + "/elsewhere";
  ASSERT_TRUE(os::create_dirs(elsewhere));
  ASSERT_TRUE(os::create_dirs(project_.path + "/.pelk/out"));
  // .pelk/out/logs is made a link to the elsewhere folder.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (project_.path + "/.pelk/out/logs").c_str()), 0);
  auto id = launch(recipe("Say Hi", "fake", "x"), agents("fake", "fake-agent --say hello --exit 0"));
  ASSERT_TRUE(id);
  Job j = finished(*id);
  settle();
  EXPECT_EQ(j.status, JobStatus::Succeeded) << "only the log is lost";
  EXPECT_TRUE(ends_with(j.output.text(), "hello\n")) << j.output.text();
  // Nothing was written through the link.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// Three jobs with one title start within the same second, so a name made from time and title alone
// would clash.
TEST_F(JobsRun, SameTitleInOneSecondGetsItsOwnLog) {
  std::vector<Uuid> ids;
  for (int i = 0; i < 3; ++i) {
    auto id = launch(recipe("Twin", "fake", "x"), agents("fake", fmt::format("fake-agent --say twin{} --exit 0", i)));
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  std::set<std::string> logs;
  for (int i = 0; i < 3; ++i) {
    Job j = finished(ids[i]);
    ASSERT_TRUE(j.log);
    logs.insert(*j.log);
    // Each log must hold its own job's output, not another twin's.
    EXPECT_EQ(read(*j.log), fmt::format("$ fake-agent --say twin{0} --exit 0\n\ntwin{0}\n", i));
  }
  // Three distinct paths, one per job.
  EXPECT_EQ(logs.size(), 3u);
}

// Same tests, but the project is a git repository with one commit on main.
class JobsRunGit : public JobsRun {
 protected:
  // isolate_git runs before any git command; then the repo gets one committed file.
  void SetUp() override {
    JobsRun::SetUp();
    isolate_git();
    git({"init", "-q", "-b", "main"});
    ASSERT_TRUE(os::write_file_atomic(project_.path + "/a.txt", "a\n"));
    git({"add", "-A"});
    git({"commit", "-q", "-m", "init"});
  }
  void git(std::vector<std::string> args) {
    // Name and email are given per command so commits work without user config.
    std::vector<std::string> full = {"-c", "user.name=Test", "-c", "user.email=test@example.com"};
    full.insert(full.end(), args.begin(), args.end());
    GitResult r = run_git(full, project_.path);
    ASSERT_TRUE(r.ok) << r.text;
  }
  std::string git_text(const std::string& a, const std::string& b, const std::string& dir) {
    return git_output(a, b, dir).value_or("<none>");
  }
};

TEST_F(JobsRunGit, WorktreeJobCommitsItsChangesAndHandsItsWorktreeOn) {
  Recipe edit = recipe("Edit", "fake", "x");
  edit.worktree = true;
  edit.then = std::vector<ChainStep>{ChainStep{Box<Recipe>(recipe("Look", "fake", "y"))}};
  // The agent creates made.txt in the job's folder, which the worktree commit must then pick up.
  auto id = launch(edit, agents("fake", "fake-agent --touch made.txt --exit 0"));
  ASSERT_TRUE(id);
  Job first = finished(*id);
  // The follow-up is launched by the first job's waiter, so the test waits for it to exist and
  // stop running.
  ASSERT_TRUE(wait_until([&] { return jobs().size() == 2 && jobs().front().status != JobStatus::Running; }));
  auto notices = notices_after_settling();
  Job second = jobs().front();

  ASSERT_TRUE(first.worktree);
  EXPECT_EQ(first.dir, first.worktree->path);
  EXPECT_FALSE(first.base) << "a worktree job is compared against its worktree's base";
  // A worktree job's head has an extra line naming its branch before the blank line.
  EXPECT_EQ(first.output.text().rfind("$ fake-agent --touch made.txt --exit 0\n(in its own worktree on " +
                                          first.worktree->branch +
                                          ": uncommitted edits in your checkout aren't in it)\n\n",
                                      0),
            0u)
      << first.output.text();
  EXPECT_EQ(first.log->rfind(project_.path + "/.pelk/out/logs/", 0), 0u) << "logs stay in the project";
  GitResult subject = run_git({"log", "-1", "--format=%s"}, first.worktree->path);
  // The job's changes are committed in the worktree with the subject "pelk: " and the title.
  EXPECT_EQ(trim(subject.text), "pelk: Edit");
  EXPECT_FALSE(os::exists(project_.path + "/made.txt")) << "the checkout is not touched";

  // The follow-up step ran in the same worktree, not a new one.
  EXPECT_EQ(second.title, "Look");
  // The follow-up reuses the first job's worktree and folder.
  EXPECT_EQ(second.worktree, first.worktree);
  EXPECT_EQ(second.dir, first.dir);
  EXPECT_EQ(notices.front(), notice("edit is cooking", "proj · fake · own worktree · watch it on the jobs ring"));
  // A worktree job's served notice adds the merge-or-yeet hint.
  EXPECT_EQ(notices.back(), notice("look is served ✦", "proj · fake ate fr · merge it or yeet it"));
}

TEST_F(JobsRunGit, WorktreeJobWithoutChangesSaysSo) {
  Recipe look = recipe("Look", "fake", "x");
  look.worktree = true;
  auto id = launch(look, agents("fake", "fake-agent --say looked --exit 0"));
  ASSERT_TRUE(id);
  finished(*id);
  auto notices = notices_after_settling();
  Job j = *job(*id);
  // With nothing to commit, a note ends the output after a blank line and becomes the last step.
  EXPECT_TRUE(ends_with(j.output.text(), "looked\n\n(no changes in its worktree)")) << j.output.text();
  EXPECT_EQ(j.last_step, "(no changes in its worktree)");
  EXPECT_EQ(notices.back(), notice("look is served ✦", "proj · fake ate fr · merge it or yeet it"));
}

TEST_F(JobsRunGit, RefusedWorktreeCommitIsNotedInsteadOfNoChanges) {
  // The hook writes two lines to stderr and exits 1, refusing every commit.
  ASSERT_TRUE(os::write_file_atomic(project_.path + "/.git/hooks/pre-commit",
                                    "#!/bin/sh\necho 'no commits on fridays' >&2\necho more >&2\nexit 1\n"));
  ::chmod((project_.path + "/.git/hooks/pre-commit").c_str(), 0755);
  Recipe edit = recipe("Edit", "fake", "x");
  edit.worktree = true;
  auto id = launch(edit, agents("fake", "fake-agent --touch made.txt --exit 0"));
  ASSERT_TRUE(id);
  finished(*id);
  auto notices = notices_after_settling();
  Job j = *job(*id);
  // Only the hook's first stderr line appears in the note.
  EXPECT_TRUE(ends_with(j.output.text(), "\n(couldn't commit its worktree: no commits on fridays)")) << j.output.text();
  EXPECT_EQ(j.last_step, "(couldn't commit its worktree: no commits on fridays)");
  // A refused commit changes only the note, not the job's status.
  EXPECT_EQ(j.status, JobStatus::Succeeded) << "the job itself went well";
  EXPECT_EQ(notices.back(), notice("edit is served ✦", "proj · fake ate fr · merge it or yeet it"));
}

TEST_F(JobsRunGit, JobInTheCheckoutRemembersItsBase) {
  // The commit the clean job must record as its base.
  std::string head = git_text("rev-parse", "HEAD", project_.path);
  auto clean = launch(recipe("Clean", "fake", "x"), agents("fake", "fake-agent --exit 0"));
  // a.txt is edited after the clean launch and before the dirty one.
  ASSERT_TRUE(os::write_file_atomic(project_.path + "/a.txt", "edited\n"));
  auto dirty = launch(recipe("Dirty", "fake", "x"), agents("fake", "fake-agent --exit 0"));
  ASSERT_TRUE(clean && dirty);
  // The clean job started before the edit, so its base is HEAD itself.
  EXPECT_EQ(finished(*clean).base, head);
  std::optional<std::string> stash = finished(*dirty).base;
  ASSERT_TRUE(stash);
  EXPECT_NE(*stash, head) << "uncommitted edits are part of the base";
  // The dirty job's base is a commit whose first parent is HEAD, holding the uncommitted edit on
  // top of it.
  EXPECT_EQ(git_text("rev-parse", *stash + "^1", project_.path), head);
  settle();
}

}  // namespace
}  // namespace pelk
