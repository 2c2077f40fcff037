// The embedded page table as the build made it: every file decodes, the
// lookup takes exact paths only, the script hashes belong to the scripts, and
// the pages refer to nothing outside the table.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "page_policy/page_table.hpp"

namespace pelk::pages {
namespace {

// Looks the path up and decodes it. A missing path and a failed decode both come back as an empty
// string, so callers that must tell a real page from a miss assert that the text is not empty.
std::string decoded(std::string_view path) {
  const shell::PageFile* f = find_embedded_page(path);
  if (!f) return {};
  auto body = decode_page(*f);
  return body ? *body : std::string{};
}

// Builds a script-hash source of the form 'sha256-<base64>'. The 32-byte digest encodes to 44
// base64 characters (11 groups of 4), so the whole string is 8 + 44 + 1 = 53 characters. That is
// the length the hash test checks. The 48-byte buffer holds those 44 characters plus the NUL that
// EVP_EncodeBlock appends.
std::string sha256_source(const std::string& data) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[48] = {};
  int n = EVP_EncodeBlock(b64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

// Gathers capture group 1 of each non-overlapping match, in text order. Every regex passed here
// must therefore have at least one group.
std::vector<std::string> matches(const std::string& text, const std::regex& re) {
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

// Eleven entries is 3 pages + 6 scripts + 2 style sheets. Any file whose extension is none of the
// three is reported as a failure, not silently counted.
TEST(PagesTable, HoldsThreePagesSixScriptsAndTwoStyleSheetsSortedByPath) {
  auto files = embedded_page_files();
  ASSERT_EQ(files.size(), 11u);
  std::set<std::string> pages;
  int scripts = 0, styles = 0;
  for (const auto& f : files) {
    std::string path(f.path), mime(f.mime);
    if (path.ends_with(".html")) {
      pages.insert(path);
      EXPECT_EQ(mime, "text/html; charset=utf-8") << path;
    } else if (path.ends_with(".js")) {
      ++scripts;
      EXPECT_TRUE(path.starts_with("/assets/")) << path;
      EXPECT_EQ(mime, "text/javascript") << path;  // module scripts need a JavaScript type
    } else if (path.ends_with(".css")) {
      ++styles;
      EXPECT_TRUE(path.starts_with("/assets/")) << path;
      EXPECT_EQ(mime, "text/css") << path;
    } else {
      ADD_FAILURE() << "unexpected file " << path;
    }
  }
  EXPECT_EQ(pages, (std::set<std::string>{"/index.html", "/menu.html", "/viewer.html"}));
  EXPECT_EQ(scripts, 6);
  EXPECT_EQ(styles, 2);
  // The predicate !(a < b) flags the first pair that is not strictly rising. This catches both
  // out-of-order paths and duplicate paths, either of which would break a binary-search lookup.
  EXPECT_TRUE(std::adjacent_find(files.begin(), files.end(),
                                 [](const auto& a, const auto& b) { return !(a.path < b.path); }) == files.end())
      << "the lookup is a binary search over paths in strictly rising order";
}

// Each entry must be smaller stored than decoded. The decoded length must equal the recorded
// original size exactly, and every page must start with the HTML5 doctype.
TEST(PagesTable, EveryFileRoundTripsThroughBrotli) {
  for (const auto& f : embedded_page_files()) {
    EXPECT_LT(f.size, f.original_size) << f.path << " is stored compressed";
    auto body = decode_page(f);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(body->size(), f.original_size) << f.path;
    if (f.path.ends_with(".html")) {
      EXPECT_TRUE(body->starts_with("<!doctype html>")) << f.path;
    }
  }
}

// Each entry must be found by its own path and must yield that same table element, not an equal
// copy. The misses cover empty input, case, a missing leading slash, a trailing slash, a query
// string, a doubled slash, a bare directory and a path that sorts after every entry.
TEST(PagesTable, FindsOnlyTheExactPath) {
  for (const auto& f : embedded_page_files()) EXPECT_EQ(find_embedded_page(f.path), &f) << f.path;
  for (std::string_view miss : {"", "/", "index.html", "/INDEX.html", "/index.htm", "/index.html/",
                                "/viewer.html?kind=log", "/assets", "/assets/", "//index.html", "/zzz"}) {
    EXPECT_EQ(find_embedded_page(miss), nullptr) << miss;
  }
}

// Multisets are used so that two byte-identical scripts would need two equal hashes. The embedded
// list must match the decoded scripts exactly, with none extra and none missing.
TEST(PagesTable, ScriptHashesAreTheSha256OfTheDecodedScripts) {
  std::multiset<std::string> expected;
  for (const auto& f : embedded_page_files()) {
    if (f.path.ends_with(".js")) expected.insert(sha256_source(decoded(f.path)));
  }
  std::multiset<std::string> hashes;
  for (auto h : embedded_script_hashes()) {
    EXPECT_EQ(h.size(), 53u) << h;
    hashes.emplace(h);
  }
  EXPECT_EQ(hashes, expected);
}

// Each page loads its own module, preloads the shared bridge modules it uses
// and links its style sheet; the viewer carries its style inline with the
// nonce placeholder. Every reference resolves inside the table, and no page
// holds an inline script (its page-hash list is empty).
TEST(PagesTable, PagesReferOnlyToEmbeddedFiles) {
  // One expectation per page: the prefix of its own module script, the chunk names it preloads,
  // how many style sheets it links, and whether it carries the nonce style placeholder.
  struct Case {
    std::string page, script_prefix;
    std::set<std::string> preloads;  // base names of the preloaded chunks
    int style_sheets;
    bool nonce_placeholder;
  };
  const Case cases[] = {
      {"/index.html", "/assets/wheel-", {"core", "dom", "event"}, 1, false},
      {"/menu.html", "/assets/menu-", {"core", "dom", "event"}, 1, false},
      {"/viewer.html", "/assets/viewer-", {"dom"}, 0, true},
  };
  // These patterns require the exact attribute order and quoting of the built pages, so a tag
  // written any other way is not counted.
  const std::regex module(R"re(<script type="module" crossorigin src="([^"]+)")re");
  const std::regex preload(R"re(<link rel="modulepreload" crossorigin href="([^"]+)")re");
  const std::regex sheet(R"re(<link rel="stylesheet" crossorigin href="([^"]+)")re");
  const std::regex any_script(R"re(<script([^>]*)>)re");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    std::string html = decoded(c.page);
    ASSERT_FALSE(html.empty());
    auto scripts = matches(html, module);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(scripts[0].starts_with(c.script_prefix)) << scripts[0];
    std::set<std::string> preloaded;
    for (const auto& href : matches(html, preload)) {
      EXPECT_NE(find_embedded_page(href), nullptr) << href;
      // "/assets/" + name + "-" + an eight-character tag + ".js"
      ASSERT_GT(href.size(), 8u + 12u) << href;
      // For "/assets/core-abcdefgh.js" (24 characters), skipping 8 for "/assets/" and dropping 12
      // for "-abcdefgh.js" leaves substr(8, 4) = "core". The assertion above guarantees at least
      // one character of name remains.
      preloaded.insert(href.substr(8, href.size() - 8 - 12));
    }
    EXPECT_EQ(preloaded, c.preloads);
    auto sheets = matches(html, sheet);
    EXPECT_EQ(static_cast<int>(sheets.size()), c.style_sheets);
    for (const auto& href : sheets) EXPECT_NE(find_embedded_page(href), nullptr) << href;
    EXPECT_NE(find_embedded_page(scripts[0]), nullptr);
    // Every opening script tag must carry a src attribute, so no page holds an inline script.
    for (const auto& attrs : matches(html, any_script)) EXPECT_NE(attrs.find(" src="), std::string::npos) << attrs;
    EXPECT_EQ(html.find("<style data-pelk-nonce>") != std::string::npos, c.nonce_placeholder);
  }
  // Imports between chunks resolve too.
  const std::regex import_from(R"re(from\s*"\./([^"]+)")re");
  // Only script files are scanned. A relative import "./name" must resolve as "/assets/name" in
  // the table.
  for (const auto& f : embedded_page_files()) {
    if (!f.path.ends_with(".js")) continue;
    for (const auto& name : matches(decoded(f.path), import_from)) {
      EXPECT_NE(find_embedded_page("/assets/" + name), nullptr) << f.path << " imports " << name;
    }
  }
}

// Each broken entry is derived from the real index page or from a short non-Brotli buffer. Streams
// that are one byte short, or whose recorded size is one too small or one too large, must all
// fail, so the decoder checks the exact length. Every failure gives the same message naming the
// path.
TEST(PagesTable, DecodeRefusesBrokenStreamsWithAnError) {
  const shell::PageFile* real = find_embedded_page("/index.html");
  ASSERT_NE(real, nullptr);
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  struct Case {
    const char* what;
    shell::PageFile file;
  };
  const Case cases[] = {
      {"truncated stream", {"/index.html", "text/html", real->data, real->size - 1, real->original_size}},
      {"recorded size too small", {"/index.html", "text/html", real->data, real->size, real->original_size - 1}},
      {"recorded size too large", {"/index.html", "text/html", real->data, real->size, real->original_size + 1}},
      {"not Brotli", {"/index.html", "text/html", garbage, sizeof garbage, 40}},
      {"empty stream", {"/index.html", "text/html", garbage, 0, 40}},
  };
  for (const auto& c : cases) {
    auto r = decode_page(c.file);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), "page /index.html cannot be decoded") << c.what;
  }
}

}  // namespace
}  // namespace pelk::pages
