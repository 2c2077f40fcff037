// The pages' capability: which shell commands which windows may call.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "page_policy/capability.hpp"

namespace pelk::pages {
namespace {

// The module counts add up to 112: 8+1+4+5+22+17+2+8+1+12+4+28.
TEST(PagesCapability, GrantsTheCommandsOfTheTwelveModulesInSortedOrder) {
  auto table = granted_shell_commands();
  EXPECT_EQ(table.size(), 112u);
  std::map<std::string_view, int> per_module;
  for (const auto& c : table) ++per_module[c.module];
  const std::map<std::string_view, int> want = {{"app", 8},       {"dialog", 1},        {"event", 4},   {"image", 5},
                                                {"menu", 22},     {"notification", 17}, {"opener", 2},  {"path", 8},
                                                {"resources", 1}, {"tray", 12},         {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_module, want);
  auto in_order = [](const ShellCommand& a, const ShellCommand& b) {
    return a.module != b.module ? a.module < b.module : a.command < b.command;
  };
  // adjacent_find with the negated order finds the first pair that is not strictly increasing, so
  // a duplicate entry fails as well.
  EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(),
                                 [&](const auto& a, const auto& b) { return !in_order(a, b); }) == table.end())
      << "the check is a binary search over strictly sorted entries";
}

TEST(PagesCapability, ChecksWindowCommandAndOrigin) {
  const std::string viewer = "viewer-0123456789abcdef0123456789abcdef";
  struct Case {
    std::string label, command;
    bool local, allowed;
  };
  // The allowed labels are wheel, menu and anything matching viewer- followed by a star, so
  // "viewer-" passes and "viewer" does not. With local false, every call is refused.
  const Case cases[] = {
      // What the pages call.
      {"wheel", "event.listen", true, true},
      {"menu", "event.listen", true, true},
      {"menu", "dialog.open", true, true},
      {viewer, "event.listen", true, true},
      {"viewer-", "event.listen", true, true},
      {"wheel", "opener.open_url", true, true},
      {"menu", "window.scale_factor", true, true},
      // Other windows, other origins.
      {"viewer", "event.listen", true, false},
      {"viewerx", "event.listen", true, false},
      {"settings", "event.listen", true, false},
      {"wheel2", "event.listen", true, false},
      {"", "event.listen", true, false},
      {"wheel", "event.listen", false, false},
      {viewer, "dialog.open", false, false},
      // Nothing that changes windows, the program or the desktop.
      {"wheel", "window.show", true, false},
      {"wheel", "window.hide", true, false},
      {"wheel", "window.set_position", true, false},
      {"wheel", "window.set_size", true, false},
      {"wheel", "window.set_focus", true, false},
      {"wheel", "window.close", true, false},
      {"wheel", "window.create", true, false},
      {"wheel", "webview.create_webview", true, false},
      {"menu", "process.exit", true, false},
      {"menu", "app.exit", true, false},
      {"menu", "autostart.enable", true, false},
      {"menu", "global_shortcut.register", true, false},
      {"menu", "deep_link.register", true, false},
      {"menu", "updater.check", true, false},
      {"menu", "updater.download_and_install", true, false},
      {"menu", "opener.open_path", true, false},
      {"menu", "dialog.message", true, false},
      {"menu", "dialog.ask", true, false},
      {"menu", "dialog.confirm", true, false},
      {"menu", "dialog.save", true, false},
      // Names that are not module.command.
      {"menu", "listen", true, false},
      {"menu", "event.", true, false},
      {"menu", ".listen", true, false},
      {"menu", "event.listen.x", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " " + c.command);
    auto r = check_shell_command(c.label, c.command, c.local);
    EXPECT_EQ(r.ok(), c.allowed);
    if (!c.allowed) {
      // Every refusal carries the same text, malformed names included.
      EXPECT_EQ(r.error(), "Command " + c.command + " not allowed by ACL");
    }
  }
}

TEST(PagesCapability, LabelPatternsMatchWithStars) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  // A star matches any run of characters, the empty run too. The match is anchored at both ends,
  // so "a*b" accepts "abab" only by taking its last b, and it rejects "abba".
  const Case cases[] = {
      {"wheel", "wheel", true},         {"wheel", "whee", false},
      {"wheel", "wheels", false},       {"viewer-*", "viewer-", true},
      {"viewer-*", "viewer-ab", true},  {"viewer-*", "viewer", false},
      {"viewer-*", "xviewer-a", false}, {"*", "", true},
      {"a*b*c", "axxbyyc", true},       {"a*b", "abab", true},
      {"a*b", "abba", false},           {"a*c", "abcbd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(label_matches(c.pattern, c.label), c.match) << c.pattern << " " << c.label;
}

TEST(PagesCapability, OpenerScopeAllowsMailPhoneAndWebLinksOnly) {
  for (const char* url : {"mailto:a@b.c", "tel:+420123", "http://example.com/", "https://example.com/x?y"}) {
    EXPECT_TRUE(opener_url_allowed(url)) << url;
  }
  // "httpx" fails, so the scheme has to match exactly rather than as a prefix. Plain paths and the
  // empty string are refused as well.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "httpx://x", "/etc/passwd", ""}) {
    EXPECT_FALSE(opener_url_allowed(url)) << url;
  }
}

TEST(PagesCapability, ShellCommandsAreTheDottedNames) {
  EXPECT_TRUE(is_shell_command("event.listen"));
  EXPECT_FALSE(is_shell_command("menu_state"));
  // Unknown commands get this fixed wording.
  EXPECT_EQ(command_not_found("nope"), "Command nope not found");
}

}  // namespace
}  // namespace pelk::pages
