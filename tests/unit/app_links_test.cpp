// Links of the scheme pelk, the link event and a second start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/link_events.hpp"
#include "app/link_text.hpp"
#include "app/setup.hpp"
#include "app/url.hpp"
#include "app_test_support.hpp"
#include "config/default_wheels.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using Query = std::map<std::string, std::string>;

TEST(AppLink, HostAndQuery) {
  struct Case {
    std::string text;
    std::optional<std::string> host;  // none: no link
    Query query;
  };
  for (const Case& c : {
           // In the query a later key overwrites an earlier one, and pairs without "=" are dropped
           // while an empty key is kept. Only the first "=" splits a pair, and empty pieces
           // between "&&" are skipped. Only values are percent-decoded: "%4%41" keeps the broken
           // "%4" and decodes "%41", a whole UTF-8 sequence becomes its character, a lone "%ff"
           // becomes U+FFFD, and the key "r%69ng" stays as written.
           Case{"pelk://wheel", "wheel", {}},
           Case{"pelk://wheel///?ring=git", "wheel", {{"ring", "git"}}},
           Case{"pelk://wheel/x", "wheel/x", {}},
           Case{"pelk://wheel#x?ring=git#y", "wheel#x", {{"ring", "git#y"}}},
           Case{"pelk://", "", {}},
           Case{"PELK://wheel", std::nullopt, {}},
           Case{"pelk:/wheel", std::nullopt, {}},
           Case{"pelk://run?recipe=Vibe+check&recipe=x%2By&junk&=v&path", "run", {{"recipe", "x+y"}, {"", "v"}}},
           Case{"pelk://run?recipe=a%zz%4%41%e2%82%ac%ff&r%69ng=git",
                "run",
                {{"recipe", "a%zz%4A\u20ac\uFFFD"}, {"r%69ng", "git"}}},
           Case{"pelk://run?a=b=c&&", "run", {{"a", "b=c"}}},
       }) {
    auto link = parse_link(c.text);
    // This check is fatal and comes first, so the host and query are compared, and *c.host is
    // read, only when both sides agree that a link exists.
    ASSERT_EQ(link.has_value(), c.host.has_value()) << c.text;
    if (!link) continue;
    EXPECT_EQ(link->host, *c.host) << c.text;
    EXPECT_EQ(link->query, c.query) << c.text;
  }
}

// A pelk URL gets a lowercase scheme but keeps its host's case. Outer whitespace is trimmed and
// tabs and newlines inside are dropped. Space, quote, < and > are percent-encoded while ' ` { }
// stay, and non-ASCII text is percent-encoded as its UTF-8 bytes.
TEST(AppUrl, NormalisedOrRefused) {
  struct Case {
    std::string in;
    std::optional<std::string> out;  // none: not a valid URL
  };
  // Dot segments resolve, the encoded "%2e%2E" too, so "/a b/./c/../d" becomes "/a%20b/d". A port
  // loses its leading zeros and an empty one is dropped. Only the last "@" ends the userinfo, so
  // "a@b@h" encodes the first. Forms without "//" pass through unchanged.
  for (const Case& c : {
           Case{"pelk://wheel?ring=git", "pelk://wheel?ring=git"},
           Case{"PeLk://Wheel/?ring=git", "pelk://Wheel/?ring=git"},
           Case{"  pelk://wh\teel\n?a b\"<>  ", "pelk://wheel?a%20b%22%3C%3E"},
           Case{"pelk://run?recipe=caf\u00e9&x='`{}", "pelk://run?recipe=caf%C3%A9&x='`{}"},
           Case{"pelk://wh\u00e9/a b/./c/../d", "pelk://wh%C3%A9/a%20b/d"},
           Case{"pelk://h/a/%2e%2E/..", "pelk://h/"},
           Case{"pelk://u:p@h:080/x#f g`", "pelk://u:p@h:80/x#f%20g%60"},
           Case{"pelk://a@b@h", "pelk://a%40b@h"},
           Case{"pelk:wheel?x", "pelk:wheel?x"},
           Case{"pelk:/x", "pelk:/x"},
           Case{"pelk:/.//x", "pelk:/.//x"},
           Case{"pelk://h:", "pelk://h"},
           Case{"pelk://wh eel", std::nullopt},
           Case{"pelk://wh|eel", std::nullopt},
           Case{"pelk://h:65536", std::nullopt},
           Case{"pelk://h:8a", std::nullopt},
           Case{"pelk://:80", std::nullopt},
           Case{"pelk://u@", std::nullopt},
           Case{"pelk://[::1]/", std::nullopt},
           Case{"wheel", std::nullopt},
           Case{"1pelk://x", std::nullopt},
           Case{"", std::nullopt},
           Case{"https://example.com/a b", "https://example.com/a b"},
           Case{"HTTPS://exa mple.com", std::nullopt},
           Case{"https://", std::nullopt},
           Case{"file:///x", "file:///x"},
       }) {
    auto r = normalise_url(c.in);
    // On a wrong verdict the message shows either the URL produced or the error text.
    ASSERT_EQ(r.ok(), c.out.has_value()) << c.in << (r.ok() ? " -> " + *r : ": " + r.error());
    if (r) {
      EXPECT_EQ(*r, *c.out) << c.in;
    }
  }
}

