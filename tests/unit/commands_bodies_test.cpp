// The command bodies as the pages reach them, through the program's own
// handler: the JSON each answers and the texts their calls are rejected with.
#include <gtest/gtest.h>

#include "commands_test_support.hpp"
#include "jobs/job.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;

// Fixture that calls through the program's own handler by name and JSON text.
class CommandsBodies : public testing_support::CommandsApp {
 protected:
  // Folds both outcomes into one string so a row can expect either. A rejection becomes "rejected:
  // " plus its text, and a success is the JSON answer itself.
  std::string answer(const std::string& name, const std::string& args) {
    Result<std::string> r = hl::invoke(*app_, name, args);
    return r ? *r : "rejected: " + r.error();
  }
};

// With no project chosen, `run_recipe` and `ask` are rejected with the tray hint, while `race`
// gets the shorter text. Calls that need no project answer normally, and an unknown job id in
// `viewer_text` answers with a JSON string rather than a rejection.
TEST_F(CommandsBodies, AnswersWithoutAProject) {
  struct Row {
    std::string name, args, answer;
  };
  const std::vector<Row> rows = {
      {"run_recipe", R"({"recipe":{"name":"go","run":"true"}})",
       "rejected: pick a project first (tray → choose project)"},
      {"ask", R"({"text":"hi","agent":"claude","screen":false,"sandbox":false})",
       "rejected: pick a project first (tray → choose project)"},
      {"race", R"({"text":"hi"})", "rejected: pick a project first"},
      {"pelk_action", R"({"run":"nope"})", R"({"then":"stay"})"},
      {"pelk_action", R"({"run":"reveal"})", R"({"then":"close"})"},
      {"pelk_action", R"({"run":"job:0f1e2d3c-4b5a-4697-8877-665544332211"})", "rejected: that job's gone"},
      {"viewer_text", R"({"kind":"log","arg":"x"})", R"("that job's gone")"},
      {"viewer_text", R"({"kind":"diff","arg":"tree"})", R"("")"},
      {"edit_wheel", "{}", "null"},
      {"open_wheel", R"({"ring":null})", "null"},
      {"set_hotkey", R"({"hotkey":"Ctrl+Alt+Z"})", "null"},
  };
  for (const Row& row : rows) EXPECT_EQ(answer(row.name, row.args), row.answer) << row.name << " " << row.args;
  // None of these calls, accepted or rejected, added a job to the table.
  EXPECT_TRUE(state_->jobs->with_jobs([](JobTable& t) { return t.jobs.empty(); }));
}

TEST_F(CommandsBodies, ProjectAndHotKeyThroughTheHandler) {
  std::string root = dir("code/app");
  EXPECT_EQ(answer("use_project", R"({"path":")" + root + R"("})"), "null");
  EXPECT_EQ(with_inner(*state_, [](WheelSession& in) { return in.project->path; }), root);
  // rfind(prefix, 0) == 0 checks only that the rejection starts with the bad combination followed
  // by ": ".
  EXPECT_EQ(answer("set_hotkey", R"({"hotkey":"Ctrl+Nope"})").rfind("rejected: Ctrl+Nope: ", 0), 0u);
  EXPECT_EQ(hl::registered_shortcut(*app_), shell::parse_shortcut("Ctrl+Alt+Space").value())
      << "the combination held before";
}

// A job's output is the program's outside input: bytes that are no UTF-8
// still make a valid JSON string.
TEST_F(CommandsBodies, LogTextIsAlwaysAJsonString) {
  Job job = new_job("J", "fake", Project{}, "/", "p", AgentSpec{});
  job.output = "ok \xff\xfe \"quoted\"\n";
  std::string id = hyphenated(job.id);
  // Placed in the shared job table so `viewer_text` can find the job by its hyphenated id.
  state_->jobs->with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
  // Each of the two bytes that are not UTF-8 becomes U+FFFD (EF BF BD), while the quotes and
  // newline are escaped as JSON requires.
  EXPECT_EQ(answer("viewer_text", R"({"kind":"log","arg":")" + id + R"("})"),
            "\"ok \xef\xbf\xbd\xef\xbf\xbd \\\"quoted\\\"\\n\"");
}

}  // namespace
}  // namespace pelk
