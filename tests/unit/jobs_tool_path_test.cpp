// The tool search path and the lookup of the bash that runs jobs.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "jobs/tool_path.hpp"
#include "os/os.hpp"
#include "support/temp_dir.hpp"

namespace pelk {
namespace {

// Five user folders under home come first; a trailing slash on home is not doubled. An empty PATH
// stays empty after the last colon, while an absent PATH or one with invalid UTF-8 becomes
// "/usr/bin:/bin". An absent home gives relative entries, and bad bytes in home become U+FFFD.
TEST(JobsToolPath, Entries) {
  struct Row {
    std::optional<std::string> home;
    std::optional<std::string> path;
    const char* expected;
  } rows[] = {
      {"/home/u", "/usr/local/bin:/usr/bin",
       "/home/u/.local/bin:/home/u/.bun/bin:/home/u/.cargo/bin:/home/u/.volta/bin:/home/u/.npm-global/bin:"
       "/usr/local/bin:/usr/bin"},
      {"/home/u/", "",
       "/home/u/.local/bin:/home/u/.bun/bin:/home/u/.cargo/bin:/home/u/.volta/bin:"
       "/home/u/.npm-global/bin:"},
      {std::nullopt, std::nullopt, ".local/bin:.bun/bin:.cargo/bin:.volta/bin:.npm-global/bin:/usr/bin:/bin"},
      {"/home/u", "/opt/\xFF/bin",
       "/home/u/.local/bin:/home/u/.bun/bin:/home/u/.cargo/bin:/home/u/.volta/bin:/home/u/.npm-global/bin:"
       "/usr/bin:/bin"},
      {"/home/\xC3 x", "/bin",
       "/home/\xEF\xBF\xBD x/.local/bin:/home/\xEF\xBF\xBD x/.bun/bin:/home/\xEF\xBF\xBD x/.cargo/bin:"
       "/home/\xEF\xBF\xBD x/.volta/bin:/home/\xEF\xBF\xBD x/.npm-global/bin:/bin"},
  };
  for (const Row& r : rows) EXPECT_EQ(tool_path_from(r.home, r.path), r.expected);
}

// Entries are joined with semicolons; npm is added only with a roaming folder, and Git's cmd and
// usr\bin only when the bash path lies two folders deep. An absent PATH falls back to the POSIX
// "/usr/bin:/bin".
TEST(JobsToolPath, WindowsFormText) {
  struct Row {
    std::optional<std::string> home, roaming, bash, path;
    const char* expected;
  } rows[] = {
      {"C:\\Users\\u", "C:\\Users\\u\\AppData\\Roaming", "C:\\Program Files\\Git\\bin\\bash.exe", "C:\\Windows",
       "C:\\Users\\u\\.local\\bin;C:\\Users\\u\\.bun\\bin;C:\\Users\\u\\.cargo\\bin;C:\\Users\\u\\.volta\\bin;"
       "C:\\Users\\u\\AppData\\Roaming\\npm;C:\\Program Files\\Git\\cmd;C:\\Program Files\\Git\\usr\\bin;C:\\Windows"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       ".local\\bin;.bun\\bin;.cargo\\bin;.volta\\bin;/usr/bin:/bin"},
      {"C:\\Users\\u\\", std::nullopt, "C:\\bash.exe", "P",
       "C:\\Users\\u\\.local\\bin;C:\\Users\\u\\.bun\\bin;C:\\Users\\u\\.cargo\\bin;C:\\Users\\u\\.volta\\bin;P"},
  };
  for (const Row& r : rows) EXPECT_EQ(windows_tool_path(r.home, r.roaming, r.bash, r.path), r.expected);

  // Goes two folders up from git.exe and appends "\bin\bash.exe"; forward slashes above that point
  // are kept as given.
  EXPECT_EQ(windows_bash_beside_git("C:\\Git\\cmd\\git.exe"), "C:\\Git\\bin\\bash.exe");
  EXPECT_EQ(windows_bash_beside_git("D:/tools/Git/mingw64/bin/git.exe"), "D:/tools/Git/mingw64\\bin\\bash.exe");
  EXPECT_EQ(windows_bash_beside_git("C:\\git.exe"), std::nullopt);
  EXPECT_EQ(windows_bash_beside_git("git.exe"), std::nullopt);

  // Drops the last component; a bare root has no parent, and a single relative name has an empty
  // one.
  EXPECT_EQ(windows_parent("C:\\a\\b"), "C:\\a");
  EXPECT_EQ(windows_parent("C:\\a\\"), "C:\\");
  EXPECT_EQ(windows_parent("C:\\"), std::nullopt);
  EXPECT_EQ(windows_parent("\\"), std::nullopt);
  EXPECT_EQ(windows_parent("a"), "");
  EXPECT_EQ(windows_parent(""), std::nullopt);
}

// Builds an executable bin/bash, an empty other/ folder and a plain, non-executable my-bash file.
class JobsGitBash : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    ASSERT_TRUE(os::create_dirs(dir_ + "/bin"));
    ASSERT_TRUE(os::create_dirs(dir_ + "/other"));
    ASSERT_TRUE(os::write_file_atomic(dir_ + "/bin/bash", "#!/bin/sh\n"));
    ::chmod((dir_ + "/bin/bash").c_str(), 0755);
    ASSERT_TRUE(os::write_file_atomic(dir_ + "/my-bash", "x"));
  }
  testing_support::TempDir tmp_{"bash"};
  std::string dir_;
};

