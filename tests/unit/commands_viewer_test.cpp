// Viewer windows in the headless shell, and the viewer texts that need no
// repository.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "commands/viewer.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"

namespace pelk {
namespace {

namespace headless = shell::headless;

// Each byte other than an ASCII letter or digit becomes %XX in upper-case hex: ':' gives %3A, '-'
// gives %2D and a space gives %20; é is two UTF-8 bytes, %C3%A9. An empty argument leaves "arg="
// with nothing after it.
TEST(CommandsViewer, PageUrlEncodesEveryByteButLettersAndDigits) {
  EXPECT_EQ(viewer_page_url("diff", "job:3f9a0c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f"),
            "viewer.html?kind=diff&arg=job%3A3f9a0c1e%2D5b7d%2D4c2a%2D9e1f%2D0a1b2c3d4e5f");
  EXPECT_EQ(viewer_page_url("diff", "tree:/home/me/a b"), "viewer.html?kind=diff&arg=tree%3A%2Fhome%2Fme%2Fa%20b");
  EXPECT_EQ(viewer_page_url("log", "é&x=1#"), "viewer.html?kind=log&arg=%C3%A9%26x%3D1%23");
  EXPECT_EQ(viewer_page_url("log", ""), "viewer.html?kind=log&arg=");
}

// Two viewers of one job are two windows; nothing but the label differs.
TEST(CommandsViewer, EveryViewerIsANewWindow) {
  auto app = headless::make_app();
  open_viewer(*app, "diff", "tree:/w");
  open_viewer(*app, "diff", "tree:/w");
  open_viewer(*app, "log", "x");
  // Each page_window entry holds the window's label, its page URL and its title, in that order.
  auto made = headless::log_of(*app, "page_window");
  ASSERT_EQ(made.size(), 3u);
  std::set<std::string> labels;
  for (const auto& e : made) {
    // Every label is "viewer-" followed by 32 lower-case hex digits, and the set holds three
    // labels, so the two identical diff calls still get different windows.
    EXPECT_TRUE(std::regex_match(e.args.at(0), std::regex("viewer-[0-9a-f]{32}"))) << e.args.at(0);
    labels.insert(e.args.at(0));
  }
  EXPECT_EQ(labels.size(), 3u);
  EXPECT_EQ(made[0].args.at(1), "viewer.html?kind=diff&arg=tree%3A%2Fw");
  EXPECT_EQ(made[0].args.at(2), "pelk · what changed");
  EXPECT_EQ(made[2].args.at(2), "pelk · log");
  EXPECT_EQ(headless::page_windows(*app).size(), 3u);
}

TEST(CommandsViewer, TextsThatNeedNoRepository) {
  JobRegistry registry;
  // The job's project is empty and its folder does not exist, so no text here can come from a
  // repository.
  Job job = new_job("J", "fake", Project{}, "/nowhere", "p", AgentSpec{});
  const std::string id = hyphenated(job.id);
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
  const std::string unlisted = hyphenated(os::new_uuid());
  struct Row {
    std::string kind, arg, text;
  };
  // A listed bare id gives its empty log. A "job:" argument to log, an unlisted id, an empty id,
  // or a diff of an unknown or unparsable job gives kJobGone. Every other diff argument, a kind in
  // other case, and an unknown kind give empty text.
  const std::vector<Row> rows = {
      {"log", id, ""},  // listed, nothing printed yet
      {"log", "job:" + id, kJobGone},
      {"log", unlisted, kJobGone},
      {"log", "", kJobGone},
      {"diff", "job:" + unlisted, kJobGone},
      {"diff", "job:nope", kJobGone},
      {"diff", "Tree:/x", ""},
      {"diff", "tree", ""},
      {"diff", "", ""},
      {"diff", "other:/x", ""},
      {"Log", id, ""},
      {"nope", "tree:/x", ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(viewer_text(registry, row.kind, row.arg), row.text) << row.kind << " " << row.arg;
}

// A long output reaches the log viewer as its head and newest part, cut at
// line ends, around one line telling how much was left out and where the
// whole log is; a short one comes whole.
TEST(CommandsViewer, LogTextIsBoundedByBytes) {
  JobRegistry registry;
  Job job = new_job("Loud", "fake", Project{"/p/app"}, "/p/app", "go", AgentSpec{"fake-agent"});
  std::string out;
  // The loud output is built to at least 20 MiB from lines that each hold a two-byte é.
  for (int i = 0; out.size() < 20u * 1024 * 1024; ++i) out += "line " + std::to_string(i) + " é\n";
  job.output = out;
  job.log = "/p/app/.pelk/out/logs/loud.log";
  Job quiet = new_job("Quiet", "fake", Project{"/p/app"}, "/p/app", "go", AgentSpec{"fake-agent"});
  // The quiet output is exactly head plus tail bytes long; the last check shows that this length
  // still comes back whole.
  const std::string whole(JobOutput::kHeadBytes + JobOutput::kTailBytes, 'q');
  quiet.output = whole;
  const Uuid loud_id = job.id, quiet_id = quiet.id;
  registry.with_jobs([&](JobTable& t) {
    t.jobs.push_front(std::move(job));
    t.jobs.push_front(std::move(quiet));
  });

  std::string text = viewer_text(registry, "log", hyphenated(loud_id));

  // The cut text is at most head plus tail plus 200 bytes, which leaves room for the note.
  EXPECT_LE(text.size(), JobOutput::kHeadBytes + JobOutput::kTailBytes + 200);
  std::size_t note = text.find("[… ");
  ASSERT_NE(note, std::string::npos);
  // The head ends two bytes before the note and must be a prefix of the full output.
  EXPECT_EQ(out.rfind(text.substr(0, note - 2), 0), 0u) << "the head is the output's start";
  std::size_t note_end = text.find("]\n\n", note);
  ASSERT_NE(note_end, std::string::npos);
  // Everything after the note's closing "]\n\n" must be a suffix of the full output.
  EXPECT_TRUE(out.ends_with(text.substr(note_end + 3))) << "the rest is the output's end";
  // The note gives the path of the job's whole log.
  EXPECT_NE(text.substr(note, note_end - note).find("the whole output is in /p/app/.pelk/out/logs/loud.log"),
            std::string::npos);
  EXPECT_EQ(viewer_text(registry, "log", hyphenated(quiet_id)), whole) << "an output that fits is sent whole";
}

}  // namespace
}  // namespace pelk
