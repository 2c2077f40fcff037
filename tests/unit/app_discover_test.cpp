// What a press of the hot key captures, and how the project is found from it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/capture_context.hpp"
#include "app/discover.hpp"
#include "app/editor_state.hpp"
#include "app_test_support.hpp"
#include "shell/headless/headless.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using Parts = std::vector<std::string>;

// Each case states how title_parts cuts: " - " splits only with a blank on both sides, the em dash
// and bar split, and the en dash and middle dot split even without blanks. Pieces are trimmed of
// ASCII, ideographic and no-break blanks, and empty pieces are dropped. In "a - - b||c" the first
// " - " is taken, so the scan goes on at "- b", whose hyphen has no blank before it and stays. The
// empty piece between the two bars is dropped.
TEST(AppTitleParts, SplitsAtDashesBarsAndDots) {
  struct Case {
    std::string title;
    Parts parts;
  };
  for (const Case& c : {
           Case{"index.ts - app - Code", {"index.ts", "app", "Code"}},
           Case{"app \u2014 README.md | notes", {"app", "README.md", "notes"}},
           Case{"a\u2013b\u00b7c", {"a", "b", "c"}},
           Case{" - ", {}},
           Case{"", {}},
           Case{"x-y - z", {"x-y", "z"}},  // only " - " with both blanks splits
           Case{"\u3000wide\u3000|\u00a0nbsp\u00a0", {"wide", "nbsp"}},
           Case{"a - - b||c", {"a", "- b", "c"}},  // " - " splits without overlap
           Case{"~/work/app - vim", {"~/work/app", "vim"}},
       }) {
    // Streaming the title names the failing case in the test output.
    EXPECT_EQ(title_parts(c.title), c.parts) << c.title;
  }
}

// clipboard_field cuts the text at its first NUL, so "abc\0def" keeps "abc" and "\0x" keeps
// nothing. It gives none when what is left is empty or only blanks, U+3000 among them. Invalid
// UTF-8 such as "\xff\xfe" is dropped whole rather than repaired. Otherwise the text is kept as it
// is, surrounding blanks included.
TEST(AppCapture, ClipboardTextIsKeptOnlyWhenItHoldsSomething) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  for (const Case& c :
       {Case{std::nullopt, std::nullopt}, Case{std::string("abc\0def", 7), "abc"}, Case{" \n\t\u3000", std::nullopt},
        Case{" x ", " x "}, Case{std::string("\0x", 2), std::nullopt}, Case{"\xff\xfe", std::nullopt},
        Case{"", std::nullopt}}) {
    EXPECT_EQ(clipboard_field(c.in), c.out);
  }
}

// put_window_fields takes the app name from the last part of the executable's path and keeps the
// title and rectangle. With no window, all three stay unset.
TEST(AppCapture, WindowFieldsFromWhatTheShellReports) {
  Capture c;
  put_window_fields(c, std::nullopt);
  EXPECT_FALSE(c.app_name);
  EXPECT_FALSE(c.window_title);
  EXPECT_FALSE(c.window_rect);

  shell::ForegroundWindow w;
  w.title = "app - Code";
  w.exe_path = "/usr/share/code/code";
  w.rect = shell::Rect{-5, 10, 800, 600};
  put_window_fields(c, w);
  EXPECT_EQ(c.app_name, "code");
  EXPECT_EQ(c.window_title, "app - Code");
  EXPECT_EQ(c.window_rect, (WindowRect{-5, 10, 800, 600}));

  w.exe_path.reset();  // the process could not be asked
  w.rect.reset();
  put_window_fields(c, w);
  // An unknown executable gives the empty string while an unknown rectangle gives none, so callers
  // must test the two fields differently.
  EXPECT_EQ(c.app_name, "") << "an unknown executable is empty, not none";
  EXPECT_FALSE(c.window_rect);

  // A path of 1101 bytes is over the length that can be read, so the name falls back to the empty
  // string as if the process could not be asked.
  w.exe_path = "/" + std::string(1100, 'x');
  w.title = std::string(600, 'a') + "\xff";
  put_window_fields(c, w);
  EXPECT_EQ(c.app_name, "") << "a path too long to read";
  // The title is capped at 511 units, so the invalid byte after the 600th 'a' is cut off before it
  // is ever looked at.
  EXPECT_EQ(c.window_title, std::string(511, 'a'));

  // 510 units, then a character of two units: cut in half, it becomes U+FFFD.
  w.title = std::string(510, 'a') + "\U0001F600";
  // The invalid byte in the executable's last part is replaced by U+FFFD rather than dropping the
  // name, unlike the clipboard. The "not/" before the slash goes with the rest of the path.
  w.exe_path = "not/\xffvalid";
  put_window_fields(c, w);
  EXPECT_EQ(c.window_title, std::string(510, 'a') + "\uFFFD");
  EXPECT_EQ(c.app_name, "\uFFFDvalid");
}

