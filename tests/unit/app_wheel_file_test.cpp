// Creating a project's .pelk.yml and opening it in an editor. The editors are
// stand-in scripts in ~/.local/bin, the first folder of the tool path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "app/setup.hpp"
#include "app/wheel_file.hpp"
#include "app_test_support.hpp"
#include "config/default_wheels.hpp"
#include "config/recipe_yaml.hpp"
#include "shell/headless/headless.hpp"

namespace pelk {
namespace {

namespace fs = std::filesystem;
namespace hl = shell::headless;

// The PATH is set to an empty folder, so only scripts placed in ~/.local/bin can act as editors or
// as xdg-open.
class AppWheelFile : public testing_support::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // Programs come from ~/.local/bin alone: no real editor or xdg-open.
    path_.emplace("PATH", dir("empty-bin"));
    app_ = hl::make_app();
    ASSERT_TRUE(setup_app(*app_).ok());
    hl::clear_log(*app_);
  }
  // An editor that writes its name and arguments to ~/<name>.ran.
  void editor(const std::string& name) {
    // printf puts each argument on its own line, so one argument shows up as "arg\n" in the .ran
    // file; chmod makes the script runnable.
    std::string path = file(".local/bin/" + name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/" + name + ".ran\"\n");
    ::chmod(path.c_str(), 0755);
  }
  // What the editor was started with, once it has run.
  std::optional<std::string> ran(const std::string& name) {
    // Polls for up to 500 × 5 ms = 2.5 s for the file to appear, then waits 20 ms more so the
    // script has finished writing. Returns nullopt if the editor never ran.
    fs::path p = home_ / (name + ".ran");
    for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!fs::exists(p)) return std::nullopt;
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Creates the folder under HOME and names the project after its last component, so "work/shop"
  // gives "shop".
  Project project(const std::string& rel, ProjectKind kind = ProjectKind::Node) {
    return Project{dir(rel), kind, fs::path(rel).filename().string()};
  }
  // The headless log once it holds `n` entries (a thread may add them).
  std::vector<hl::Entry> log_of_size(std::size_t n) {
    // Polls for up to 2.5 s, then returns the log whatever its size, so a caller asking for 1 and
    // expecting nothing waits the full time.
    for (int i = 0; i < 500 && hl::log(*app_).size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return hl::log(*app_);
  }
  std::optional<testing_support::ScopedEnv> path_;
  std::shared_ptr<shell::App> app_;
};

TEST_F(AppWheelFile, AMissingFileIsWrittenThenOpened) {
  editor("code");
  Project shop = project("work/shop");
  write_wheel_file(*app_, shop);

  std::string yml = shop.path + "/.pelk.yml";
  std::string text = read(yml);
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "# Pelk wheel for shop. Up to 8 slices; `children` opens a second ring.");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "wheel:");
  // The written text must read back as the Node default wheel, so the comments around it do not
  // change its content.
  auto back = yaml_read_pelk_file(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->wheel, default_wheel(ProjectKind::Node));
  // The editor gets one argument, the file's full path.
  EXPECT_EQ(ran("code"), yml + "\n");
  EXPECT_TRUE(hl::log(*app_).empty()) << "no notification, no file manager";
}

TEST_F(AppWheelFile, AnExistingEntryIsNeverReadOrReplaced) {
  editor("code");
  struct Case {
    const char* what;
    std::function<void(const std::string& yml)> make;
  };
  for (const Case& c :
       {Case{"an empty file", [](const std::string& y) { std::ofstream{y}; }},
        Case{"a broken file", [](const std::string& y) { std::ofstream{y} << "wheel: [\n"; }},
        Case{"a folder", [](const std::string& y) { fs::create_directory(y); }},
        Case{"a dangling link", [this](const std::string& y) { fs::create_symlink(home() + "/target.yml", y); }}}) {
    SCOPED_TRACE(c.what);
    // The previous case's record is removed so that ran() waits for this case's editor run.
    fs::remove(home_ / "code.ran");
    Project p = project(std::string("work/") + c.what);
    std::string yml = p.path + "/.pelk.yml";
    c.make(yml);
    // is_regular_file follows links, so the folder and the dangling link both compare as empty and
    // are checked only by the editor call and the missing target.
    std::string before = fs::is_regular_file(yml) ? read(yml) : "";
    write_wheel_file(*app_, p);
    EXPECT_EQ(ran("code"), yml + "\n") << "opened as it is";
    if (fs::is_regular_file(yml)) {
      EXPECT_EQ(read(yml), before);
    }
    EXPECT_FALSE(fs::exists(home() + "/target.yml")) << "never written through a link";
    EXPECT_TRUE(hl::log(*app_).empty());
  }
}

