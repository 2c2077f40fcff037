// Our pages' own URL scheme and what a request of it is answered with. The
// windows load pelkapp://app/<path>; nothing else is served under the scheme.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace pelk::shell {

inline constexpr std::string_view kPageScheme = "pelkapp";
// Every page URL begins with this; a view showing anything else is not ours.
inline constexpr std::string_view kPageOrigin = "pelkapp://app/";

// The URL of a page given as a window's page ("index.html",
// "viewer.html?kind=log&arg=…"); a leading "/" is dropped.
std::string page_url(std::string_view page);

// Whether a URL is one of our pages (the exact origin, then a path).
bool is_own_page_url(std::string_view url);

struct PageResponse {
  std::vector<std::pair<std::string, std::string>> headers;  // in this order
  std::string body;
};

// The answer to a request of our scheme: the decoded file with its
// Content-Type, X-Content-Type-Options: nosniff and, for a page, its security
// policy with `nonce` for the viewer's inline style. The query and fragment are
// not part of the key. Any URL outside the table is an error (not found).
Result<PageResponse> answer_page_request(const Config& config, std::string_view url, std::string_view nonce);

}  // namespace pelk::shell
