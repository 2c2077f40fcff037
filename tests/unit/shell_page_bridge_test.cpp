// How the bridge answers a page's command: the program's commands through the
// command handler, the window shell's own commands through the pages'
// capability, and nothing at all for a page of any other origin.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "shell/headless/headless.hpp"
#include "shell/page_bridge.hpp"

namespace pelk::shell {
namespace {

constexpr char kViewer[] = "viewer-0123456789abcdef0123456789abcdef";

struct Fixture {
  std::shared_ptr<App> app = headless::make_app();
  std::vector<std::string> calls;  // "window name [bytes] args" as the handler saw them
  CommandHandler handler = [this](App&, const CommandCall& c, Reply reply) {
    const std::string& name = c.name;
    calls.push_back(c.window + " " + name + (c.bytes_payload ? " bytes " : " ") + c.args);
    if (name == "menu_state") return reply.answer(std::string(R"({"version":"0.1.0"})"));
    if (name == "use_project") return reply.answer(fail("that folder's gone: \"C:\\x\"\n"));
    reply.not_found();
  };

  BridgeReply call(const std::string& label, const std::string& name, const std::string& args = "{}",
                   const std::string& url = "pelkapp://app/index.html", bool bytes = false) {
    return route_page_call(*app, handler, PageCall{label, url, name, args, bytes});
  }
};

TEST(ShellPageBridge, EnvelopesAreExactJson) {
  EXPECT_EQ(ok_envelope(R"({"a":[1,2]})"), R"({"ok":true,"value":{"a":[1,2]}})");
  EXPECT_EQ(ok_envelope(""), R"({"ok":true,"value":null})");
  EXPECT_EQ(error_envelope("Command x not found"), R"({"ok":false,"error":"Command x not found"})");
  EXPECT_EQ(folder_envelope(std::nullopt), R"({"ok":true,"value":null})");
  // Quotes, backslashes, line breaks, script-closing text and bad UTF-8 travel
  // as one JSON string.
  std::string nasty = "a \"b\" \\c\n</script>'); \xff end";
  auto parsed = parse_json(folder_envelope(nasty));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ((*parsed)["value"].get<std::string>(), "a \"b\" \\c\n</script>'); \xEF\xBF\xBD end");
  auto err = parse_json(error_envelope(nasty));
  ASSERT_TRUE(err.ok());
  EXPECT_EQ((*err)["ok"], false);
}

TEST(ShellPageBridge, ProgramCommandsGoToTheHandlerFromEveryPage) {
  Fixture f;
  for (const char* label : {"wheel", "menu", kViewer}) {
    auto r = f.call(label, "menu_state");
    EXPECT_EQ(r.kind, BridgeReply::Kind::Answer);
    EXPECT_EQ(r.envelope, R"({"ok":true,"value":{"version":"0.1.0"}})") << label;
  }
  auto refused = f.call("menu", "use_project", R"({"path":"C:\\x"})");
  EXPECT_EQ(refused.envelope, R"({"ok":false,"error":"that folder's gone: \"C:\\x\"\n"})");
  EXPECT_EQ(f.call("wheel", "no_such_thing").envelope, R"({"ok":false,"error":"Command no_such_thing not found"})");
  // A page that sent no arguments: the handler sees null and decides.
  f.calls.clear();
  f.call("wheel", "menu_state", "");
  // Raw bytes reach the handler as they came, marked as bytes, with the
  // sending window's label.
  f.call(kViewer, "menu_state", std::string("\xff\0{", 3), "pelkapp://app/viewer.html", true);
  f.call("menu", "menu_state", "", "pelkapp://app/menu.html", true);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"wheel menu_state null",
                                               std::string(kViewer) + " menu_state bytes " + std::string("\xff\0{", 3),
                                               "menu menu_state bytes "}));
}

