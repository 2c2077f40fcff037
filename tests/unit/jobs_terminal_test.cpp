// Terminal jobs with a stand-in terminal emulator that records how it was
// started and then runs what it was given, as a real one would.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fixtures/jobs/harness.hpp"
#include "jobs/launch.hpp"
#include "jobs/start_job.hpp"
#include "jobs/terminal.hpp"
#include "jobs/tool_path.hpp"

namespace pelk {
namespace {

using testing_jobs::JobsBed;
using testing_jobs::notice;
using testing_jobs::wait_until;
namespace headless = shell::headless;

class JobsTerminal : public JobsBed {
 protected:
  void SetUp() override {
    JobsBed::SetUp();
    term_bin_ = root_ + "/term-bin";
    ASSERT_TRUE(os::create_dirs(term_bin_));
    record_ = root_ + "/terminal-args";
    // Named as the table's first terminal, so that no real one on the system's
    // PATH is ever opened. Arguments one a line, a copy of the script (it
    // deletes itself), then what follows -e, run in the folder the terminal
    // was started in.
    ASSERT_TRUE(os::write_file_atomic(term_bin_ + "/x-terminal-emulator",
                                      "#!" + bash_ +
                                          "\n"
                                          "PATH=/usr/bin:/bin\n"
                                          "printf '%s\\n' \"$PWD\" \"$@\" > \"$PELK_TEST_RECORD.tmp\"\n"
                                          "cp \"${@: -1}\" \"$PELK_TEST_RECORD.script\"\n"
                                          "mv \"$PELK_TEST_RECORD.tmp\" \"$PELK_TEST_RECORD\"\n"
                                          "shift 3\n"
                                          "exec \"$@\" < /dev/null > \"$PELK_TEST_RECORD.out\" 2>&1\n"));
    ::chmod((term_bin_ + "/x-terminal-emulator").c_str(), 0755);
    set_env("PELK_TEST_RECORD", record_);
  }

  std::string term_bin_, record_;
};

TEST_F(JobsTerminal, OpensTheRunScriptInTheFirstTerminalFound) {
  set_env("PATH", term_bin_ + ":/usr/bin:/bin");
  std::string marker = root_ + "/agent-ran";
  Recipe r;
  r.name = "Chat";
  r.agent = "tui";
  r.run = "it's {name}";
  // {name} in the run text becomes the project name, "proj". The agent writes its environment into
  // marker.
  AgentTable table = {{"tui", AgentSpec{bin_ + "/fake-agent --env > " + marker + " --exit 0", AgentMode::Terminal}}};
  auto id = launch_recipe(*state_, r, project_, table, Capture{}, {});
  ASSERT_TRUE(id);
  Job j = *job(*id);
  EXPECT_EQ(j.status, JobStatus::InTerminal);
  EXPECT_EQ(j.output.text(), "Opened in a terminal window.\n\n$ " + table["tui"].command + "\n\nit's proj");
  EXPECT_EQ(j.last_step, "");
  EXPECT_FALSE(j.ended);
  EXPECT_FALSE(j.exit_code);
  EXPECT_FALSE(j.log);

  ASSERT_TRUE(wait_until([&] { return os::exists(record_); }));
  std::string args = read(record_);
  std::string folder = home_ + "/.pelk/run";
  // Splits the record at LF. The record always ends in LF, so there is no empty last entry; the 7
  // lines are the folder plus 6 arguments.
  auto lines = [&] {
    std::vector<std::string> v;
    std::size_t at = 0;
    while (at < args.size()) {
      std::size_t lf = args.find('\n', at);
      v.push_back(args.substr(at, lf - at));
      at = lf + 1;
    }
    return v;
  }();
  ASSERT_EQ(lines.size(), 7u) << args;
  EXPECT_EQ(lines[0], project_.path) << "started in the job's folder";
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
            (std::vector<std::string>{"-T", "Pelk · proj", "-e", bash_, "-l"}));
  std::string script = lines[6];
  EXPECT_EQ(script.rfind(folder + "/", 0), 0u);
  EXPECT_TRUE(script.ends_with(".sh"));
  EXPECT_EQ(read(record_ + ".script"),
            shell_run_script("bash", table["tui"].command, "it's proj", project_, project_.path, script, tool_path()));

