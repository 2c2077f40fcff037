// What a request of our page scheme is answered with: the URL a window loads,
// the headers that travel with each file, and not-found for anything outside
// the table or the origin; the viewer's text, read only by the viewer window
// it was opened for.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "page_policy/app_config.hpp"
#include "page_policy/page_table.hpp"
#include "shell/page_scheme.hpp"

namespace pelk::shell {
namespace {

// Built on first use from the embedded page table and then shared by every test in this file,
// since a function-local static lives for the rest of the process.
const Config& config() {
  static const Config c = build_app_config(embedded_page_table());
  return c;
}

// Turns a response's header list into a map so a test can look a header up by name. A name that
// appears twice fails the running test here, instead of the later value quietly replacing the
// earlier one, so every test that uses this map also checks for duplicate headers.
std::map<std::string, std::string> header_map(const PageResponse& r) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : r.headers) {
    EXPECT_EQ(out.count(k), 0u) << "header given twice: " << k;
    out[k] = v;
  }
  return out;
}

TEST(ShellPageScheme, WindowsLoadTheirPagesUnderTheOneOrigin) {
  EXPECT_EQ(page_url("index.html"), "pelkapp://app/index.html");
  EXPECT_EQ(page_url("/menu.html"), "pelkapp://app/menu.html");
  EXPECT_EQ(page_url("viewer.html?kind=diff&arg=tree%3A%2Fsrc"),
            "pelkapp://app/viewer.html?kind=diff&arg=tree%3A%2Fsrc");
  for (const char* own : {"pelkapp://app/index.html", "pelkapp://app/viewer.html?kind=log"})
    EXPECT_TRUE(is_own_page_url(own)) << own;
  // Several refused forms still begin with the right scheme and host text ("app.evil",
  // "app@evil"), so a prefix test on the string would wrongly pass them. The bare origin without a
  // path, an upper-case scheme and the empty string are refused as well.
  for (const char* other : {"", "pelkapp://app", "pelkapp://app.evil/index.html", "pelkapp://app@evil/index.html",
                            "pelkapp://other/index.html", "PELKAPP://app/index.html", "https://app/index.html",
                            "about:blank", "file:///index.html", "http://localhost:1420/"})
    EXPECT_FALSE(is_own_page_url(other)) << other;
}

// Every file in the embedded table is asked for under the one origin. Each must carry its table
// MIME type and nosniff, and only paths ending in .html get exactly one Content-Security-Policy.
// Other files get none and must come back at their original size byte for byte. Pages are exempt
// from the size check because answering writes the nonce into them.
TEST(ShellPageScheme, EveryFileCarriesItsTypeAndNoSniffingOnlyPagesAPolicy) {
  for (const PageFile& f : pages::embedded_page_files()) {
    std::string url = "pelkapp://app" + std::string(f.path);
    // The third argument is the nonce that answering threads into a page's policy and markup. Here
    // only its presence matters, not its value.
    auto r = answer_page_request(config(), url, "bm9uY2Vub25jZW5vbmNlMTI=");
    ASSERT_TRUE(r.ok()) << url << ": " << r.error();
    auto h = header_map(*r);
    EXPECT_EQ(h["Content-Type"], f.mime) << url;
    EXPECT_EQ(h["X-Content-Type-Options"], "nosniff") << url;
    bool html = std::string(f.path).ends_with(".html");
    EXPECT_EQ(h.count("Content-Security-Policy"), html ? 1u : 0u) << url;
    if (!html) {
      EXPECT_EQ(r->body.size(), f.original_size) << url;  // pages may take a nonce
    }
  }
}

// The query and the fragment after viewer.html must not stop the lookup. The nonce passed in must
// appear quoted as 'nonce-…' in the policy and as a nonce="…" attribute in the body. No
// data-pelk-nonce text may remain in the body.
TEST(ShellPageScheme, TheViewerWithItsQueryGetsTheNonceInPageAndPolicy) {
  auto r = answer_page_request(config(), "pelkapp://app/viewer.html?kind=log&arg=abc#end", "Tm9uY2UxMjM0NTY3ODkwYQ==");
  ASSERT_TRUE(r.ok()) << r.error();
  auto h = header_map(*r);
  EXPECT_NE(h["Content-Security-Policy"].find("'nonce-Tm9uY2UxMjM0NTY3ODkwYQ=='"), std::string::npos);
  EXPECT_NE(r->body.find("nonce=\"Tm9uY2UxMjM0NTY3ODkwYQ==\""), std::string::npos);
  EXPECT_EQ(r->body.find("data-pelk-nonce"), std::string::npos);
}