TEST(AppLink, DefaultRunQuestion) {
  // The recipe name is lowercased into "run <name>?", and the second case shows that lowering acts
  // on non-ASCII letters too.
  EXPECT_EQ(default_run_question("Vibe Check"), "run vibe check?");
  EXPECT_EQ(default_run_question("\u039f\u0394\u039f\u03a3"), "run \u03bf\u03b4\u03bf\u03c2?") << "final sigma";
}

class AppLinks : public testing_support::SetUpApp {
 protected:
  // Each test starts with a dev/app folder, a recents list holding a missing folder and then that
  // folder, and an empty log, so only the link's own effects are seen.
  void SetUp() override {
    SetUpApp::SetUp();
    app_dir_ = dir("dev/app");
    set_recents({home() + "/gone", app_dir_});
    hl::clear_log(*app_);
  }
  // Collects the payload of every "summon" emit, in order.
  std::vector<std::string> summons() {
    std::vector<std::string> out;
    for (auto& e : hl::log_of(*app_, "emit"))
      if (e.args[0] == "summon") out.push_back(e.args[1]);
    return out;
  }
  std::vector<hl::Entry> notes() { return hl::log_of(*app_, "notify"); }
  // Sets the state fields directly, so no configuration file is read: dev/app becomes the current
  // project named App, with the given wheel.
  void current(std::vector<Recipe> wheel) {
    state_->inner.project = Project{app_dir_, ProjectKind::Generic, "App"};
    state_->inner.wheel_config.wheel = std::move(wheel);
  }

  std::string app_dir_;
};

TEST_F(AppLinks, WheelLinksOpenTheWheelOnTheirRing) {
  struct Case {
    std::string link;
    std::string ring;
  };
  // A ring value is taken only in its exact lowercase form, otherwise the default "project" ring
  // opens. With two ring keys the last one wins, as in parse_link.
  for (const Case& c : {Case{"pelk://wheel", "project"}, Case{"pelk://wheel/?ring=git", "git"},
                        Case{"pelk://wheel?ring=Git", "project"}, Case{"pelk://wheel?ring=git&ring=jobs", "jobs"}}) {
    hl::clear_log(*app_);
    handle_deep_link(*app_, c.link);
    EXPECT_EQ(summons(), std::vector<std::string>{R"({"flicking":false,"ring":")" + c.ring + R"("})"}) << c.link;
  }
  hl::clear_log(*app_);
  // A path, a "#" in the host, an uppercase scheme, another scheme and a malformed prefix all do
  // nothing. The log stays empty, without even a notice.
  for (const char* nothing : {"pelk://wheel/x", "pelk://wheel#x", "PELK://wheel", "http://wheel", "pelk:/"})
    handle_deep_link(*app_, nothing);
  EXPECT_TRUE(hl::log(*app_).empty());
}

