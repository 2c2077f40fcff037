/*
 * Covers the preferences layer: parse_prefs turns text into Prefs, render_prefs writes the object
 * form back, and the file functions keep that text at a fixed spot under HOME. Parsing is
 * all-or-nothing: any problem anywhere gives the whole default Prefs, never a partial mix. The
 * PrefsFile fixture points HOME at a fresh temporary folder, so prefs_path, read_prefs, save_prefs
 * and existing_recents work on a throwaway .pelk/windows.json. The file tests check that saving
 * leaves no stray files, that an unchanged save does not replace the file, and that a failed save
 * keeps the old file and logs warnings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/prefs.hpp"
#include "os/os.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace pelk {
namespace {

namespace fs = std::filesystem;

// The value-initialised Prefs: empty recents and, as the array_one_list case shows, the hotkey
// "Ctrl+Alt+Space".
const Prefs kDefaults{};

struct ReadCase {
  const char* name;
  std::string text;
  Prefs expected;
  // Prints only the case name, so a failing parameter is reported by name rather than as a byte
  // dump of the struct.
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class PrefsRead : public testing::TestWithParam<ReadCase> {};

// For example, in bad_hotkey_drops_good_list a valid recents list is thrown away because the
// hotkey is a number.
TEST_P(PrefsRead, GivesTheValuesOrTheDefaultsWhole) { EXPECT_EQ(parse_prefs(GetParam().text), GetParam().expected); }

// The cases show the parser's rules. Duplicate known keys are refused, while unknown keys are
// skipped even when repeated. Keys match case-sensitively after escape decoding. The array form
// holds one or two items: [recents] or [recents, hotkey]. A byte order mark, comments, trailing
// text and invalid UTF-8 are all refused. The list is taken as written, with no deduplication and
// no length cap. The case names become test names, so each must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrefsRead,
    testing::Values(
        ReadCase{"empty_file", "", kDefaults}, ReadCase{"blank", " \n\t\r", kDefaults},
        ReadCase{"empty_object", "{}", kDefaults}, ReadCase{"empty_array", "[]", kDefaults},
        ReadCase{"only_hotkey", R"({"hotkey":"Alt+Space"})", Prefs{{}, "Alt+Space"}},
        ReadCase{"both", R"({"recents":["/a","/b"],"hotkey":"x"})", Prefs{{"/a", "/b"}, "x"}},
        ReadCase{"hotkey_first", R"({"hotkey":"x","recents":["/a"]})", Prefs{{"/a"}, "x"}},
        ReadCase{"bad_hotkey_drops_good_list", R"({"recents":["/a"],"hotkey":5})", kDefaults},
        ReadCase{"recents_twice", R"({"recents":[],"recents":[]})", kDefaults},
        ReadCase{"hotkey_twice", R"({"hotkey":"a","hotkey":"b"})", kDefaults},
        ReadCase{"unknown_keys_skipped", R"({"recents":[],"hotkey":"x","more":{"a":[1,{"b":null}]},"more":2})",
                 Prefs{{}, "x"}},
        ReadCase{"keys_match_case", R"({"Recents":["/a"],"HOTKEY":"x"})", kDefaults},
        ReadCase{"escaped_key_matches", R"({"hot\u006bey":"x"})", Prefs{{}, "x"}},
        ReadCase{"recents_null", R"({"recents":null})", kDefaults},
        ReadCase{"recents_not_strings", R"({"recents":["/a",1]})", kDefaults},
        ReadCase{"recents_nested_array", R"({"recents":[["/a"]]})", kDefaults},
        ReadCase{"array_one_list", R"([["C:\\a"]])", Prefs{{"C:\\a"}, "Ctrl+Alt+Space"}},
        ReadCase{"array_both", R"([["/a"],"Ctrl+Alt+Z"])", Prefs{{"/a"}, "Ctrl+Alt+Z"}},
        ReadCase{"array_three", R"([[],"x","y"])", kDefaults}, ReadCase{"array_wrong_type", R"(["x"])", kDefaults},
        ReadCase{"trailing_text", R"({"hotkey":"x"} x)", kDefaults},
        ReadCase{"trailing_blank_ok", "{\"hotkey\":\"x\"}\n", Prefs{{}, "x"}},
        ReadCase{"comment", "{\"hotkey\":\"x\" /* c */}", kDefaults},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{\"hotkey\":\"x\"}", kDefaults},
        ReadCase{"not_utf8", "{\"hotkey\":\"\xff\"}", kDefaults}, ReadCase{"scalar", "\"x\"", kDefaults},
        ReadCase{"empty_hotkey_stays", R"({"hotkey":""})", Prefs{{}, ""}},
        ReadCase{"list_taken_unchanged", R"({"recents":["/a","/a","/b","/c","/d","/e","/f","/g","/h","/i","/j","/k"]})",
                 Prefs{{"/a", "/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i", "/j", "/k"}, "Ctrl+Alt+Space"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsRender, WritesTheObjectFormWithoutAFinalLineBreak) {
  EXPECT_EQ(render_prefs(Prefs{}), "{\n  \"recents\": [],\n  \"hotkey\": \"Ctrl+Alt+Space\"\n}");
  EXPECT_EQ(render_prefs(Prefs{{"C:\\a", "/b \"c\""}, "Alt+Space"}),
            "{\n  \"recents\": [\n    \"C:\\\\a\",\n    \"/b \\\"c\\\"\"\n  ],\n  \"hotkey\": \"Alt+Space\"\n}");
  EXPECT_EQ(render_prefs(Prefs{{"/t\x01\n"}, "x"}),
            "{\n  \"recents\": [\n    \"/t\\u0001\\n\"\n  ],\n  \"hotkey\": \"x\"\n}");
}

TEST(PrefsRender, ReadsBackWhatItWrites) {
  Prefs p{{"/home/a b", "/ünï/çödé", "C:\\x"}, "Ctrl+Shift+Space"};
  // Spaces, backslashes and non-ASCII paths must survive a render and parse unchanged.
  EXPECT_EQ(parse_prefs(render_prefs(p)), p);
}

// A path that is not valid UTF-8 must not make the whole file fall back to defaults. Only the
// valid entry and the hotkey are checked, since the bad entry's text is left open.
TEST(PrefsRender, AnInvalidPathStillLeavesAReadableFile) {
  Prefs p{{"/bad\xff", "/good"}, "Ctrl+Alt+Z"};
  Prefs back = parse_prefs(render_prefs(p));
  EXPECT_EQ(back.hotkey, "Ctrl+Alt+Z");
  ASSERT_EQ(back.recents.size(), 2u);
  EXPECT_EQ(back.recents[1], "/good");
}

// Members initialise in declaration order, so tmp_ exists before home_ and home_env_ read its
// path. HOME points at the temporary folder for the whole life of each test.
class PrefsFile : public testing::Test {
 protected:
  testing_support::TempDir tmp_{"prefs"};
  fs::path home_ = tmp_.path();
  testing_support::ScopedEnv home_env_{"HOME", tmp_.path()};
};

TEST_F(PrefsFile, LivesUnderTheHomeFolder) { EXPECT_EQ(prefs_path(), (home_ / ".pelk" / "windows.json").string()); }

TEST_F(PrefsFile, MissingFileGivesTheDefaults) { EXPECT_EQ(read_prefs(), Prefs{}); }

TEST_F(PrefsFile, SaveCreatesTheFolderAndReadsBack) {
  Prefs p{{"/x"}, "Ctrl+Alt+Z"};
  save_prefs(p);
  EXPECT_EQ(read_prefs(), p);
  std::ifstream in(prefs_path(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, render_prefs(p));
  // Nothing but the file is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(home_ / ".pelk"), fs::directory_iterator{}), 1);
}

// The inode tells whether the file was replaced. It is 0 when stat fails, hence the check that the
// first save produced a file. The same text keeps the inode, while changed text gives a different
// one.
TEST_F(PrefsFile, AnUnchangedSaveLeavesTheFileAlone) {
  auto inode = [&] {
    struct stat st {};
    return ::stat(prefs_path().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  Prefs p{{"/x"}, "Ctrl+Alt+Z"};
  save_prefs(p);
  auto first = inode();
  ASSERT_NE(first, 0u);
  save_prefs(p);
  EXPECT_EQ(inode(), first) << "the same text is not written again";
  p.recents.insert(p.recents.begin(), "/y");
  save_prefs(p);
  EXPECT_NE(inode(), first);
  EXPECT_EQ(read_prefs(), p);
}

// A folder without write permission blocks creating new files in it. Permissions are restored
// before reading so the temporary folder can still be removed. Root bypasses the mode bits, so the
// comparison runs only for other users.
TEST_F(PrefsFile, AFailedSaveKeepsTheOldFile) {
  Prefs p{{"/x"}, "Ctrl+Alt+Z"};
  save_prefs(p);
  fs::permissions(home_ / ".pelk", fs::perms::owner_read | fs::perms::owner_exec);
  save_prefs(Prefs{{"/y"}, "Alt+Space"});
  fs::permissions(home_ / ".pelk", fs::perms::owner_all);
  if (::geteuid() != 0) {
    EXPECT_EQ(read_prefs(), p);  // root writes anyway
  }
}

// A save that cannot be made leaves a line (not a word to the pages).
TEST_F(PrefsFile, AFailedSaveLeavesALine) {
  // A regular file at the folder's path makes both creating the folder and writing the file fail.
  // Each step leaves one warning, matched by prefix through rfind(..., 0) == 0.
  std::ofstream(home_ / ".pelk") << "a file where the folder goes";
  testing_support::LogCapture log;
  save_prefs(Prefs{{"/y"}, "Alt+Space"});
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_EQ(lines[0].rfind("pelk: warning: prefs: making " + (home_ / ".pelk").string() + ": ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("pelk: warning: prefs: saving " + prefs_path() + ": ", 0), 0u) << lines[1];
}

TEST_F(PrefsFile, ExistingRecentsKeepsOrderAndFiles) {
  fs::create_directories(home_ / "a");
  std::ofstream(home_ / "c") << "file";
  std::vector<std::string> recents{(home_ / "a").string(), (home_ / "b").string(), (home_ / "c").string()};
  // The missing entry b is dropped, and a plain file counts as existing just as a folder does.
  // Order is kept, and the caller's vector stays at three entries.
  EXPECT_EQ(existing_recents(recents), (std::vector<std::string>{recents[0], recents[2]}));
  EXPECT_EQ(recents.size(), 3u);
}

}  // namespace
}  // namespace pelk
