// Path equality, project kinds by marker entries, and the walk up to a
// project's root, in temporary folder trees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/folder_memo.hpp"
#include "config/paths.hpp"
#include "config/project_root.hpp"
#include "os/os.hpp"
#include "support/temp_dir.hpp"

namespace pelk {
namespace {

TEST(ConfigPaths, Equality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"/a/b", "/a//b/", true},
      {"/a/b", "/a/./b", true},
      {"/a/b/.", "/a/b", true},
      {"/a/b", "/a/b/c/..", false},  // nothing is resolved
      {"/a/b/..", "/a/b/../", true},
      {"/a/b", "/A/b", false},
      {"/a", "a", false},
      {"./a", "a", false},
      {".//a/", "./a", true},
      {"a\\b", "a/b", false},  // a backslash is part of the name
      {"a\\b", "a\\b", true},
      {"/", "//", true},
      {"/", "/.", true},
      {"", "", true},
      {"", ".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(ConfigPaths, ParentAndLastName) {
  using O = std::optional<std::string>;
  struct Case {
    const char* path;
    O parent;
    O name;
  };
  const Case cases[] = {
      {"/a/b/", "/a", "b"},
      {"/a//b/./", "/a", "b"},
      {"/a", "/", "a"},
      {"/", std::nullopt, std::nullopt},
      {"a/b", "a", "b"},
      {"a", std::nullopt, "a"},
      {"/a/..", "/a", std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"./x", ".", "x"},
      {"/a\\b", "/", "a\\b"},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_parent(c.path), c.parent) << c.path;
    EXPECT_EQ(path_last_name(c.path), c.name) << c.path;
  }
}

class ConfigProjectRoot : public ::testing::Test {
 protected:
  std::string dir(const std::string& rel) {
    std::string p = base_ + "/" + rel;
    std::filesystem::create_directories(p);
    return p;
  }
  std::string file(const std::string& rel) {
    std::string p = base_ + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << "x";
    return p;
  }