  // The script ran in the window: the agent saw the job's variables, and the
  // script is gone. The agent prints them a line at a time, so wait for the
  // last one whole.
  ASSERT_TRUE(wait_until([&] {
    if (!os::exists(marker)) return false;
    std::string text = read(marker);
    return text.find("\npath=") != std::string::npos && text.ends_with("\n");
  }));
  // The script deletes itself once it has run.
  ASSERT_TRUE(wait_until([&] { return !os::exists(script); }));
  EXPECT_NE(read(marker).find("prompt=it's proj\nproject=" + project_.path + "\npwd=" + project_.path +
                              "\npath=" + tool_path() + "\n"),
            std::string::npos)
      << read(marker);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  settle();
  EXPECT_TRUE(headless::log_of(*app_, "notify").empty()) << "terminal jobs send no notice";
}

// PATH holds only term_bin_, so the agent and bash are reachable only through the tool path or
// CLAUDE_CODE_GIT_BASH_PATH. The script must put the tool path back after a login profile resets
// PATH. With the variable unset, /bin/sh runs the script.
TEST_F(JobsTerminal, AnAgentOnlyOnTheToolPathRunsUnderBashOrShAfterAProfileThatResetsPath) {
  // The agent lives in ~/.local/bin alone; the login profiles reset PATH, as
  // the usual /etc/profile does.
  ASSERT_TRUE(os::write_file_atomic(bin_ + "/only-here", "#!/bin/sh\nprintf 'ran: %s\\n' \"$PELK_PROMPT\" > \"$1\"\n"));
  ::chmod((bin_ + "/only-here").c_str(), 0755);
  for (const char* profile : {"/.bash_profile", "/.profile"})
    ASSERT_TRUE(os::write_file_atomic(home_ + profile, "PATH=/usr/bin:/bin\nexport PATH\n"));
  struct Case {
    const char* name;
    std::optional<std::string> bash;  // CLAUDE_CODE_GIT_BASH_PATH; PATH holds no bash
    std::string shell;
  } cases[] = {{"bash", bash_, bash_}, {"no bash", std::nullopt, "/bin/sh"}};
  set_env("PATH", term_bin_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_jobs::EnvGuard bash_var("CLAUDE_CODE_GIT_BASH_PATH", c.bash);
    // Remove the last case's record, so the wait sees this case's terminal start.
    std::filesystem::remove(record_);
    std::string marker = root_ + "/ran-" + std::string(c.bash ? "bash" : "sh");
    ASSERT_TRUE(open_in_terminal("only-here " + marker, "go", project_, project_.path));
    ASSERT_TRUE(wait_until([&] { return os::exists(record_); }));
    std::string args = read(record_);
    // The script is the last line. Searching from size()-2 skips the final LF, and pop_back then
    // drops it.
    std::string script = args.substr(args.rfind('\n', args.size() - 2) + 1);
    script.pop_back();
    EXPECT_NE(args.find("\n-e\n" + c.shell + "\n-l\n" + script + "\n"), std::string::npos) << args;
    EXPECT_TRUE(script.ends_with(".sh")) << script;
    ASSERT_TRUE(wait_until([&] { return os::exists(marker) && read(marker).ends_with("\n"); }))
        << read(record_ + ".out");
    EXPECT_EQ(read(marker), "ran: go\n");
  }
}

TEST_F(JobsTerminal, ScriptIsPrivateAndAnEmptyPromptSkipsTheAgent) {
  set_env("PATH", term_bin_);
  // Started directly, the terminal's script stays readable for the check.
  ASSERT_TRUE(os::write_file_atomic(term_bin_ + "/x-terminal-emulator",
                                    "#!" + bash_ + "\nprintf '%s\\n' \"${@: -1}\" > \"$PELK_TEST_RECORD\"\n"));
  ASSERT_TRUE(open_in_terminal("never-run", "", project_, project_.path));
  ASSERT_TRUE(wait_until([&] { return os::exists(record_) && read(record_).ends_with("\n"); }));
  std::string script = read(record_);
  script.pop_back();
  struct stat st {};
  ASSERT_EQ(::stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = read(script);
  EXPECT_NE(text.find("export PELK_PROMPT=''\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[ -n \"$PELK_PROMPT\" ] && never-run\n"), std::string::npos) << text;
}

// PATH names a folder that doesn't exist, so no terminal is found. start_job then fails the job
// before returning, with the error as both output and last step, no run script left behind, no
// notice, and a single "jobs" emit.
TEST_F(JobsTerminal, NoTerminalFailsTheJobWithoutLeavingAScript) {
  set_env("PATH", root_ + "/nothing-here");
  Job j = new_job("Chat", "tui", project_, project_.path, "secret prompt", AgentSpec{"tui", AgentMode::Terminal});
  Uuid id = j.id;
  start_job(*state_, std::move(j));
  Job done = *job(id);
  EXPECT_EQ(done.status, JobStatus::Failed);
  EXPECT_EQ(done.output.text(), "Couldn't open a terminal: no terminal emulator found");
  EXPECT_EQ(done.last_step, done.output.text());
  EXPECT_FALSE(done.ended);
  auto left = os::list_dir(home_ + "/.pelk/run");
  EXPECT_TRUE(!left || left->empty());
  EXPECT_TRUE(headless::log_of(*app_, "notify").empty());
  auto emits = headless::log_of(*app_, "emit");
  ASSERT_EQ(emits.size(), 1u);
  EXPECT_EQ(emits[0].args.at(0), "jobs");
}

}  // namespace
}  // namespace pelk