// cursor is looked for before code, and only the first one found is started.
TEST_F(AppWheelFile, TheFirstEditorFoundWinsEvenIfItCannotStart) {
  editor("cursor");
  editor("code");
  Project a = project("work/a");
  write_wheel_file(*app_, a);
  EXPECT_TRUE(ran("cursor"));
  EXPECT_FALSE(fs::exists(home_ / "code.ran"));

  // A cursor that is no program at all: the start fails and, without a
  // default application, the file manager shows the file and the user is told
  // where it is; code is not tried.
  fs::remove(home_ / "cursor.ran");
  // An executable file whose contents cannot be run, so starting it fails.
  std::string broken = file(".local/bin/cursor",
                            "\x7f"
                            "ELF not really");
  ::chmod(broken.c_str(), 0755);
  Project b = project("work/b");
  write_wheel_file(*app_, b);
  // After the failed start, the file is revealed and then a notification names its path; nothing
  // else follows.
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"reveal", {b.path + "/.pelk.yml"}},
                                                    {"notify", {"couldn't open .pelk.yml", b.path + "/.pelk.yml"}}}));
  EXPECT_FALSE(fs::exists(home_ / "code.ran"));
}

// With no editor on the path, xdg-open is run; the two cases differ only in its exit code.
TEST_F(AppWheelFile, WithoutAnEditorTheDesktopsDefaultApplicationOpensTheFile) {
  // A stand-in xdg-open: records its argument, then ends with the code given.
  struct Case {
    const char* what;
    int code;
    bool told;  // the file manager shows the file and a notification names it
  } cases[] = {{"it opens", 0, false}, {"it fails", 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::clear_log(*app_);
    fs::remove(home_ / "xdg-open.ran");
    std::string opener = file(".local/bin/xdg-open",
                              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/xdg-open.ran\"\n"
                              "exit " +
                                  std::to_string(c.code) + "\n");
    ::chmod(opener.c_str(), 0755);
    Project p = project(std::string("work/") + c.what);
    std::string yml = p.path + "/.pelk.yml";
    write_wheel_file(*app_, p);
    EXPECT_EQ(ran("xdg-open"), yml + "\n") << "the file itself, not its folder";
    // A nonzero exit leads to the reveal and the notification, which may be logged from another
    // thread, hence the wait for two entries.
    if (c.told)
      EXPECT_EQ(log_of_size(2),
                (std::vector<hl::Entry>{{"reveal", {yml}}, {"notify", {"couldn't open .pelk.yml", yml}}}));
    else
      EXPECT_TRUE(log_of_size(1).empty()) << "nothing more";
  }
}

// With neither an editor nor xdg-open the file is still written, then revealed and reported;
// open_in_editor on its own gives the install hint as its error.
TEST_F(AppWheelFile, WithNothingToOpenItTheFileManagerShowsTheFileAndTheUserIsTold) {
  Project p = project("work/app");
  write_wheel_file(*app_, p);
  EXPECT_TRUE(fs::is_regular_file(p.path + "/.pelk.yml"));
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"reveal", {p.path + "/.pelk.yml"}},
                                                    {"notify", {"couldn't open .pelk.yml", p.path + "/.pelk.yml"}}}));
  Status s = open_in_editor(p.path);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "install cursor, vs code or zed");
}

TEST_F(AppWheelFile, AFailedWriteIsToldAndNothingIsOpened) {
  editor("code");
  file("work/plain-file", "");
  // The project path is a regular file, so creating .pelk.yml inside it fails with the system's
  // "Not a directory" text, and no editor is started.
  Project p{home() + "/work/plain-file", ProjectKind::Generic, "plain-file"};  // its "folder" is a file
  write_wheel_file(*app_, p);
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"notify", {"couldn't write .pelk.yml", "Not a directory"}}}));
  EXPECT_FALSE(fs::exists(home_ / "code.ran"));
}

TEST_F(AppWheelFile, APathThatLooksLikeAnOptionStaysAPath) {
  editor("zed");
  // A path starting with '-' reaches the editor as "./-n", so it cannot be read as an option.
  ASSERT_TRUE(open_in_editor("-n").ok());
  EXPECT_EQ(ran("zed"), "./-n\n");
}

}  // namespace
}  // namespace pelk