TEST_F(AppLinks, APathOnlyOpensARecentProject) {
  // Accepted spellings are the stored path, a "~" form, and one with a doubled slash, "./" and a
  // trailing slash. Each resolves to the recent as stored, which also moves to the front.
  for (const std::string& ok : std::vector<std::string>{app_dir_, "~/dev/app", home() + "//dev/./app/"}) {
    state_->inner.project.reset();
    // The recents are reset each round because a successful open reorders them.
    set_recents({home() + "/gone", app_dir_});
    hl::clear_log(*app_);
    handle_deep_link(*app_, "pelk://wheel?path=" + ok);
    ASSERT_TRUE(state_->inner.project) << ok;
    EXPECT_EQ(state_->inner.project->path, app_dir_) << "the recent as stored";
    EXPECT_EQ(state_->prefs.recents.front(), app_dir_);
    EXPECT_EQ(summons().size(), 1u);
    EXPECT_TRUE(notes().empty());
  }
  std::string refused_body =
      "it only opens projects you've already used in pelk. open that folder from the tray first.";
  // Refused are a relative path, backslashes, a subfolder, any ".." even when it would land on the
  // recent, a case change, an empty value, an option-like word, and a path through the missing
  // recent. Each gets exactly one notice and no summon.
  for (const std::string& bad :
       std::vector<std::string>{"dev/app", "~\\dev\\app", app_dir_ + "/src", home() + "/dev/../dev/app",
                                home() + "/DEV/app", std::string(""), std::string("-rf"), home() + "/gone/.."}) {
    state_->inner.project.reset();
    hl::clear_log(*app_);
    handle_deep_link(*app_, "pelk://wheel?path=" + bad);
    EXPECT_FALSE(state_->inner.project) << bad;
    EXPECT_EQ(notes(), (std::vector<hl::Entry>{{"notify", {"pelk ignored a link", refused_body}}})) << bad;
    EXPECT_TRUE(summons().empty()) << bad;
  }
  hl::clear_log(*app_);
  // With a host other than wheel, the path still opens the project but the wheel is not summoned.
  handle_deep_link(*app_, "pelk://other?path=" + app_dir_);
  EXPECT_TRUE(state_->inner.project) << "any host takes the path";
  EXPECT_TRUE(summons().empty());
}

TEST_F(AppLinks, ARunLinkOffersTheSliceForAYes) {
  Recipe own = make_recipe("Ship", "i", "local", "ship");
  own.confirm = Confirm{std::string("really ship?")};
  Recipe parent = make_recipe("Group", "i", "local", "");
  parent.children = std::vector<Recipe>{make_recipe("kid", "", "", "")};
  parent.confirm = Confirm{true};
  // Three recipes: one without a confirm, one with its own question, and a group whose confirm is
  // true.
  current({make_recipe("Vibe check", "i", "claude", "check"), own, parent});

  struct Case {
    std::string link;
    std::string confirm_json;  // the view's `confirm`
  };
  // "VIBE+CHECK" finds "Vibe check", so "+" reads as a space and case is ignored. A default or own
  // question gets the project name and "from a link" appended. The group's view gets "group? fr?"
  // with no such suffix.
  for (const Case& c : {Case{"pelk://run?recipe=VIBE+CHECK&ring=git", R"x("run vibe check? (in App, from a link)")x"},
                        Case{"pelk://run?recipe=ship", R"x("really ship? (in App, from a link)")x"},
                        Case{"pelk://run?recipe=group", R"("group? fr?")"}}) {
    hl::clear_log(*app_);
    handle_deep_link(*app_, c.link);
    auto log = hl::log(*app_);
    ASSERT_FALSE(log.empty()) << c.link;
    EXPECT_EQ(summons(), std::vector<std::string>{R"({"flicking":false,"ring":"project"})"}) << "the ring is ignored";
    // The wheel gets its summon first, and last a direct "emit_to" to the wheel window carrying a
    // one-slice array.
    const hl::Entry& last = log.back();
    ASSERT_EQ(last.op, "emit_to") << c.link;
    EXPECT_EQ(last.args[0], "wheel");
    EXPECT_EQ(last.args[1], "direct");
    auto payload = nlohmann::json::parse(last.args[2]);
    ASSERT_EQ(payload.size(), 1u);
    EXPECT_EQ(payload[0]["confirm"].dump(), c.confirm_json) << c.link;
    // Only the group's link contains "group", which is how the group case is picked out.
    bool has_children = c.link.find("group") != std::string::npos;
    EXPECT_EQ(payload[0]["recipe"]["confirm"], has_children ? nlohmann::json(true) : payload[0]["confirm"])
        << "the question replaces the recipe's own confirm, unless it opens a ring";
  }
}

