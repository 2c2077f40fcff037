/*
 * Turns a request path into a ServedPage. It cuts off the query and fragment, finds the file
 * through config.find_page and decompresses it with decode_page. For HTML, it fills the nonce
 * placeholder and builds the policy from the configured csp, the script hashes and the page's own
 * extra hashes. The viewer page's policy also gets its text source in connect-src.
 */
#include "page_policy/serve_page.hpp"

#include <vector>

#include "page_policy/csp.hpp"
#include "page_policy/page_table.hpp"

namespace pelk::pages {

namespace {

// This is a prefix test, so "text/html; charset=utf-8" also counts as HTML.
bool is_html(std::string_view mime) { return mime.substr(0, 9) == "text/html"; }

// Replaces the first placeholder attribute with nonce="…"; false when the page
// has none.
bool fill_nonce(std::string& html, std::string_view nonce) {
  auto at = html.find(kStyleNoncePlaceholder);
  if (at == std::string::npos) return false;
  // Only the first placeholder is replaced. With nonce "abc", the placeholder attribute becomes
  // nonce="abc".
  html.replace(at, kStyleNoncePlaceholder.size(), "nonce=\"" + std::string(nonce) + "\"");
  return true;
}

}  // namespace

Result<ServedPage> serve_page(const shell::Config& config, std::string_view request_path, std::string_view nonce) {
  std::string_view key = request_path.substr(0, request_path.find_first_of("?#"));
  const shell::PageFile* file = config.find_page ? config.find_page(key) : nullptr;
  if (!file) return fail("no page " + std::string(key));
  PELK_ASSIGN_OR_RETURN(auto body, decode_page(*file));

  ServedPage out{std::string(file->mime), {}, std::move(body)};
  if (is_html(out.mime)) {
    // The nonce goes into the policy only when it was actually written into the page. A page
    // without the placeholder therefore keeps 'unsafe-inline' for styles in effect.
    bool with_nonce = !nonce.empty() && fill_nonce(out.body, nonce);
    std::vector<std::string> extra;
    for (const auto& p : config.page_hashes) {
      // If a page is listed more than once, the last matching entry wins.
      if (p.page == key) extra = p.hashes;
    }
    out.csp = served_policy(config.csp, config.script_hashes, extra, with_nonce ? nonce : std::string_view{});
    if (key == kViewerPagePath) out.csp = with_connect_source(std::move(out.csp), kViewerTextSource);
  }
  return out;
}

}  // namespace pelk::pages
