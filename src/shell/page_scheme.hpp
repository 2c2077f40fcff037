// Our pages' own URL scheme and what a request of it is answered with. The
// windows load pelkapp://app/<path>; besides the pages, the scheme serves one
// path, pelkapp://app/viewer-text, from which a viewer page reads its text
// (the web engine streams it, where the command channel would carry it in
// parts through the UI thread).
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

// ---- the viewer's text ----------------------------------------------------------

// What a viewer shows: the arguments of the viewer_text command.
struct ViewerTextAsk {
  std::string kind;  // "log" or "diff"
  std::string arg;   // a job id; "job:<id>" or "tree:<folder>" for a diff
};

// Whether a request is for the viewer's text: the exact path, a query or none.
bool is_viewer_text_url(std::string_view url);

// Reads a request for the viewer's text. It is answered only when the window
// that makes it is a viewer ("viewer-" and 32 hex digits) showing our viewer
// page with exactly the request's query (so through the scheme a page reads
// no other text than its window was opened for; the viewer_text command of
// the bridge is not checked so), and that query names kind and arg once
// each and nothing else: a log of a job id, or a diff of "job:<job id>" or of
// "tree:<absolute folder>". Anything else is an error.
Result<ViewerTextAsk> viewer_text_request(std::string_view request_url, std::string_view window_label,
                                          std::string_view page_url);

// The JSON arguments of the viewer_text command for an ask.
std::string viewer_text_args(const ViewerTextAsk& ask);

// The text out of the viewer_text command's answer (a JSON string), read
// within the answer's own buffer; the command's error, or an error for
// anything but a string. Run on the thread that answered: for a long log that
// is megabytes of reading.
Result<std::string> viewer_text_of(CommandAnswer answer);

// The headers a viewer's text is served with: plain UTF-8 text, never sniffed,
// never cached, and a policy under which it runs and loads nothing should it
// ever be shown as a document.
std::vector<std::pair<std::string, std::string>> viewer_text_headers();

}  // namespace pelk::shell