// Lookup is exact on the path. The root, an unknown name, a trailing slash, other letter case, a
// doubled slash, a folder and a percent-escaped name are all not-found. So are another host,
// another scheme and the empty string.
TEST(ShellPageScheme, AnythingOutsideTheTableIsNotFound) {
  for (const char* url :
       {"pelkapp://app/", "pelkapp://app/nothing.html", "pelkapp://app/index.html/", "pelkapp://app/INDEX.HTML",
        "pelkapp://app//index.html", "pelkapp://app/assets/", "pelkapp://app/%69ndex.html",
        "pelkapp://other/index.html", "https://app/index.html", "pelkapp://app.evil/index.html", ""}) {
    // Any nonce will do, because only ok() is checked.
    auto r = answer_page_request(config(), url, "x");
    EXPECT_FALSE(r.ok()) << url;
  }
}

// ---- the viewer's text ----------------------------------------------------------

constexpr const char* kId = "0f1e2d3c-4b5a-4697-8877-665544332211";
// The asking window's label for a viewer. Cases below refuse both a prefix of it and the label
// with one character added, so the whole label must match.
constexpr const char* kLabel = "viewer-0123456789abcdef0123456789abcdef";

// Only the exact /viewer-text path under the one origin qualifies, with or without a query. A
// trailing slash, a longer name, a dot-dot segment, a doubled slash, another host, path or scheme,
// and the empty string are refused. A fragment is refused too, even though a page address may
// carry one.
TEST(ShellPageScheme, OnlyTheViewerTextPathIsTheViewersText) {
  for (const char* url : {"pelkapp://app/viewer-text", "pelkapp://app/viewer-text?kind=log&arg=x"})
    EXPECT_TRUE(is_viewer_text_url(url)) << url;
  for (const char* url :
       {"pelkapp://app/viewer-text/", "pelkapp://app/viewer-texts?kind=log", "pelkapp://app/viewer-text/../viewer.html",
        "pelkapp://app//viewer-text", "pelkapp://app.evil/viewer-text", "pelkapp://app/viewer.html?kind=log", "",
        "http://app/viewer-text", "pelkapp://app/viewer-text#x"})
    EXPECT_FALSE(is_viewer_text_url(url)) << url;
}

