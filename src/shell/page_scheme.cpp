#include "shell/page_scheme.hpp"

#include "page_policy/serve_page.hpp"

namespace pelk::shell {

std::string page_url(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(kPageOrigin) + std::string(page);
}

bool is_own_page_url(std::string_view url) { return url.substr(0, kPageOrigin.size()) == kPageOrigin; }

Result<PageResponse> answer_page_request(const Config& config, std::string_view url, std::string_view nonce) {
  if (!is_own_page_url(url)) return fail("not found");
  // The path keeps its leading "/": that is how the table keys its files.
  std::string_view path = url.substr(kPageOrigin.size() - 1);
  auto page = pages::serve_page(config, path, nonce);
  if (!page) return fail("not found");
  PageResponse r;
  // Our headers replace WebKit's, so the type travels with the policy.
  r.headers.emplace_back("Content-Type", page->mime);
  if (!page->csp.empty()) r.headers.emplace_back("Content-Security-Policy", page->csp);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.body = std::move(page->body);
  return r;
}

}  // namespace pelk::shell
