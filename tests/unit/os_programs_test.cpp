/*
 * Tests find_program, which turns a program name and a colon-separated search path into the path
 * of the first matching executable regular file. It also covers self_exe. The fixture's program
 * helper creates shebang files with chosen modes inside a temporary folder. The tests then check
 * the order of the search, empty and relative path entries, and names that contain a slash.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os/os.hpp"
#include "support/temp_dir.hpp"

namespace pelk::os {
namespace {

class OsPrograms : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  // Creates the parent folders, writes a shebang line and sets the mode with chmod, so the mode is
  // exactly the one given.
  void program(const std::string& path, mode_t mode) {
    ASSERT_TRUE(create_dirs(path.substr(0, path.rfind('/'))).ok());
    ASSERT_TRUE(create_new_file(path, "#!/bin/sh\n").ok());
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  testing_support::TempDir tmp_{"os-programs"};
  std::string dir_ = tmp_.path();
};

TEST_F(OsPrograms, FirstExecutableRegularFileOnThePath) {
  program(at("plain/tool"), 0644);                   // not executable
  ASSERT_TRUE(create_dirs(at("folder/tool")).ok());  // a folder of that name
  program(at("good/tool"), 0755);
  program(at("later/tool"), 0755);
  // The entries in order are a missing folder, a non-executable file, a folder named tool, and
  // then two good copies. The first entry that passes wins.
  const std::string path = at("missing") + ":" + at("plain") + ":" + at("folder") + ":" + at("good") + ":" +
                           at("later");
  EXPECT_EQ(find_program("tool", path), at("good/tool"));
  EXPECT_EQ(find_program("tool", at("plain") + ":" + at("folder")), std::nullopt);
  EXPECT_EQ(find_program("other", path), std::nullopt);
  EXPECT_EQ(find_program("", path), std::nullopt);
  EXPECT_EQ(find_program("tool", ""), std::nullopt);
  // A trailing slash on an entry does not lead to a doubled slash in the result.
  EXPECT_EQ(find_program("tool", at("good") + "/"), at("good/tool"));
}

TEST_F(OsPrograms, NoExtensionsAreTried) {
  program(at("bin/tool.sh"), 0755);
  EXPECT_EQ(find_program("tool", at("bin")), std::nullopt);
  EXPECT_EQ(find_program("tool.sh", at("bin")), at("bin/tool.sh"));
}

TEST_F(OsPrograms, EmptyEntriesNeverMeanTheCurrentFolder) {
  program(at("cwd/tool"), 0755);
  auto old = current_dir();
  ASSERT_TRUE(old.ok());
  ASSERT_EQ(::chdir(at("cwd").c_str()), 0);
  EXPECT_EQ(find_program("tool", ""), std::nullopt);
  EXPECT_EQ(find_program("tool", ":"), std::nullopt);
  EXPECT_EQ(find_program("tool", "::" + at("none") + ":"), std::nullopt);
  // A relative entry is kept as written, read against the current folder.
  EXPECT_EQ(find_program("tool", "."), "./tool");
  ASSERT_EQ(::chdir(old->c_str()), 0);
}

TEST_F(OsPrograms, NameWithSlashIsCheckedAsItIs) {
  program(at("bin/tool"), 0755);
  program(at("bin/plain"), 0644);
  EXPECT_EQ(find_program(at("bin/tool"), "/nowhere"), at("bin/tool"));
  EXPECT_EQ(find_program(at("bin/plain"), at("bin")), std::nullopt);
  // A relative name with a slash is checked against the current folder, which here is not dir_,
  // and never against the path.
  EXPECT_EQ(find_program("bin/tool", dir_), std::nullopt);  // not looked up on the path
  EXPECT_EQ(find_program(at("bin"), "/"), std::nullopt);
}

TEST(OsProgramsSystem, InheritedPathAndSelf) {
  // The one-argument form searches the inherited PATH.
  auto sh = find_program("sh");
  ASSERT_TRUE(sh.has_value());
  EXPECT_EQ(sh->front(), '/');
  auto self = self_exe();
  ASSERT_TRUE(self.ok()) << self.error();
  EXPECT_TRUE(is_file(*self));
  EXPECT_NE(self->find("unit_tests"), std::string::npos);
}

}  // namespace
}  // namespace pelk::os