// viewer_text_request is given the request URL, the asking window's label and the address of the
// page that window shows. It yields kind and arg only when the label is the viewer's, the page is
// viewer.html under the one origin, and the page's query names the same text as the request's
// query.
TEST(ShellPageScheme, AViewerReadsOnlyTheTextItsWindowWasOpenedFor) {
  std::string log_query = std::string("?kind=log&arg=") + kId;
  struct Case {
    std::string query, label, page;  // the request's query, the asking window, its page's address
    std::optional<std::pair<std::string, std::string>> want;
  };
  auto viewer = [](const std::string& q) { return "pelkapp://app/viewer.html" + q; };
  // Decoding this arg: %3A gives ':', %2F gives '/', %20 and '+' both give a space, and %2B gives
  // '+'. The result is "tree:/home/u/my app x+", as the third case expects.
  std::string tree = "?kind=diff&arg=tree%3A%2Fhome%2Fu%2Fmy%20app+x%2B";
  std::string job = std::string("?kind=diff&arg=job%3A") + kId;
  // A fragment on the page address is ignored (second case). A page showing another query, or
  // none, is refused even with the right label. For a log, arg must be a job id. For a diff, arg
  // must be "tree:" with a non-empty absolute path free of NUL, or "job:" with an id. Kind is
  // case-sensitive, kind and arg must each appear exactly once, and no other parameter is allowed.
  const Case cases[] = {
      {log_query, kLabel, viewer(log_query), std::pair{"log", kId}},
      {log_query, kLabel, viewer(log_query) + "#end", std::pair{"log", kId}},
      {tree, kLabel, viewer(tree), std::pair{"diff", "tree:/home/u/my app x+"}},
      {job, kLabel, viewer(job), std::pair{"diff", std::string("job:") + kId}},
      // Another window, or a viewer whose page is not the viewer's, or that
      // was opened for another text.
      {log_query, "wheel", viewer(log_query), std::nullopt},
      {log_query, "menu", viewer(log_query), std::nullopt},
      {log_query, "", viewer(log_query), std::nullopt},
      {log_query, "viewer-0123", viewer(log_query), std::nullopt},
      {log_query, std::string(kLabel) + "0", viewer(log_query), std::nullopt},
      {log_query, kLabel, "pelkapp://app/index.html" + log_query, std::nullopt},
      {log_query, kLabel, "https://evil/viewer.html" + log_query, std::nullopt},
      {log_query, kLabel, viewer(job), std::nullopt},
      {log_query, kLabel, viewer(""), std::nullopt},
      {tree, kLabel, viewer(log_query), std::nullopt},
      // What the query may name: a job id for a log, a job or an absolute
      // folder for a diff, kind and arg once each and nothing else.
      {"?kind=log&arg=x", kLabel, viewer("?kind=log&arg=x"), std::nullopt},
      {"?kind=log&arg=", kLabel, viewer("?kind=log&arg="), std::nullopt},
      {"", kLabel, viewer(""), std::nullopt},
      {"?kind=diff&arg=tree%3Arel", kLabel, viewer("?kind=diff&arg=tree%3Arel"), std::nullopt},
      {"?kind=diff&arg=tree%3A", kLabel, viewer("?kind=diff&arg=tree%3A"), std::nullopt},
      {"?kind=diff&arg=tree%3A%2Fx%00y", kLabel, viewer("?kind=diff&arg=tree%3A%2Fx%00y"), std::nullopt},
      {"?kind=diff&arg=job%3Ax", kLabel, viewer("?kind=diff&arg=job%3Ax"), std::nullopt},
      {"?kind=diff&arg=file%3A%2Fetc%2Fpasswd", kLabel, viewer("?kind=diff&arg=file%3A%2Fetc%2Fpasswd"), std::nullopt},
      {"?kind=Log&arg=" + std::string(kId), kLabel, viewer("?kind=Log&arg=" + std::string(kId)), std::nullopt},
      {log_query + "&kind=diff", kLabel, viewer(log_query + "&kind=diff"), std::nullopt},
      {log_query + "&path=%2Fetc", kLabel, viewer(log_query + "&path=%2Fetc"), std::nullopt},
      {"?arg=" + std::string(kId), kLabel, viewer("?arg=" + std::string(kId)), std::nullopt},
  };
  for (const auto& c : cases) {
    // Each request is the viewer-text path with the case's query. ok() must agree with whether a
    // result is wanted, and a success must match both kind and arg.
    auto r = viewer_text_request("pelkapp://app/viewer-text" + c.query, c.label, c.page);
    SCOPED_TRACE(c.query + " from " + c.label + " showing " + c.page);
    // On a mismatch the message shows the unexpected result or the error.
    ASSERT_EQ(r.ok(), c.want.has_value()) << (r ? r->kind + " " + r->arg : r.error());
    if (r) {
      EXPECT_EQ(std::pair(r->kind, r->arg), *c.want);
    }
  }
  // An address longer than any the program makes is not read.
  std::string huge = "?kind=diff&arg=tree%3A%2F" + std::string(20000, 'a');
  // This 20000-byte path would be a valid absolute tree, so only its length gets it refused.
  EXPECT_FALSE(viewer_text_request("pelkapp://app/viewer-text" + huge, kLabel, viewer(huge)));
}

