// What the shell answers to a page request: the decoded file, its type and,
// for an HTML page, the security policy to send with it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "page_policy/shell_config.hpp"

namespace pelk::pages {

struct ServedPage {
  std::string mime;  // Content-Type
  std::string csp;   // Content-Security-Policy; empty for scripts and style sheets
  std::string body;
};

// The attribute by which a page's inline <style> asks for the style nonce.
inline constexpr std::string_view kStyleNoncePlaceholder = "data-pelk-nonce";

// Serves the request path from the configuration's page table. The query and
// fragment are not part of the key ("/viewer.html?kind=log" is
// "/viewer.html"). An HTML page that carries the style-nonce placeholder gets
// `nonce` written in its place and allowed by its policy; other pages get no
// nonce, so their policy keeps 'unsafe-inline' for styles in effect. The
// viewer page's policy lets it connect to its text (kViewerTextSource). An
// unknown path or a file that cannot be decoded is an error.
Result<ServedPage> serve_page(const shell::Config& config, std::string_view request_path, std::string_view nonce);

}  // namespace pelk::pages
