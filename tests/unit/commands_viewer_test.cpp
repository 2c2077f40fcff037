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
  auto made = headless::log_of(*app, "page_window");
  ASSERT_EQ(made.size(), 3u);
  std::set<std::string> labels;
  for (const auto& e : made) {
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
  Job job = new_job("J", "fake", Project{}, "/nowhere", "p", AgentSpec{});
  const std::string id = hyphenated(job.id);
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
  const std::string unlisted = hyphenated(os::new_uuid());
  struct Row {
    std::string kind, arg, text;
  };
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
  for (const Row& row : rows) EXPECT_EQ(viewer_text(registry, row.kind, row.arg), row.text) << row.kind << " " << row.arg;
}

}  // namespace
}  // namespace pelk