  testing_support::TempDir tmp_{"root"};
  std::string base_ = tmp_.path();
  // The walk stops below the home folder, so nothing above the tree counts.
  testing_support::ScopedEnv home_{"HOME", base_};
};

TEST_F(ConfigProjectRoot, KindByMarkers) {
  struct Case {
    std::vector<const char*> files;
    std::vector<const char*> folders;
    ProjectKind kind;
  };
  const Case cases[] = {
      {{}, {}, ProjectKind::Generic},
      {{"Package.swift", "package.json"}, {}, ProjectKind::Apple},
      {{"package.json", "requirements.txt"}, {}, ProjectKind::Node},
      {{"setup.py"}, {}, ProjectKind::Python},
      {{"pyproject.toml"}, {}, ProjectKind::Python},
      {{"project.yml"}, {}, ProjectKind::Apple},
      {{}, {"App.xcworkspace"}, ProjectKind::Apple},
      {{}, {"App.xcodeproj"}, ProjectKind::Apple},
      {{".xcodeproj"}, {}, ProjectKind::Apple},
      {{}, {"package.json"}, ProjectKind::Node},  // folders count like files
      {{"PACKAGE.JSON", "package.swift", "Requirements.txt", "x.xcodeproj.bak"}, {}, ProjectKind::Generic},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string folder = dir("kind" + std::to_string(n++));
    for (const char* f : c.files) file(folder.substr(base_.size() + 1) + "/" + f);
    for (const char* d : c.folders) dir(folder.substr(base_.size() + 1) + "/" + d);
    EXPECT_EQ(detect_project_kind(folder), c.kind) << folder;
  }
  EXPECT_EQ(detect_project_kind(base_ + "/missing"), ProjectKind::Generic);
  EXPECT_EQ(project_kind_word(ProjectKind::Apple), std::string("apple"));
  EXPECT_EQ(project_kind_word(ProjectKind::Node), std::string("node"));
  EXPECT_EQ(project_kind_word(ProjectKind::Python), std::string("python"));
  EXPECT_EQ(project_kind_word(ProjectKind::Generic), std::string("generic"));
}

// A marker is an entry by its name, whatever it is: a link named
// package.json counts even when it leads nowhere.
TEST_F(ConfigProjectRoot, AMarkerIsAnEntryOfThatName) {
  std::string folder = dir("linked");
  std::filesystem::create_symlink(base_ + "/nowhere", folder + "/package.json");
  EXPECT_EQ(detect_project_kind(folder), ProjectKind::Node);
}

// A listing's result is kept while the folder is unchanged, and only when
// the folder had settled before it was listed.
TEST(ConfigFolderMemo, KeepsAListingWhileTheFolderIsUnchanged) {
  using std::chrono::seconds;
  const std::chrono::system_clock::time_point listed{seconds(1'000'000)};
  const std::int64_t listed_ns = 1'000'000LL * 1'000'000'000;
  auto stamp = [&](std::uint64_t inode, int modified_ms_before, int changed_ms_before) {
    return os::EntryStamp{7, inode, listed_ns - modified_ms_before * 1'000'000LL,
                          listed_ns - changed_ms_before * 1'000'000LL};
  };
  FolderMemo memo;
  memo.keep(stamp(1, 10'000, 10'000), true, listed);
  EXPECT_EQ(memo.find(stamp(1, 10'000, 10'000)), true);
  EXPECT_EQ(memo.find(stamp(1, 10'000, 300)), std::nullopt) << "an entry came or went since";
  EXPECT_EQ(memo.find(stamp(2, 10'000, 10'000)), std::nullopt) << "another folder";

  memo.keep(stamp(3, 10'000, 1'500), false, listed);
  memo.keep(stamp(4, 1'500, 10'000), false, listed);
  EXPECT_EQ(memo.find(stamp(3, 10'000, 1'500)), std::nullopt) << "changed just before the listing";
  EXPECT_EQ(memo.find(stamp(4, 1'500, 10'000)), std::nullopt);

  memo.keep(stamp(1, 5'000, 5'000), false, listed);
  EXPECT_EQ(memo.find(stamp(1, 5'000, 5'000)), false) << "listed again";
  EXPECT_EQ(memo.find(stamp(1, 10'000, 10'000)), std::nullopt);

  for (std::uint64_t inode = 100; inode < 100 + FolderMemo::kKept; ++inode)
    memo.keep(stamp(inode, 10'000, 10'000), true, listed);
  EXPECT_EQ(memo.find(stamp(1, 5'000, 5'000)), std::nullopt) << "the oldest goes first";
  EXPECT_EQ(memo.find(stamp(100 + FolderMemo::kKept - 1, 10'000, 10'000)), true);
}

TEST_F(ConfigProjectRoot, FindsTheRootAbove) {
  file("work/app/package.json");
  std::string src = file("work/app/src/index.ts");
  Project p = find_project_root(src);
  EXPECT_TRUE(paths_equal(p.path, base_ + "/work/app")) << p.path;
  EXPECT_EQ(p.kind, ProjectKind::Node);
  EXPECT_EQ(p.name, "app");

  // A .git entry, folder or file, marks the root; the kind is that of the root.
  dir("work/repo/.git");
  Project r = find_project_root(dir("work/repo/lib/x"));
  EXPECT_TRUE(paths_equal(r.path, base_ + "/work/repo")) << r.path;
  EXPECT_EQ(r.kind, ProjectKind::Generic);
  file("work/tree/.git");
  EXPECT_TRUE(paths_equal(find_project_root(dir("work/tree/a")).path, base_ + "/work/tree"));

  // A marker in a nearer folder wins over a .git further up.
  file("work/repo/lib/pkg/setup.py");
  Project nested = find_project_root(dir("work/repo/lib/pkg/mod"));
  EXPECT_TRUE(paths_equal(nested.path, base_ + "/work/repo/lib/pkg")) << nested.path;
  EXPECT_EQ(nested.kind, ProjectKind::Python);
}

TEST_F(ConfigProjectRoot, WalkExaminesAtMostFiveFolders) {
  file("deep/package.json");
  // Four levels below: the marker folder is the fifth examined.
  Project four = find_project_root(dir("deep/1/2/3/4"));
  EXPECT_TRUE(paths_equal(four.path, base_ + "/deep")) << four.path;
  EXPECT_EQ(four.kind, ProjectKind::Node);
  // Five levels below: never reached; the start is the root.
  Project five = find_project_root(dir("deep/1/2/3/4/5"));
  EXPECT_EQ(five.path, base_ + "/deep/1/2/3/4/5");
  EXPECT_EQ(five.kind, ProjectKind::Generic);
  EXPECT_EQ(five.name, "5");
}

TEST_F(ConfigProjectRoot, StopsBelowHome) {
  // A marker in the home folder itself is not looked at from below.
  file("package.json");
  Project p = find_project_root(dir("scratch/notes"));
  EXPECT_EQ(p.path, base_ + "/scratch/notes");
  EXPECT_EQ(p.kind, ProjectKind::Generic);
  Project s = find_project_root(dir("scratch"));
  EXPECT_EQ(s.path, base_ + "/scratch");
  EXPECT_EQ(s.name, "scratch");
  // Starting at home itself examines it.
  Project home = find_project_root(base_ + "/");
  EXPECT_TRUE(paths_equal(home.path, base_));
  EXPECT_EQ(home.kind, ProjectKind::Node);

  // With the home elsewhere the walk goes on up to the marker.
  os::set_env("HOME", "/nonexistent-home");
  Project up = find_project_root(dir("scratch/notes"));
  EXPECT_TRUE(paths_equal(up.path, base_)) << up.path;
  EXPECT_EQ(up.kind, ProjectKind::Node);
}

TEST_F(ConfigProjectRoot, MissingPathsAndOddNames) {
  Project gone = find_project_root(base_ + "/gone/file.txt");
  EXPECT_EQ(gone.path, base_ + "/gone");
  EXPECT_EQ(gone.name, "gone");
  EXPECT_EQ(gone.kind, ProjectKind::Generic);

  // A path given with trailing and repeated separators is the root as given.
  std::string odd = dir("odd\\name");
  Project o = find_project_root(odd + "//");
  EXPECT_EQ(o.path, odd + "//");
  EXPECT_EQ(o.name, "odd\\name");

  Project root = find_project_root("/");
  EXPECT_EQ(root.path, "/");
  EXPECT_EQ(root.name, "project");

  Project dots = find_project_root(dir("a/b") + "/..");
  EXPECT_EQ(dots.name, "project");

  // A name that is not UTF-8 is shown with U+FFFD.
  std::string bad = dir("bad\xff");
  EXPECT_EQ(find_project_root(bad).name, "bad\xEF\xBF\xBD");

  // A file's folder is the start.
  std::string f = file("plain/readme.txt");
  EXPECT_EQ(find_project_root(f).path, base_ + "/plain");

  // A link to a folder is a folder.
  dir("real");
  file("real/pyproject.toml");
  ASSERT_EQ(::symlink((base_ + "/real").c_str(), (base_ + "/link").c_str()), 0);
  Project l = find_project_root(base_ + "/link");
  EXPECT_EQ(l.path, base_ + "/link");
  EXPECT_EQ(l.kind, ProjectKind::Python);
}

}  // namespace
}  // namespace pelk
