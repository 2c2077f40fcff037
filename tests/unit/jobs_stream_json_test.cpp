// Stream-json progress: recorded transcripts of three agents, the rules line
// by line, and lines no agent should write.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "jobs/stream_json.hpp"

namespace pelk {
namespace {

// Reads the fixture whole and in binary mode, so CR bytes and stray bytes reach the formatter
// unchanged. A file that can't be opened gives an empty string, so the comparison fails instead of
// the test crashing.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(PELK_SOURCE_DIR) + "/tests/unit/fixtures/jobs/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Feeds a transcript line by line, as the readers cut it at LF.
std::string feed(StreamState& state, const std::string& transcript) {
  // Each piece is passed without its LF, but any CR is kept, so CRLF handling is left to
  // format_stream_line. A final LF yields no extra empty line, because at then equals size(); two
  // LFs in a row do yield an empty line. For example, "a\n\nb" gives "a", "", "b".
  std::string out;
  std::size_t at = 0;
  while (at < transcript.size()) {
    std::size_t lf = transcript.find('\n', at);
    if (lf == std::string::npos) lf = transcript.size();
    out += format_stream_line(state, std::string_view(transcript).substr(at, lf - at));
    at = lf + 1;
  }
  return out;
}

// Each transcript is fed through a fresh state. Its output must match the .expected file byte for
// byte, and the final session id and result flag must match the row. The codex row expects neither
// to be set.
TEST(JobsStreamJson, RecordedTranscripts) {
  struct Row {
    const char* name;
    std::optional<std::string> session;
    std::optional<bool> result_ok;
  } rows[] = {
      {"claude_stream", "5b1f0c2e-4a4e-4c71-9d55-1f0e3c9a7b21", true},
      {"codex_stream", std::nullopt, std::nullopt},
      {"gemini_stream", "c2a3f1d0-7e51-4b8e-a1d2-0f6b3c4d5e6f", false},
  };
  for (const Row& r : rows) {
    StreamState state;
    // Both the project folder and its real path are listed, so paths under either one get
    // shortened.
    state.prefixes = {"/home/dev/app/", "/real/home/dev/app/"};
    EXPECT_EQ(feed(state, fixture(std::string(r.name) + ".jsonl")), fixture(std::string(r.name) + ".expected"))
        << r.name;
    EXPECT_EQ(state.session_id, r.session) << r.name;
    EXPECT_EQ(state.result_ok, r.result_ok) << r.name;
  }
}

// Pairs an input line with the exact text it must produce.
struct LineCase {
  const char* line;
  const char* text;
};

// One state is shared by all the cases, so a case may depend on what earlier lines stored.
void expect_lines(StreamState& state, std::initializer_list<LineCase> cases) {
  for (const LineCase& c : cases) EXPECT_EQ(format_stream_line(state, c.line), c.text) << c.line;
}

// Only a single JSON object with a string "type" is interpreted; anything else comes back with an
// LF added. An empty line or a lone CR gives nothing, and one trailing CR is dropped: "abc\r\r"
// keeps one. Trailing commas, comments and trailing text make a line non-JSON. A non-string type
// stops the session_id on the same line from being read.
TEST(JobsStreamJson, PlainAndNonObjectLinesPassThrough) {
  StreamState state;
  expect_lines(state, {
                          {"", ""},
                          {"\r", ""},
                          {"abc\r", "abc\n"},
                          {"abc\r\r", "abc\r\n"},
                          {"  ", "  \n"},
                          {"42", "42\n"},
                          {"\"text\"", "\"text\"\n"},
                          {"[1,2]", "[1,2]\n"},
                          {"null", "null\n"},
                          {" {\"a\":1} ", " {\"a\":1} \n"},
                          {"{\"type\":1,\"session_id\":\"s1\"}", "{\"type\":1,\"session_id\":\"s1\"}\n"},
                          {"{\"session_id\":\"s2\"}", "{\"session_id\":\"s2\"}\n"},
                          {"{\"type\":\"result\"} trailing", "{\"type\":\"result\"} trailing\n"},
                          {"{\"type\":\"result\",}", "{\"type\":\"result\",}\n"},
                          {"/* c */ {\"type\":\"result\"}", "/* c */ {\"type\":\"result\"}\n"},
                      });
  EXPECT_FALSE(state.session_id);  // none of these carried a usable one
  EXPECT_FALSE(state.result_ok);
}

// Space and tab around the object are allowed. A BOM or a NUL on either side makes the line plain
// text, which passes through unchanged.
TEST(JobsStreamJson, OnlyWhiteSpaceMaySurroundTheValue) {
  using namespace std::string_literals;
  const std::string result = R"({"type":"result","subtype":"success"})";
  struct Row {
    std::string line;
    std::string text;
  } rows[] = {
      {" \t" + result + " \t", "✦ success\n"},
      {"\xEF\xBB\xBF" + result, "\xEF\xBB\xBF" + result + "\n"},
      {" \xEF\xBB\xBF" + result, " \xEF\xBB\xBF" + result + "\n"},
      {result + "\0garbage"s, result + "\0garbage\n"s},
      {result + "\0"s, result + "\0\n"s},
      {"\0"s + result, "\0"s + result + "\n"},
  };
  for (const Row& r : rows) {
    StreamState state;
    EXPECT_EQ(format_stream_line(state, r.line), r.text) << r.line;
    // The result flag must be set exactly when the line was read as a result.
    EXPECT_EQ(state.result_ok.has_value(), r.text == "✦ success\n") << r.line;
  }
}

// A session id is taken from a line of any type, as long as the type is a string. A non-string
// session_id (7) keeps the earlier id, and a later string id replaces it. Non-result lines such as
// "system" print nothing.
TEST(JobsStreamJson, SessionIdFromAnyTypedLine) {
  StreamState state;
  expect_lines(state, {{"{\"type\":\"system\",\"session_id\":\"s1\"}", ""}});
  EXPECT_EQ(state.session_id, "s1");
  expect_lines(state, {{"{\"type\":\"other\",\"session_id\":7}", ""}});
  EXPECT_EQ(state.session_id, "s1");
  expect_lines(state, {{"{\"type\":\"result\",\"subtype\":\"success\",\"session_id\":\"s2\"}", "✦ success\n"}});
  EXPECT_EQ(state.session_id, "s2");
}

// The rows show the rules. A boolean is_error decides ok; otherwise only subtype "success" counts
// as ok. A string result is shown unless it is empty or equals last_text, in which case "served"
// or "flopped" is shown. If result is missing or not a string, the subtype is shown; with no
// subtype, "served" or "flopped". An array permission_denials adds a count line that is singular
// for 1, and an empty array or an object adds nothing.
TEST(JobsStreamJson, ResultLines) {
  struct Row {
    const char* last_text;
    const char* line;
    const char* text;
    bool ok;
  } rows[] = {
      {"", R"({"type":"result","is_error":false,"result":"","subtype":"success"})", "✦ served\n", true},
      {"", R"({"type":"result","is_error":false,"result":"All done."})", "✦ All done.\n", true},
      {"All done.", R"({"type":"result","is_error":false,"result":"All done."})", "✦ served\n", true},
      {"All done.", R"({"type":"result","is_error":true,"result":"All done."})", "✗ flopped\n", false},
      {"", R"({"type":"result","subtype":"error_max_turns"})", "✗ error_max_turns\n", false},
      {"", R"({"type":"result","subtype":"success"})", "✦ success\n", true},
      {"", R"({"type":"result"})", "✗ flopped\n", false},
      {"", R"({"type":"result","is_error":"false","subtype":"success","result":"ok"})", "✦ ok\n", true},
      {"", R"({"type":"result","is_error":"true","subtype":"error_during_execution","result":5})",
       "✗ error_during_execution\n", false},
      {"", R"({"type":"result","is_error":true,"result":"boom","permission_denials":[{}]})",
       "✗ boom\n(1 step was blocked by auto mode)\n", false},
      {"", R"({"type":"result","is_error":false,"result":"ok","permission_denials":[1,2,3]})",
       "✦ ok\n(3 steps were blocked by auto mode)\n", true},
      {"", R"({"type":"result","is_error":false,"result":"ok","permission_denials":[]})", "✦ ok\n", true},
      {"", R"({"type":"result","is_error":false,"result":"ok","permission_denials":{"a":1}})", "✦ ok\n", true},
  };
  for (const Row& r : rows) {
    StreamState state;
    state.last_text = r.last_text;
    EXPECT_EQ(format_stream_line(state, r.line), r.text) << r.line;
    EXPECT_EQ(state.result_ok, r.ok) << r.line;
    // A result line reads last_text to skip a repeat but must leave it as it was.
    EXPECT_EQ(state.last_text, r.last_text) << "a result never changes the last text";
  }
}

// result_ok is overwritten by each result line, so the later false is_error wins.
TEST(JobsStreamJson, TheLastResultLineDecides) {
  StreamState state;
  (void)format_stream_line(state, R"({"type":"result","is_error":true})");
  (void)format_stream_line(state, R"({"type":"result","is_error":false})");
  EXPECT_EQ(state.result_ok, true);
}

// assistant wraps items in message.content; tool wraps one tool_use item whose fields are given
// raw.
std::string assistant(const std::string& items) {
  return R"({"type":"assistant","message":{"content":[)" + items + "]}}";
}
std::string tool(const std::string& input_and_name) {
  return assistant(R"({"type":"tool_use",)" + input_and_name + "}");
}

// The third prefix "/w/" shows that only one prefix is stripped: "/w/app//w/x" becomes "/w/x", and
// "/w/other" becomes "other". A path equal to a prefix leaves no detail. Names are lowercased,
// including Greek, and a missing or non-string name becomes "tool". "command" is used before
// "file_path" only when it is a string, and "url" wins over "prompt" and "description". Each LF
// becomes a space while CR is kept.
TEST(JobsStreamJson, AssistantItems) {
  StreamState state;
  state.prefixes = {"/w/app/", "/real/w/app/", "/w/"};
  // 160 characters fit and the 161st is replaced by "…". e160 is 320 bytes, yet it is cut at the
  // same point, so the limit counts characters, not bytes.
  std::string c160(160, 'c');
  std::string e160;
  for (int i = 0; i < 160; ++i) e160 += "é";
  struct Row {
    std::string line;
    std::string text;
  } rows[] = {
      {tool(R"("name":"Bash","input":{"command":"npm test"})"), "→ bash: npm test\n"},
      {tool(R"("name":"Bash")"), "→ bash\n"},
      {tool(R"("input":{"command":"ls"})"), "→ tool: ls\n"},
      {tool(R"("name":7,"input":{"command":"ls"})"), "→ tool: ls\n"},
      {tool(R"("name":"ΟΔΟΣ","input":{})"), "→ οδος\n"},
      {tool(R"("name":"Read","input":{"command":["x"],"file_path":"/w/app/a.txt"})"), "→ read: a.txt\n"},
      {tool(R"("name":"T","input":{"prompt":"p","url":"u","description":"d"})"), "→ t: u\n"},
      {tool(R"("name":"T","input":"not an object")"), "→ t\n"},
      {tool(R"("name":"T","input":{"path":"/w/app/"})"), "→ t\n"},
      {tool(R"("name":"T","input":{"path":"/real/w/app/x"})"), "→ t: x\n"},
      {tool(R"("name":"T","input":{"path":"/w/other"})"), "→ t: other\n"},
      {tool(R"("name":"T","input":{"path":"/w/app//w/x"})"), "→ t: /w/x\n"},
      {tool(R"("name":"T","input":{"command":"a\nb\r\nc"})"), "→ t: a b\r c\n"},
      {tool(R"("name":"T","input":{"command":")" + c160 + R"("})"), "→ t: " + c160 + "\n"},
      {tool(R"("name":"T","input":{"command":")" + c160 + R"(d"})"), "→ t: " + c160 + "…\n"},
      {tool(R"("name":"T","input":{"command":")" + e160 + R"(é"})"), "→ t: " + e160 + "…\n"},
      {assistant(R"({"type":"text","text":"one"},{"type":"tool_use","name":"X"},{"type":"text","text":"two"})"),
       "one\n\n→ x\ntwo\n\n"},
      {assistant(R"(1,"s",null,{"text":"no type"},{"type":5},{"type":"thinking","thinking":"hm"})"), ""},
      {R"({"type":"assistant","message":{"content":"a string"}})", ""},
      {R"({"type":"assistant","message":"no object"})", ""},
      {R"({"type":"assistant"})", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(format_stream_line(state, r.line), r.text) << r.line;
}

// Each text item overwrites last_text. A missing or non-string text prints as empty and stores "".
// In the last line, "b" is in an array, so last_text ends as "".
TEST(JobsStreamJson, TextItemsSetTheLastText) {
  StreamState state;
  EXPECT_EQ(format_stream_line(state, assistant(R"({"type":"text","text":"hello"})")), "hello\n\n");
  EXPECT_EQ(state.last_text, "hello");
  EXPECT_EQ(format_stream_line(state, assistant(R"({"type":"text"})")), "\n\n");
  EXPECT_EQ(state.last_text, "");
  EXPECT_EQ(format_stream_line(state, assistant(R"({"type":"text","text":"a"},{"type":"text","text":["b"]})")),
            "a\n\n\n\n");
  EXPECT_EQ(state.last_text, "");
}

// Wraps items in the content of a user message.
std::string user(const std::string& items) { return R"({"type":"user","message":{"content":[)" + items + "]}}"; }

// Only tool_result items with a boolean true is_error print. The line is cut at the first LF,
// dropping a CR just before it, while a lone CR is kept. Array content joins the string "text"
// fields of object items with a space before cutting, so "x", "y\nz" gives "x y". Non-string
// content shows as empty. The limit is 200 characters, and each failed item prints its own line.
TEST(JobsStreamJson, FailedToolResults) {
  StreamState state;
  std::string a200(200, 'a');
  struct Row {
    std::string line;
    std::string text;
  } rows[] = {
      {user(R"({"type":"tool_result","is_error":true,"content":"no such file"})"), "  ✗ no such file\n"},
      {user(R"({"type":"tool_result","is_error":true})"), "  ✗ \n"},
      {user(R"({"type":"tool_result","is_error":true,"content":"first\r\nsecond"})"), "  ✗ first\n"},
      {user(R"({"type":"tool_result","is_error":true,"content":"a\rb"})"), "  ✗ a\rb\n"},
      {user(R"({"type":"tool_result","is_error":true,"content":"\nrest"})"), "  ✗ \n"},
      {user(
           R"({"type":"tool_result","is_error":true,"content":[{"text":"x"},"s",{"text":1},{"type":"text","text":"y\nz"}]})"),
       "  ✗ x y\n"},
      {user(R"({"type":"tool_result","is_error":true,"content":42})"), "  ✗ \n"},
      {user(R"({"type":"tool_result","is_error":true,"content":")" + a200 + R"("})"), "  ✗ " + a200 + "\n"},
      {user(R"({"type":"tool_result","is_error":true,"content":")" + a200 + R"(b"})"), "  ✗ " + a200 + "…\n"},
      {user(R"({"type":"tool_result","is_error":false,"content":"fine"})"), ""},
      {user(R"({"type":"tool_result","is_error":"true","content":"fine"})"), ""},
      {user(R"({"type":"tool_result","content":"fine"})"), ""},
      {user(R"({"type":"text","is_error":true,"content":"x"})"), ""},
      {user(
           R"({"type":"tool_result","is_error":true,"content":"1"},{"type":"tool_result","is_error":true,"content":"2"})"),
       "  ✗ 1\n  ✗ 2\n"},
      {R"({"type":"user","message":{"content":"text"}})", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(format_stream_line(state, r.line), r.text) << r.line;
}

// Each invalid byte becomes U+FFFD (EF BF BD). Inside a JSON string, bad UTF-8 makes the whole
// line non-JSON, so the session id is not taken. NUL bytes, a cut-off line and an out-of-range
// number all pass through as text.
TEST(JobsStreamJson, BytesNoAgentShouldWrite) {
  StreamState state;
  // Bad UTF-8: outside JSON, and inside a JSON string (which makes it not JSON).
  EXPECT_EQ(format_stream_line(state, "ok \xFF\xFE end"), "ok \xEF\xBF\xBD\xEF\xBF\xBD end\n");
  EXPECT_EQ(format_stream_line(state, "{\"type\":\"assistant\",\"session_id\":\"\xC3\"}"),
            "{\"type\":\"assistant\",\"session_id\":\"\xEF\xBF\xBD\"}\n");
  EXPECT_FALSE(state.session_id);
  // A NUL byte in the middle of a line.
  EXPECT_EQ(format_stream_line(state, std::string_view("a\0b", 3)), std::string("a\0b\n", 4));
  // A cut-off line, as the waiter flushes it.
  EXPECT_EQ(format_stream_line(state, R"({"type":"result","is_error":fal)"), "{\"type\":\"result\",\"is_error\":fal\n");
  // Numbers out of range are not JSON either.
  EXPECT_EQ(format_stream_line(state, R"({"type":"result","n":1e999})"), "{\"type\":\"result\",\"n\":1e999}\n");
}

TEST(JobsStreamJson, VeryLongLines) {
  StreamState state;
  // Huge texts are compared without printing them.
  auto same = [](const std::string& got, const std::string& want) {
    EXPECT_TRUE(got == want) << "got " << got.size() << " bytes: " << got.substr(0, 120);
  };
  // A text item of 4 MB.
  std::string big(4 << 20, 'x');
  same(format_stream_line(state, assistant(R"({"type":"text","text":")" + big + R"("})")), big + "\n\n");

  // Millions of nested brackets, unterminated and terminated: nothing deep is
  // kept, and the answer is the one a shallow line gives.
  std::string open(1 << 20, '[');
  same(format_stream_line(state, open), open + "\n");
  // 2^18 nested empty arrays sit between two items, and 100 more sit inside input. The text item
  // and the tool_use after the nesting must still be found, with "path" read as the detail.
  std::string deep = assistant(R"({"type":"text","text":"deep"},)" + std::string(1 << 18, '[') +
                               std::string(1 << 18, ']') + R"(,{"type":"tool_use","name":"T","input":{"x":)" +
                               std::string(100, '[') + std::string(100, ']') + R"(,"path":"p"}})");
  same(format_stream_line(state, deep), "deep\n\n\u2192 t: p\n");
  // Only top-level elements are counted: the deep array and {} make 2.
  std::string deep_denials = R"({"type":"result","is_error":false,"result":"r","permission_denials":[)" +
                             std::string(200, '[') + std::string(200, ']') + ",{}]}";
  same(format_stream_line(state, deep_denials), "\u2726 r\n(2 steps were blocked by auto mode)\n");
  // 200 unclosed braces make the line invalid, so it passes through unchanged.
  std::string unbalanced = R"({"type":"result","permission_denials":[)" + std::string(200, '{') + "]}";
  same(format_stream_line(state, unbalanced), unbalanced + "\n");

  // A megabyte of bytes that are not UTF-8.
  std::string junk(1 << 20, '\x80');
  std::string repaired;
  for (int i = 0; i < (1 << 20); ++i) repaired += "\xEF\xBF\xBD";
  same(format_stream_line(state, junk), repaired + "\n");
}

}  // namespace
}  // namespace pelk
