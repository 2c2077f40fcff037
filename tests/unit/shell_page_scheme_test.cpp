// What a request of our page scheme is answered with: the URL a window loads,
// the headers that travel with each file, and not-found for anything outside
// the table or the origin.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "page_policy/app_config.hpp"
#include "page_policy/page_table.hpp"
#include "shell/page_scheme.hpp"

namespace pelk::shell {
namespace {

const Config& config() {
  static const Config c = build_app_config(embedded_page_table());
  return c;
}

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
  for (const char* other : {"", "pelkapp://app", "pelkapp://app.evil/index.html", "pelkapp://app@evil/index.html",
                            "pelkapp://other/index.html", "PELKAPP://app/index.html", "https://app/index.html",
                            "about:blank", "file:///index.html", "http://localhost:1420/"})
    EXPECT_FALSE(is_own_page_url(other)) << other;
}

TEST(ShellPageScheme, EveryFileCarriesItsTypeAndNoSniffingOnlyPagesAPolicy) {
  for (const PageFile& f : pages::embedded_page_files()) {
    std::string url = "pelkapp://app" + std::string(f.path);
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

TEST(ShellPageScheme, TheViewerWithItsQueryGetsTheNonceInPageAndPolicy) {
  auto r = answer_page_request(config(), "pelkapp://app/viewer.html?kind=log&arg=abc#end", "Tm9uY2UxMjM0NTY3ODkwYQ==");
  ASSERT_TRUE(r.ok()) << r.error();
  auto h = header_map(*r);
  EXPECT_NE(h["Content-Security-Policy"].find("'nonce-Tm9uY2UxMjM0NTY3ODkwYQ=='"), std::string::npos);
  EXPECT_NE(r->body.find("nonce=\"Tm9uY2UxMjM0NTY3ODkwYQ==\""), std::string::npos);
  EXPECT_EQ(r->body.find("data-pelk-nonce"), std::string::npos);
}

TEST(ShellPageScheme, AnythingOutsideTheTableIsNotFound) {
  for (const char* url :
       {"pelkapp://app/", "pelkapp://app/nothing.html", "pelkapp://app/index.html/", "pelkapp://app/INDEX.HTML",
        "pelkapp://app//index.html", "pelkapp://app/assets/", "pelkapp://app/%69ndex.html",
        "pelkapp://other/index.html", "https://app/index.html", "pelkapp://app.evil/index.html", ""}) {
    auto r = answer_page_request(config(), url, "x");
    EXPECT_FALSE(r.ok()) << url;
  }
}

}  // namespace
}  // namespace pelk::shell