TEST(ShellPageBridge, ShellCommandsFollowTheCapability) {
  struct Case {
    const char* label;
    const char* name;
    BridgeReply::Kind kind;
    const char* envelope;
  };
  using K = BridgeReply::Kind;
  for (const Case& c : {
           Case{"wheel", "event.listen", K::Answer, R"({"ok":true,"value":null})"},
           Case{"menu", "event.listen", K::Answer, R"({"ok":true,"value":null})"},
           Case{kViewer, "event.listen", K::Answer, R"({"ok":true,"value":null})"},
           Case{"menu", "dialog.open", K::PickFolder, ""},
           // Granted, but nothing of ours answers it.
           Case{"wheel", "app.version", K::Answer, R"({"ok":false,"error":"Command app.version not found"})"},
           // Not granted, or not to this window.
           Case{"viewer", "event.listen", K::Answer,
                R"({"ok":false,"error":"Command event.listen not allowed by ACL"})"},
           Case{"wheelx", "event.listen", K::Answer,
                R"({"ok":false,"error":"Command event.listen not allowed by ACL"})"},
           Case{"wheel", "window.show", K::Answer, R"({"ok":false,"error":"Command window.show not allowed by ACL"})"},
           Case{"menu", "dialog.message", K::Answer,
                R"({"ok":false,"error":"Command dialog.message not allowed by ACL"})"},
           Case{"wheel", "process.exit", K::Answer,
                R"({"ok":false,"error":"Command process.exit not allowed by ACL"})"},
       }) {
    Fixture f;
    auto r = f.call(c.label, c.name);
    EXPECT_EQ(r.kind, c.kind) << c.label << " " << c.name;
    EXPECT_EQ(r.envelope, c.envelope) << c.label << " " << c.name;
    EXPECT_TRUE(f.calls.empty()) << "the command handler saw " << c.name;
  }
}

// An answer that is not JSON text becomes an error, whether it comes at once
// or later from another thread (where it is checked, off the UI thread).
TEST(ShellPageBridge, AnAnswerThatIsNotJsonIsAnError) {
  const std::string refused = R"({"ok":false,"error":"the command's answer is not JSON"})";
  for (const std::string& answer : {std::string("{broken"), std::string("1 2"), std::string("\"\xff\"")}) {
    Fixture f;
    f.handler = [&answer](App&, const CommandCall&, Reply reply) { reply.answer(std::string(answer)); };
    EXPECT_EQ(f.call("wheel", "menu_state").envelope, refused) << answer;

    std::string later;
    Reply held;
    f.handler = [&held](App&, const CommandCall&, Reply reply) { held = std::move(reply); };
    auto r = route_page_call(*f.app, f.handler, PageCall{"wheel", "pelkapp://app/index.html", "menu_state", "{}"},
                             [&later](std::string envelope) { later = std::move(envelope); });
    EXPECT_EQ(r.kind, BridgeReply::Kind::Later);
    std::thread([&held, &answer] { held.answer(std::string(answer)); }).join();
    EXPECT_EQ(later, refused) << answer;
  }
}

TEST(ShellPageBridge, TheFolderChooserTakesThePagesTitle) {
  Fixture f;
  EXPECT_EQ(f.call("menu", "dialog.open", R"({"options":{"directory":true,"title":"use project"}})").title,
            "use project");
  EXPECT_EQ(f.call("menu", "dialog.open", R"({"options":{"title":7}})").title, "");
  EXPECT_EQ(f.call("menu", "dialog.open", "null").title, "");
}

TEST(ShellPageBridge, PagesOfAnyOtherOriginGetNothing) {
  for (const char* url : {"https://example.com/", "about:blank", "pelkapp://app.evil/index.html", "",
                          "file:///work/main/web/dist/index.html", "http://localhost:1420/"}) {
    for (const char* name : {"menu_state", "event.listen", "dialog.open", "no_such_thing"}) {
      Fixture f;
      auto r = f.call("wheel", name, "{}", url);
      EXPECT_EQ(r.kind, BridgeReply::Kind::Ignore) << url << " " << name;
      EXPECT_TRUE(r.envelope.empty());
      EXPECT_TRUE(f.calls.empty()) << url << " reached the command handler";
    }
  }
}

}  // namespace
}  // namespace pelk::shell