TEST_F(AppLinks, ARunLinkWithoutASliceOrProjectIsTold) {
  current({make_recipe("Commit", "i", "claude", "c")});
  struct Case {
    std::string link;
    std::string body;
  };
  // An unmatched name, a missing name and a name that needs decoding all give the same notice. Its
  // body is the decoded name, shown unescaped, and nothing else reaches the log.
  for (const Case& c : {Case{"pelk://run?recipe=push", "push"}, Case{"pelk://run", ""},
                        Case{"pelk://run?recipe=%3Cb%3Ehi%3C/b%3E", "<b>hi</b>"}}) {
    hl::clear_log(*app_);
    handle_deep_link(*app_, c.link);
    EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"notify", {"no slice called that", c.body}}})) << c.link;
  }
  // Without a current project, even a name that exists in the wheel is reported as missing.
  state_->inner.project.reset();
  hl::clear_log(*app_);
  handle_deep_link(*app_, "pelk://run?recipe=commit");
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"notify", {"no slice called that", "commit"}}}));
}

TEST_F(AppLinks, ARunLinkWithAPathMakesItCurrentFirst) {
  file("dev/app/.pelk.yml", "wheel:\n- name: commit\n  run: git commit\n");
  // The path is applied before the name is looked up. The wheel comes from dev/app/.pelk.yml,
  // "Commit" matches "commit", and the project is now named after the folder, "app", not the "App"
  // that current() sets.
  handle_deep_link(*app_, "pelk://run?path=" + app_dir_ + "&recipe=Commit");
  auto direct = hl::log_of(*app_, "emit_to");
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_NE(direct[0].args[2].find(R"x("confirm":"run commit? (in app, from a link)")x"), std::string::npos);
}

TEST_F(AppLinks, TheLinkEventTakesAnArrayOfValidUrlsOnly) {
  // The uppercase scheme is accepted here, unlike in a direct handle_deep_link call, because the
  // event's URLs are normalised first. The links are then handled in array order.
  hl::raise_event(*app_, "deep-link://new-url", R"(["PELK://wheel?ring=git","pelk://wheel?ring=jobs"])");
  EXPECT_EQ(summons(),
            (std::vector<std::string>{R"({"flicking":false,"ring":"git"})", R"({"flicking":false,"ring":"jobs"})"}));
  // One bad element, such as a space in a host or a number, drops the whole array. A bare string,
  // an object and broken JSON are ignored as well.
  for (const char* ignored : {R"(["pelk://wheel","pelk://wh eel"])", R"(["pelk://wheel",7])", R"("pelk://wheel")",
                              R"({"a":"pelk://wheel"})", "not json", R"(["pelk://wheel")"}) {
    hl::clear_log(*app_);
    hl::raise_event(*app_, "deep-link://new-url", ignored);
    EXPECT_TRUE(hl::log(*app_).empty()) << ignored;
  }
}

TEST_F(AppLinks, ASecondStartHandsOnItsFirstLinkElseTogglesThePanel) {
  // Only the first pelk link among the arguments is handled. Flags and later links are skipped,
  // and the panel is not toggled.
  on_second_instance(*app_, {"/usr/bin/pelk", "--flag", "pelk://wheel?ring=utils", "pelk://wheel?ring=jobs"}, "/");
  EXPECT_EQ(summons(), std::vector<std::string>{R"({"flicking":false,"ring":"utils"})"});
  EXPECT_FALSE(hl::window_visible(*app_, "menu"));

  hl::clear_log(*app_);
  on_second_instance(*app_, {"pelk://wheel"}, "/");
  EXPECT_EQ(summons().size(), 1u) << "the program's own path is scanned too";

  // Without an acceptable link, even when the only candidates are uppercase or malformed, each
  // second start flips the panel.
  for (const std::vector<std::string>& plain :
       {std::vector<std::string>{"/usr/bin/pelk"}, std::vector<std::string>{"pelk", "PELK://wheel", "pelk:/"}}) {
    bool before = hl::window_visible(*app_, "menu");
    on_second_instance(*app_, plain, "/");
    EXPECT_NE(hl::window_visible(*app_, "menu"), before);
  }
}

TEST_F(AppLinks, AFirstStartActsOnlyOnItsLink) {
  // A first start never toggles the panel, and only a link in its arguments has any effect.
  on_first_start(*app_, {"/usr/bin/pelk"});
  EXPECT_TRUE(hl::log(*app_).empty()) << "a plain start shows nothing";
  on_first_start(*app_, {"/usr/bin/pelk", "pelk://wheel?ring=agents"});
  EXPECT_EQ(summons(), std::vector<std::string>{R"({"flicking":false,"ring":"agents"})"});
}

}  // namespace
}  // namespace pelk