// capture_context reads the clipboard and the foreground window from the headless shell. Nothing
// here gives a file manager selection or a text selection, so both stay empty.
TEST(AppCapture, ClipboardFirstThenTheForegroundWindow) {
  auto app = hl::make_app();
  hl::set_clipboard(*app, " hi ");
  shell::ForegroundWindow w;
  w.title = "t";
  hl::set_foreground(*app, w);
  Capture c = capture_context(*app);
  EXPECT_EQ(c.clipboard, " hi ");
  EXPECT_EQ(c.window_title, "t");
  // The window has no executable path, so the name is the empty string, as in the previous test.
  EXPECT_EQ(c.app_name, "");
  EXPECT_TRUE(c.finder_selection.empty());
  EXPECT_FALSE(c.selection);
}

TEST(AppEditorState, FileUrisBecomeFolders) {
  struct Case {
    std::string uri;
    std::optional<std::string> folder;
  };
  for (const Case& c : {Case{"file:///home/me/app", "/home/me/app"}, Case{"file:////home//me", "/home//me"},
                        Case{"file:///c%3A/work/app", "/c:/work/app"}, Case{"file:///a%20b%zz%4", "/a b%zz%4"},
                        Case{"file:///bad%ff", std::nullopt}, Case{"vscode-remote://ssh/x", std::nullopt},
                        Case{"FILE:///x", std::nullopt}, Case{"file://host/share", "host/share"}}) {
    EXPECT_EQ(folder_of_file_uri(c.uri), c.folder) << c.uri;
  }
  // Executable names are matched without ASCII case and with a ".exe" suffix dropped. "electron"
  // counts as Code, "codium" as VSCodium, and other names give none.
  EXPECT_EQ(editor_of_executable("Code.EXE"), "Code");
  EXPECT_EQ(editor_of_executable("electron"), "Code");
  EXPECT_EQ(editor_of_executable("VSCODIUM"), "VSCodium");
  EXPECT_EQ(editor_of_executable("codium"), "VSCodium") << "its Linux program";
  EXPECT_EQ(editor_of_executable("vim"), std::nullopt);
  // The folder is read at windowsState.lastActiveWindow.folder and goes through
  // folder_of_file_uri. Broken JSON, a wrong type at any level or a non-string folder gives none.
  EXPECT_EQ(last_folder_from_state(R"({"windowsState":{"lastActiveWindow":{"folder":"file:///w/app"}}})"), "/w/app");
  for (const char* bad :
       {"", "{", "[]", R"({"windowsState":[]})", R"({"windowsState":{"lastActiveWindow":{"folder":7}}})"})
    EXPECT_EQ(last_folder_from_state(bad), std::nullopt) << bad;
}

// discover defaults the app name to "xterm", which names no editor, so the editor's state is only
// read when a test passes an editor's executable name. editor_state writes the JSON state file
// below the temporary home. The URI is pasted in unescaped, so it must hold no quote or backslash.
class AppDiscover : public testing_support::TempHome {
 protected:
  std::optional<std::string> discover(const std::string& title, const std::vector<std::string>& recents = {},
                                      std::optional<std::string> app_name = std::string("xterm")) {
    Capture c;
    c.window_title = title;
    c.app_name = std::move(app_name);
    return discover_project(c, recents);
  }
  void editor_state(const std::string& editor, const std::string& folder_uri) {
    file(".config/" + editor + "/User/globalStorage/storage.json",
         R"({"windowsState":{"lastActiveWindow":{"folder":")" + folder_uri + R"("}}})");
  }
};

TEST_F(AppDiscover, PassAPathsInTheTitle) {
  // Creating work/app/src makes work exist, which the walk up from work/old/x.txt stops at.
  std::string app = dir("work/app/src");
  std::string index = file("work/app/src/index.ts", "");
  // A path naming an existing file is returned as that file, not its folder.
  EXPECT_EQ(discover(index + " - Code"), index) << "an existing file is a candidate";
  EXPECT_EQ(discover(home() + "/work/old/x.txt"), home() + "/work") << "walks up to what exists";
  EXPECT_EQ(discover("~/work/app"), home() + "/work/app");
  EXPECT_EQ(discover(home()), std::nullopt) << "the home folder itself is no project";
  EXPECT_EQ(discover(home() + "/nothing/here"), std::nullopt) << "the walk ends at home";
  EXPECT_EQ(discover("/nonexistent-pelk-root/x"), std::nullopt) << "the root is never a candidate";
  EXPECT_EQ(discover("/"), std::nullopt);
  EXPECT_EQ(discover("work/app"), std::nullopt) << "a relative path is skipped";
  EXPECT_EQ(discover("~\\work\\app"), std::nullopt);
}

// The shell-title forms that are read are "user@host: path" with one blank or none, an optional
// "(chroot)" prefix, and a trailing " — Konsole" that splits off as its own piece. A bare path, as
// kitty shows it, is read too. Only home/work/app/src exists, so "~/w/app" walks up to the home
// folder, which is never taken.
TEST_F(AppDiscover, PassATheCommonTerminalsDefaultTitles) {
  dir("work/app/src");
  std::string app = home() + "/work/app";
  struct Case {
    const char* who;
    std::string title;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      // Debian's bash titles xterm-like terminals "\u@\h: \w"; gnome-terminal,
      // xfce4-terminal, kitty, alacritty and xterm show that title as it is.
      {"bash", "me@box: ~/work/app", app},
      {"bash, a folder below", "me@box: ~/work/app/src", app + "/src"},
      {"bash, a folder that is gone", "me@box: ~/work/app/gone/deeper", app},
      {"bash in a chroot", "(sid)me@box: ~/work/app", app},
      {"bash, an absolute path", "me@box: " + app, app},
      {"zsh, the common theme's \"%n@%m:%~\"", "me@box:~/work/app", app},
      {"konsole: the shell's title, then its name", "me@box: ~/work/app \u2014 Konsole", app},
      {"kitty with its shell integration", "~/work/app", app},
      // Titles that name no folder discovery can read back.
      {"fish abbreviates the folders above", "~/w/app", std::nullopt},
      {"konsole's own \"%d : %n\"", "app : bash \u2014 Konsole", std::nullopt},
      {"alacritty without a shell title", "Alacritty", std::nullopt},
      {"xterm without a shell title", "xterm", std::nullopt},
      {"the home folder", "me@box: ~", std::nullopt},
      {"the root", "root@box: /", std::nullopt},
      {"a relative path", "me@box: work/app", std::nullopt},
      {"no user", "@box: ~/work/app", std::nullopt},
      {"no host", "me@: ~/work/app", std::nullopt},
      {"words before", "ssh me@box: ~/work/app", std::nullopt},
      {"two @", "me@box@x: ~/work/app", std::nullopt},
      {"two blanks", "me@box:  ~/work/app", std::nullopt},
  };
  // The message joins the case's label and its title, so a failure shows which terminal form
  // broke.
  for (const Case& c : cases) EXPECT_EQ(discover(c.title), c.found) << c.who << ": " << c.title;
}

// The piece "other" would match Projects/other in pass B. The later piece, an existing absolute
// path, still wins because pass A runs over every piece before pass B starts.
TEST_F(AppDiscover, PassAComesFirstForEveryPieceThenPassB) {
  std::string app = dir("work/app");
  std::string other = dir("Projects/other");
  EXPECT_EQ(discover("other - " + app), app);
}

// Pass B takes a piece as a folder name. Recents are matched first on their last component,
// folding ASCII case only. Then come the home's development folders in the order Projects, code,
// source/repos. A piece holding a separator, a missing name or a plain file gives nothing.
TEST_F(AppDiscover, PassBRecentsBeforeDevelopmentFolders) {
  std::string in_projects = dir("Projects/app");
  dir("code/app");
  dir("code/web");
  dir("source/repos/deep");
  EXPECT_EQ(discover("app"), in_projects) << "Projects comes before code";
  EXPECT_EQ(discover("web"), home() + "/code/web");
  EXPECT_EQ(discover("deep"), home() + "/source/repos/deep");
  EXPECT_EQ(discover("APP", {"/srv/Work/App"}), "/srv/Work/App") << "a recent's name, ASCII case folded";
  EXPECT_EQ(discover("\u00c4pp", {"/srv/\u00e4pp"}), std::nullopt) << "only ASCII letters fold";
  EXPECT_EQ(discover("code/app"), std::nullopt) << "a piece with a separator is no folder name";
  EXPECT_EQ(discover("missing"), std::nullopt);
  file("Projects/notes", "");
  EXPECT_EQ(discover("notes"), std::nullopt) << "a file is no project folder";
}

// Pass C runs only when the app name is a known editor. It reads that editor's state file under
// the config folder and takes its last folder. A non-file URI or the root gives nothing.
TEST_F(AppDiscover, PassCTheEditorsLastFolder) {
  editor_state("Code", "file:///srv/app%20one");
  EXPECT_EQ(discover("Welcome - Visual Studio Code", {}, "code"), "/srv/app one");
  EXPECT_EQ(discover("Welcome", {}, "vim"), std::nullopt) << "no editor, no pass C";
  EXPECT_EQ(discover("Welcome", {}, std::nullopt), std::nullopt);
  editor_state("Cursor", "vscode-remote://ssh-remote+box/srv/app");
  EXPECT_EQ(discover("Welcome", {}, "cursor"), std::nullopt);
  editor_state("VSCodium", "file:///srv/free");
  EXPECT_EQ(discover("Welcome - VSCodium", {}, "codium"), "/srv/free");
  editor_state("Windsurf", "file:///");
  EXPECT_EQ(discover("Welcome", {}, "windsurf"), std::nullopt) << "the root is never a candidate";

  ::setenv("XDG_CONFIG_HOME", dir("elsewhere").c_str(), 1);
  // XDG_CONFIG_HOME now points at an empty folder, so the Code state file written under .config is
  // no longer found.
  EXPECT_EQ(discover("Welcome", {}, "code"), std::nullopt) << "the roaming folder follows XDG_CONFIG_HOME";
}

// discover_project_in takes the home folder and the config folder as its third and fourth
// arguments. With no home, the title's existing path and the matching recent are both passed over.
// The first call still finds the editor's folder because a config folder is given. With no config
// folder as well, the second call finds nothing.
TEST_F(AppDiscover, WithoutAHomeOnlyPassCRuns) {
  std::string app = dir("work/app");
  editor_state("Code", "file:///srv/app");
  Capture c;
  c.window_title = app + " - app";
  c.app_name = "code";
  EXPECT_EQ(discover_project_in(c, {app}, std::nullopt, home() + "/.config"), "/srv/app");
  EXPECT_EQ(discover_project_in(c, {app}, std::nullopt, std::nullopt), std::nullopt);
}

// Every title here is built so that no project is found: 100000 bytes, 2000 levels, invalid UTF-8,
// embedded NULs, runs of slashes and dots. A NUL ends nothing early: "/etc\0/passwd" does not
// become "/etc".
TEST_F(AppDiscover, AnyTitleEndsQuicklyAndSafely) {
  std::string fifo = home() + "/.config/Code/User/globalStorage/storage.json";
  dir(".config/Code/User/globalStorage");
  // A FIFO with no writer would block a plain open for reading, so pass C must return without
  // waiting on it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string deep = "/";
  for (int i = 0; i < 2000; ++i) deep += "d/";
  for (const std::string& title : {
           std::string(100000, 'x'),
           deep,
           std::string("\xff\xfe/\xc0\x80 - |\xe2\x80"),
           std::string("/etc\0/passwd", 12),
           std::string("app\0", 4),
           std::string(5000, '/'),
           std::string("~/") + std::string(5000, '.') + "/..",
       }) {
    // Not found anywhere; the editor's "state file" is a FIFO that nobody
    // writes, which must not block the read.
    EXPECT_EQ(discover(title, {}, "code"), std::nullopt);
  }
}

}  // namespace
}  // namespace pelk