// An explicit value wins whenever something exists there, even a folder; an empty, missing or
// non-UTF-8 value falls back to searching PATH, and a PATH with no bash gives no answer.
TEST_F(JobsGitBash, LookupOrder) {
  std::string on_path = dir_ + "/other:" + dir_ + "/bin";
  EXPECT_EQ(find_git_bash_from(dir_ + "/my-bash", on_path), dir_ + "/my-bash");
  EXPECT_EQ(find_git_bash_from(dir_ + "/bin", on_path), dir_ + "/bin");  // a folder exists too
  EXPECT_EQ(find_git_bash_from(dir_ + "/missing", on_path), dir_ + "/bin/bash");
  EXPECT_EQ(find_git_bash_from(std::string(""), on_path), dir_ + "/bin/bash");
  EXPECT_EQ(find_git_bash_from(dir_ + "/\xFF", on_path), dir_ + "/bin/bash");
  EXPECT_EQ(find_git_bash_from(std::nullopt, on_path), dir_ + "/bin/bash");
  EXPECT_EQ(find_git_bash_from(std::nullopt, dir_ + "/other"), std::nullopt);
}

// The same fallback in both functions keeps the shell and the jobs' programs on one search path.
TEST_F(JobsGitBash, ShellAndToolPathShareOneLookupRule) {
  // An absent or unreadable PATH means "/usr/bin:/bin" for both: the shell is
  // looked up where the jobs' own programs are.
  auto system_bash = os::find_program("bash", "/usr/bin:/bin");
  ASSERT_TRUE(system_bash);
  for (const std::optional<std::string>& inherited :
       {std::optional<std::string>(), std::optional<std::string>("/opt/\xFF/bin")}) {
    EXPECT_TRUE(tool_path_from(std::string("/h"), inherited).ends_with(":/usr/bin:/bin"));
    EXPECT_EQ(find_git_bash_from(std::nullopt, inherited), system_bash);
  }
}

// Relative answers are made absolute against the current folder at lookup time.
TEST_F(JobsGitBash, RelativeAnswersBecomeAbsolute) {
  auto here = os::current_dir();
  ASSERT_TRUE(here);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  auto by_var = find_git_bash_from(std::string("my-bash"), std::nullopt);
  auto by_path = find_git_bash_from(std::nullopt, std::string("bin"));
  // Restores the folder before the checks, so a failed expectation does not leave the test process
  // elsewhere.
  ASSERT_EQ(::chdir(here->c_str()), 0);
  EXPECT_EQ(by_var, dir_ + "/my-bash");
  EXPECT_EQ(by_path, dir_ + "/bin/bash");
}

}  // namespace
}  // namespace pelk
