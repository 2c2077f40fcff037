// The shell configuration and how a page is served from it: the policy sent
// with each page, the style nonce, the query that is not part of the key.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page_policy/app_config.hpp"
#include "page_policy/csp.hpp"
#include "page_policy/page_table.hpp"
#include "page_policy/serve_page.hpp"
#include "page_policy/style_nonce.hpp"

namespace pelk::pages {
namespace {

// Directive name -> its sources, in order.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream all(policy);
  std::string one;
  // Splits the policy on ';'. The first word of each part is the directive name and the remaining
  // words are its sources. A name that appears twice fails the calling test.
  while (std::getline(all, one, ';')) {
    std::stringstream words(one);
    std::string name, source;
    words >> name;
    EXPECT_EQ(out.count(name), 0u) << "directive given twice: " << name;
    auto& sources = out[name];
    while (words >> source) sources.push_back(source);
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  // EVP_DecodeBlock writes 3 bytes for every 4 input characters, padding included, so the buffer
  // gets that size. It returns -1 on bad input, which gives an empty result here.
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  // The padding bytes were written as well, so one byte is dropped for each '=' among the last two
  // characters. A 24-character text ending in "==" decodes to 18 bytes and keeps 16. The text
  // needs at least two characters.
  out.resize(n - std::count(text.end() - 2, text.end(), '='));
  return out;
}

class PagesServe : public ::testing::Test {
 protected:
  // Built fresh for each test, so a test may change it without affecting the others.
  shell::Config config = build_app_config(embedded_page_table());
};

TEST(PagesPolicy, BaseIsTheConfiguredTextOf113Characters) {
  EXPECT_EQ(kBasePolicy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: "
            "http://ipc.localhost");
  EXPECT_EQ(kBasePolicy.size(), 113u);
  // Before any page adds to it, the configured policy is the base text itself.
  EXPECT_EQ(build_app_config(embedded_page_table()).csp, kBasePolicy);
}

TEST(PagesConfig, WindowsDifferInPageSizeAndShadowOnly) {
  auto c = build_app_config(embedded_page_table());
  struct Want {
    const char* label;
    const char* page;
    double w, h;
    bool shadow;
  };
  // Expected in this order: the wheel window first, then the menu.
  const Want want[] = {{"wheel", "index.html", 460, 516, false}, {"menu", "menu.html", 340, 560, true}};
  ASSERT_EQ(c.windows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& w = c.windows[i];
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(w.label, want[i].label);
    EXPECT_EQ(w.page, want[i].page);
    EXPECT_EQ(w.title, "pelk");
    EXPECT_EQ(w.width, want[i].w);
    EXPECT_EQ(w.height, want[i].h);
    EXPECT_EQ(w.shadow, want[i].shadow);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.decorations);
    EXPECT_FALSE(w.resizable);
    EXPECT_TRUE(w.transparent);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_TRUE(w.skip_taskbar);
    EXPECT_TRUE(w.focus);
    // The configured page is one the table serves.
    EXPECT_NE(c.find_page("/" + w.page), nullptr);
  }
}

TEST(PagesConfig, IdentityLinksUpdaterAndIcon) {
  auto c = build_app_config(embedded_page_table());
  EXPECT_EQ(c.product_name, "Pelk");
  EXPECT_EQ(c.identifier, "com.ondrevask.pelk");
  EXPECT_EQ(c.version, "0.1.0");
  EXPECT_EQ(c.link_schemes, std::vector<std::string>{"pelk"});
  EXPECT_EQ(c.script_hashes.size(), 6u);
  ASSERT_EQ(c.page_hashes.size(), 3u);
  for (const auto& p : c.page_hashes) {
    EXPECT_NE(c.find_page(p.page), nullptr) << p.page;
    // The page hash entries name pages the table serves, and each starts with no hashes of its
    // own.
    EXPECT_TRUE(p.hashes.empty()) << p.page;
  }

  // Present and inert: an HTTPS endpoint of 45 characters ending in
  // /windows/latest.json, and a minisign public key file in Base64.
  EXPECT_FALSE(c.updater.active);
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  EXPECT_EQ(c.updater.endpoints[0].size(), 45u);
  EXPECT_TRUE(c.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c.updater.endpoints[0].ends_with("/windows/latest.json"));
  ASSERT_EQ(c.updater.pubkey.size(), 152u);
  // The key decodes to two lines of text: a comment line and a Base64 key line, which in turn
  // decodes to 42 bytes.
  std::string key_file = base64_decode(c.updater.pubkey);
  std::string comment = key_file.substr(0, key_file.find('\n') + 1);
  std::string key_line = key_file.substr(comment.size());
  EXPECT_TRUE(comment.starts_with("untrusted comment: minisign public key")) << comment;
  ASSERT_TRUE(key_line.ends_with("\n"));
  std::string key = base64_decode(key_line.substr(0, key_line.size() - 1));
  EXPECT_EQ(key.size(), 42u);
  EXPECT_TRUE(key.starts_with("Ed"));

  ASSERT_TRUE(c.default_icon.has_value());
  ASSERT_GT(c.default_icon->size(), 8u);
  // The icon starts with the eight-byte PNG file signature.
  EXPECT_EQ(std::string(c.default_icon->begin(), c.default_icon->begin() + 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(PagesServe, HtmlPagesCarryThePolicyWithScriptHashesAndOnlyTheViewerANonceAndItsText) {
  struct Case {
    const char* request;
    bool viewer;  // a nonce, and the text's source to connect to
  };
  // Only the viewer page gets a nonce and the extra connect source. A query or a fragment does not
  // change which page is served.
  for (auto [request, want_nonce] : {Case{"/index.html", false}, Case{"/menu.html", false}, Case{"/viewer.html", true},
                                     Case{"/viewer.html?kind=diff&arg=job%3Ax", true}, Case{"/menu.html#top", false}}) {
    SCOPED_TRACE(request);
    auto page = serve_page(config, request, "Zm9vYmFyYmF6cXV4MTIzNA==");
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->mime, "text/html; charset=utf-8");
    auto d = directives(page->csp);
    EXPECT_EQ(d["default-src"], std::vector<std::string>{"'self'"});
    EXPECT_EQ(d["img-src"], (std::vector<std::string>{"'self'", "data:"}));
    std::vector<std::string> connect{"ipc:", "http://ipc.localhost"};
    if (want_nonce) connect.emplace_back("pelkapp://app/viewer-text");
    EXPECT_EQ(d["connect-src"], connect);
    std::vector<std::string> scripts{"'self'"};
    // The configured script hashes follow 'self' in the order they were given.
    scripts.insert(scripts.end(), config.script_hashes.begin(), config.script_hashes.end());
    EXPECT_EQ(d["script-src"], scripts);
    std::vector<std::string> styles{"'self'", "'unsafe-inline'"};
    if (want_nonce) styles.push_back("'nonce-Zm9vYmFyYmF6cXV4MTIzNA=='");
    EXPECT_EQ(d["style-src"], styles);
    // Without a nonce, the policy starts with the base text and only adds after it. For the
    // viewer, the style and connect directives change inside it, so the prefix no longer matches.
    EXPECT_EQ(page->csp.starts_with(kBasePolicy), !want_nonce);
    // The nonce placeholder never reaches the page. For the viewer it becomes the given nonce on
    // the style tag.
    EXPECT_EQ(page->body.find(kStyleNoncePlaceholder), std::string::npos);
    EXPECT_EQ(page->body.find("<style nonce=\"Zm9vYmFyYmF6cXV4MTIzNA==\">") != std::string::npos, want_nonce);
  }
  // The query names the same page.
  EXPECT_EQ(serve_page(config, "/viewer.html?kind=log&arg=1", "n")->body,
            serve_page(config, "/viewer.html", "n")->body);
}

TEST_F(PagesServe, ScriptsAndStyleSheetsComeWithoutPolicy) {
  for (const auto& f : embedded_page_files()) {
    if (f.path.ends_with(".html")) continue;
    auto r = serve_page(config, f.path, "n");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->mime, f.mime);
    EXPECT_EQ(r->csp, "");
    // Served in full at the size recorded for the file, with no policy attached.
    EXPECT_EQ(r->body.size(), f.original_size);
  }
}

TEST(PagesPolicy, AConnectSourceJoinsTheDirectiveNotOneThatEndsLikeIt) {
  struct Case {
    std::string policy, want;
  };
  // The source joins only a directive whose whole name is connect-src. "x-connect-src" does not
  // count, and a policy without one gets a new directive at the end. Existing spacing is kept, and
  // a bare directive gains the source after a space.
  const Case cases[] = {
      {"default-src 'self'; connect-src ipc:", "default-src 'self'; connect-src ipc: x:/t"},
      {"connect-src ipc:; img-src 'self'", "connect-src ipc: x:/t; img-src 'self'"},
      {"x-connect-src a; default-src 'none'", "x-connect-src a; default-src 'none'; connect-src x:/t"},
      {"default-src 'self'", "default-src 'self'; connect-src x:/t"},
      {"default-src 'self';  connect-src", "default-src 'self';  connect-src x:/t"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_connect_source(c.policy, "x:/t"), c.want) << c.policy;
}

TEST_F(PagesServe, ExtraPageHashesGoToTheirPageOnly) {
  // The extra hash goes only to its own page, and an empty list adds nothing.
  config.page_hashes = {{"/menu.html", {"'sha256-extra'"}}, {"/index.html", {}}};
  auto d = directives(serve_page(config, "/menu.html", "")->csp);
  EXPECT_EQ(d["script-src"].back(), "'sha256-extra'");
  EXPECT_EQ(serve_page(config, "/index.html", "")->csp.find("extra"), std::string::npos);
}

TEST_F(PagesServe, UnknownPathsAreErrors) {
  // The root, the empty path, a folder, an unknown page and a leading query are all refused.
  for (std::string_view path : {"/", "", "/nope.html", "/assets/", "?/index.html"}) {
    auto r = serve_page(config, path, "n");
    EXPECT_FALSE(r) << path;
  }
  // The query is dropped from the path the error names.
  EXPECT_EQ(serve_page(config, "/nope.html?x=1", "n").error(), "no page /nope.html");
}

TEST(PagesNonce, IsFreshBase64Of128Bits) {
  std::string a = new_style_nonce(), b = new_style_nonce();
  EXPECT_NE(a, b);
  for (const auto& n : {a, b}) {
    ASSERT_EQ(n.size(), 24u) << n;
    EXPECT_TRUE(n.ends_with("==")) << n;
    EXPECT_EQ(n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << n;
    // 24 characters ending in "==" decode to 16 bytes, which is 128 bits.
    EXPECT_EQ(base64_decode(n).size(), 16u);
  }
}

}  // namespace
}  // namespace pelk::pages