// viewer_text_args builds the command's JSON arguments, escaping the quote and the newline in arg.
// viewer_text_of takes the command's answer, an optional Result holding JSON text, and must read
// exactly one JSON string from it, allowing whitespace around the string.
TEST(ShellPageScheme, TheViewersTextComesOutOfTheCommandsAnswer) {
  ViewerTextAsk ask{"diff", "tree:/a \"b\"\n"};
  EXPECT_EQ(viewer_text_args(ask), R"({"kind":"diff","arg":"tree:/a \"b\"\n"})");
  struct Case {
    CommandAnswer answer;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {Result<std::string>(std::string(R"("line\n\u00e9 \"q\"")")), std::string("line\n\xc3\xa9 \"q\"")},
      {Result<std::string>(std::string(R"("")")), std::string()},
      {Result<std::string>(std::string(R"("\"\\\/\b\f\n\r\t\u0000\u001F\u00E9\u20ac")")),
       std::string("\"\\/\b\f\n\r\t\0\x1f\xc3\xa9\xe2\x82\xac", 15)},
      {Result<std::string>(std::string(R"("\ud83d\ude00 pair, \ud83d alone, \ude00 alone, \ud83d\u0041")")),
       std::string("\xf0\x9f\x98\x80 pair, \xef\xbf\xbd alone, \xef\xbf\xbd alone, \xef\xbf\xbd"
                   "A")},
      {Result<std::string>(std::string("\"raw \xc3\xa9 \xe2\x82\xac\"")), std::string("raw \xc3\xa9 \xe2\x82\xac")},
      // Refused by the one-pass reader only at their end, read by the general
      // one: what the first pass read is still there for it.
      {Result<std::string>(std::string("\"a\\n\\u00e9\\\"\" ")), std::string("a\n\xc3\xa9\"")},
      {Result<std::string>(std::string("\"\\ud83d\\ude00 \\t\"\n")), std::string("\xf0\x9f\x98\x80 \t")},
      {Result<std::string>(std::string("\"a\nb\"")), std::nullopt},  // a raw control character
      {Result<std::string>(std::string(R"("a" x)")), std::nullopt},
      {Result<std::string>(std::string(R"("a"")")), std::nullopt},
      {Result<std::string>(std::string(R"("\x")")), std::nullopt},
      {Result<std::string>(std::string(R"("\u12")")), std::nullopt},
      {Result<std::string>(std::string(R"("\u12G4")")), std::nullopt},
      {Result<std::string>(std::string(R"("ends in \")")), std::nullopt},
      {Result<std::string>(std::string(R"(")")), std::nullopt},
      {Result<std::string>(fail("Command viewer_text not allowed")), std::nullopt},
      {std::nullopt, std::nullopt},
      {Result<std::string>(std::string("null")), std::nullopt},
      {Result<std::string>(std::string("{\"a\":1}")), std::nullopt},
      {Result<std::string>(std::string("\"unterminated")), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = viewer_text_of(c.answer);
    // The answer's text is printed only when there is an answer and it holds a value. Otherwise
    // "no answer" is printed, which guards both the nullopt case and the error case.
    SCOPED_TRACE(c.answer && *c.answer ? **c.answer : "no answer");
    ASSERT_EQ(r.ok(), c.want.has_value()) << (r ? *r : r.error());
    if (r) {
      EXPECT_EQ(*r, *c.want);
    }
  }
  // An error Result passes its message through unchanged.
  EXPECT_EQ(viewer_text_of(Result<std::string>(fail("no"))).error(), "no");
  // What the command writes comes back whole: a long text of escapes, and
  // every byte value.
  std::string all;
  // Every byte value from 0 to 255, repeated three times.
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Built past 1 MiB (1 << 20 = 1048576 bytes) from tabs, quotes, backslashes, a CR LF pair and
  // multibyte characters.
  std::string long_log;
  while (long_log.size() < (1u << 20)) long_log += "y\t\"q\"\\ é 😀\r\n";
  // Each text is quoted with json_quote, then read both by viewer_text_of and by the general
  // parse_json. The two readings must agree.
  for (const std::string& text : {all, long_log}) {
    auto r = viewer_text_of(Result<std::string>(json_quote(text)));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, parse_json(json_quote(text))->get<std::string>());
  }
}

// Each header name must appear once, because emplace fails on a repeat. The text is served as
// plain UTF-8 with nosniff, is never stored, and falls under a policy that allows nothing and
// sandboxes the response.
TEST(ShellPageScheme, TheViewersTextIsPlainUtf8NeverSniffedCachedOrRun) {
  std::map<std::string, std::string> h;
  for (const auto& [k, v] : viewer_text_headers()) EXPECT_TRUE(h.emplace(k, v).second) << k;
  EXPECT_EQ(h["Content-Type"], "text/plain; charset=utf-8");
  EXPECT_EQ(h["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(h["Cache-Control"], "no-store");
  EXPECT_EQ(h["Content-Security-Policy"], "default-src 'none'; sandbox");
}

}  // namespace
}  // namespace pelk::shell
