#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "os/os.hpp"
#include "support/temp_dir.hpp"

namespace pelk::os {
namespace {

class OsFolders : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  testing_support::TempDir tmp_{"os-folders"};
  std::string dir_ = tmp_.path();
};

TEST_F(OsFolders, CreateDirsMakesTheWholeChain) {
  ASSERT_TRUE(create_dirs(at("a/b//c/")).ok());
  EXPECT_TRUE(is_dir(at("a/b/c")));
  EXPECT_TRUE(create_dirs(at("a/b/c")).ok());  // present already
  ASSERT_TRUE(create_new_file(at("a/file"), "").ok());
  EXPECT_FALSE(create_dirs(at("a/file")).ok());
  EXPECT_FALSE(create_dirs(at("a/file/sub")).ok());
  // A link to a folder counts as a folder.
  ASSERT_EQ(::symlink(at("a/b").c_str(), at("l").c_str()), 0);
  EXPECT_TRUE(create_dirs(at("l/new")).ok());
  EXPECT_TRUE(is_dir(at("a/b/new")));
}

TEST_F(OsFolders, CreateDirsBelowNeverFollowsALink) {
  ASSERT_TRUE(create_dirs(at("target")));
  ASSERT_TRUE(create_dirs(at("base")));
  ASSERT_EQ(::symlink(at("base").c_str(), at("base-link").c_str()), 0);
  ASSERT_TRUE(create_dirs_below(at("base-link"), ".pelk/out/logs"));  // the base may be a link
  EXPECT_TRUE(is_dir(at("base/.pelk/out/logs")));
  EXPECT_TRUE(create_dirs_below(at("base"), "./.pelk//out/logs/"));  // present already

  struct Case {
    const char* link;   // made a link to `target`, below base2
    const char* below;  // then created below base2
  } cases[] = {{".pelk", ".pelk/out/logs"}, {".pelk/out", ".pelk/out/logs"}, {".pelk/out/logs", ".pelk/out/logs"}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(at("base2"));
    std::string link = at("base2/") + c.link;
    ASSERT_TRUE(create_dirs(link.substr(0, link.rfind('/'))));
    ASSERT_EQ(::symlink(at("target").c_str(), link.c_str()), 0);
    auto made = create_dirs_below(at("base2"), c.below);
    ASSERT_FALSE(made) << c.link;
    EXPECT_EQ(made.error(), link + " is a symbolic link");
    EXPECT_TRUE(std::filesystem::is_empty(at("target"))) << c.link;
  }
  ASSERT_TRUE(create_new_file(at("base/file"), ""));
  EXPECT_FALSE(create_dirs_below(at("base"), "file/sub"));
  EXPECT_FALSE(create_dirs_below(at("base"), "../escape"));
  // A missing base is made with its parents; what lies below still never
  // goes through a link.
  ASSERT_TRUE(create_dirs_below(at("missing/project"), ".pelk/out/logs"));
  EXPECT_TRUE(is_dir(at("missing/project/.pelk/out/logs")));
  EXPECT_FALSE(create_dirs_below(at("base/file/sub"), "a")) << "a file on the way";
}

TEST_F(OsFolders, KindsFollowLinks) {
  ASSERT_TRUE(create_new_file(at("f"), "").ok());
  ASSERT_EQ(::symlink(at("f").c_str(), at("to-file").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.c_str(), at("to-dir").c_str()), 0);
  ASSERT_EQ(::symlink(at("nothing").c_str(), at("dangling").c_str()), 0);
  EXPECT_EQ(kind_of(at("f")), Kind::File);
  EXPECT_EQ(kind_of(at("to-file")), Kind::File);
  EXPECT_EQ(kind_of(at("to-dir")), Kind::Dir);
  EXPECT_EQ(kind_of(at("dangling")), Kind::Missing);
  EXPECT_EQ(kind_of("/dev/null"), Kind::Other);
  EXPECT_FALSE(exists(at("dangling")));
  EXPECT_TRUE(is_file(at("to-file")));
  EXPECT_FALSE(is_file(dir_));
}

// The lookups of the project markers: a listing that stops at the first
// name that matches, an entry found by its name (a dangling link too), and a
// folder's stamp, which moves when an entry comes or goes.
TEST_F(OsFolders, EntriesByNameAndAFoldersStamp) {
  ASSERT_TRUE(create_dirs(at("f")).ok());
  ASSERT_TRUE(create_new_file(at("f/a.txt"), "").ok());
  auto ends_txt = [](std::string_view n) { return n.ends_with(".txt"); };
  auto ends_md = [](std::string_view n) { return n.ends_with(".md"); };
  EXPECT_EQ(any_entry_named(at("f"), ends_txt).value(), true);
  EXPECT_EQ(any_entry_named(at("f"), ends_md).value(), false);
  EXPECT_EQ(any_entry_named(at("f"), [](std::string_view n) { return n == "." || n == ".."; }).value(), false);
  EXPECT_FALSE(any_entry_named(at("missing"), ends_txt).ok());

  ASSERT_EQ(::symlink(at("nowhere").c_str(), at("f/dangling").c_str()), 0);
  EXPECT_TRUE(entry_exists(at("f/dangling")));
  EXPECT_FALSE(exists(at("f/dangling")));
  EXPECT_FALSE(entry_exists(at("f/missing")));

  // The folder's times set far back, so that the change cannot fall in the
  // same tick of the clock.
  const timespec long_ago[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("f").c_str(), long_ago, 0), 0);
  auto before = stamp_of(at("f"));
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(before->modified_ns, 1000LL * 1000000000);
  EXPECT_EQ(stamp_of(at("f")).value(), *before);
  ASSERT_TRUE(create_new_file(at("f/b.md"), "").ok());
  auto after = stamp_of(at("f"));
  EXPECT_NE(after->modified_ns, before->modified_ns) << "an entry came";
  EXPECT_EQ(after->inode, before->inode);
  EXPECT_FALSE(stamp_of(at("missing")).ok());
}

TEST_F(OsFolders, ListAndCanonical) {
  ASSERT_TRUE(create_dirs(at("sub")).ok());
  ASSERT_TRUE(create_new_file(at("x y"), "").ok());
  auto l = list_dir(dir_);
  ASSERT_TRUE(l.ok());
  std::sort(l->begin(), l->end());
  EXPECT_EQ(*l, (std::vector<std::string>{"sub", "x y"}));
  EXPECT_FALSE(list_dir(at("x y")).ok());

  ASSERT_EQ(::symlink("sub", at("link").c_str()), 0);
  auto real = canonical(dir_);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(*canonical(at("link/../sub/.")), *real + "/sub");
  EXPECT_FALSE(canonical(at("missing")).ok());
  auto cwd = current_dir();
  ASSERT_TRUE(cwd.ok());
  EXPECT_EQ(cwd->front(), '/');
}

TEST(OsPaths, Join) {
  struct Case {
    const char *base, *rest, *want;
  } cases[] = {
      {"a", "b", "a/b"},       {"a/", "b", "a/b"},     {"a", "/b", "a/b"},   {"a//", "//b/c", "a/b/c"},
      {"/", "etc", "/etc"},    {"", "rel/x", "rel/x"}, {"", "/abs", "/abs"}, {"/home/u", "/abs", "/home/u/abs"},
      {"a\\b", "c", "a\\b/c"},
  };
  for (const auto& c : cases) EXPECT_EQ(join(c.base, c.rest), c.want) << c.base << " + " << c.rest;
}

}  // namespace
}  // namespace pelk::os
