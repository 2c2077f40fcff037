/*
 * Checks that hotkey text parses into modifier bits and a key name, and that the key maps to its X
 * keysym name. Checks that the text it refuses gets exact messages, and that a program path is
 * quoted for a desktop entry's Exec line.
 */
#include <gtest/gtest.h>

#include "shell/desktop_entry.hpp"
#include "shell/shortcut.hpp"

namespace pelk::shell {
namespace {

// Modifier words ignore case and take aliases such as "control" and "CmdOrCtrl". A "Key" prefix is
// dropped, a trailing "+" means the plus key, and Enter maps to the X keysym Return.
TEST(ShellShortcut, ParsesTheOfferedCombinations) {
  struct Case {
    const char* text;
    unsigned mods;
    const char* key;
    const char* keysym;
  };
  for (const Case& c : {Case{"Ctrl+Alt+Space", ModCtrl | ModAlt, "Space", "space"},
                        Case{"Ctrl+Shift+Space", ModCtrl | ModShift, "Space", "space"},
                        Case{"Alt+Space", ModAlt, "Space", "space"}, Case{"Ctrl+Alt+Z", ModCtrl | ModAlt, "Z", "z"},
                        Case{"control+alt+z", ModCtrl | ModAlt, "Z", "z"}, Case{"Super+F12", ModSuper, "F12", "F12"},
                        Case{"CmdOrCtrl+KeyK", ModCtrl, "K", "k"}, Case{"Alt+Enter", ModAlt, "Enter", "Return"},
                        Case{"Ctrl++", ModCtrl, "Plus", "plus"}, Case{"F5", 0, "F5", "F5"}}) {
    auto s = parse_shortcut(c.text);
    ASSERT_TRUE(s.ok()) << c.text << ": " << s.error();
    EXPECT_EQ(s->mods, c.mods) << c.text;
    EXPECT_EQ(s->key, c.key) << c.text;
    EXPECT_EQ(x_keysym_name(s->key), c.keysym) << c.text;
    // Refusals name the combination in a form that reads back the same.
    auto again = parse_shortcut(shortcut_text(*s));
    ASSERT_TRUE(again.ok()) << shortcut_text(*s);
    EXPECT_EQ(*again, *s) << shortcut_text(*s);
  }
  // shortcut_text writes the modifiers in a fixed order, Ctrl, Alt, Shift and Super, whatever
  // order they were given in.
  EXPECT_EQ(shortcut_text(*parse_shortcut("shift+super+alt+control+z")), "Ctrl+Alt+Shift+Super+Z");
}

// "Ctrl++Space" is refused as having an empty part, while "Ctrl++" alone reads as Ctrl with the
// plus key.
TEST(ShellShortcut, RefusesWhatItCannotRead) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c :
       {Case{"", "the hotkey is empty"}, Case{"Ctrl+", "the hotkey has no key"},
        Case{"Ctrl+Alt", "the hotkey has no key, only modifiers"}, Case{"Hyper+Space", "unknown modifier `Hyper`"},
        Case{"Ctrl+Spacebar", "unknown key `Spacebar`"}, Case{"Ctrl++Space", "the hotkey has an empty part"},
        Case{"F25", "unknown key `F25`"}, Case{"Ctrl+é", "unknown key `é`"}}) {
    auto s = parse_shortcut(c.text);
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.error(), c.error) << c.text;
  }
}

// A path that needs no quoting stays bare, a space brings double quotes, and every % is doubled
// whether or not the path is quoted.
TEST(ShellDesktopEntry, QuotesTheProgramPathForExec) {
  EXPECT_EQ(desktop_exec_quote("/usr/bin/pelk"), "/usr/bin/pelk");
  EXPECT_EQ(desktop_exec_quote("/opt/my apps/pelk"), "\"/opt/my apps/pelk\"");
  EXPECT_EQ(desktop_exec_quote("/opt/100%/pelk"), "/opt/100%%/pelk");
  // Inside quotes ", `, $ and \ take a backslash; the value then doubles it.
  EXPECT_EQ(desktop_exec_quote("/a b/$x\"`\\"), "\"/a b/\\\\$x\\\\\"\\\\`\\\\\\\\\"");
}

}  // namespace
}  // namespace pelk::shell
