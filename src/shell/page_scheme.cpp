// Answers of our page scheme: the embedded pages, and the viewer's text with
// the checks that keep it to the viewer it was opened for.
#include "shell/page_scheme.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/json.hpp"
#include "base/uuid.hpp"
#include "page_policy/csp.hpp"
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

namespace {

constexpr std::string_view kViewerTextUrl = pages::kViewerTextSource;
constexpr std::string_view kViewerPageUrl = "pelkapp://app/viewer.html";
static_assert(kViewerTextUrl.starts_with(kPageOrigin) && kViewerPageUrl.starts_with(kPageOrigin) &&
              kViewerPageUrl.ends_with(pages::kViewerPagePath));
constexpr std::string_view kViewerLabel = "viewer-";
// Longer than any address the program makes for a viewer (a folder's path,
// each byte of it escaped); longer ones are refused unread.
constexpr std::size_t kMaxViewerUrl = 16 * 1024;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// A query value decoded as a page's URLSearchParams decodes it: "+" is a
// space, "%" and two hex digits a byte, any other "%" itself.
std::string form_decoded(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '+') {
      out += ' ';
    } else if (v[i] == '%' && i + 2 < v.size() && is_hex(v[i + 1]) && is_hex(v[i + 2])) {
      out += static_cast<char>(hex_value(v[i + 1]) * 16 + hex_value(v[i + 2]));
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

// The query of a URL that is `base` followed by nothing or "?" and a query.
std::optional<std::string_view> query_after(std::string_view url, std::string_view base) {
  if (url.substr(0, base.size()) != base) return std::nullopt;
  std::string_view rest = url.substr(base.size());
  if (rest.empty()) return rest;
  if (rest.front() != '?') return std::nullopt;
  return rest.substr(1);
}

bool is_viewer_label(std::string_view label) {
  if (label.substr(0, kViewerLabel.size()) != kViewerLabel) return false;
  std::string_view digits = label.substr(kViewerLabel.size());
  return digits.size() == 32 && std::ranges::all_of(digits, [](char c) { return is_hex(c); });
}

bool is_job_id(std::string_view text) { return parse_uuid(text).ok(); }

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Four hex digits at `at`, or none.
std::optional<std::uint32_t> hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (!is_hex(s[i])) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(hex_value(s[i]));
  }
  return v;
}

// A JSON string literal read in one pass, runs without escapes copied whole:
// a log of megabytes is read in milliseconds, where a general JSON reader
// takes a tenth of a second. None for anything but one well-formed literal.
std::optional<std::string> json_string_literal(std::string_view json) {
  if (json.size() < 2 || json.front() != '"') return std::nullopt;
  std::string out;
  out.reserve(json.size());
  std::size_t at = 1;
  while (at < json.size()) {
    std::size_t run = at;
    while (run < json.size() && json[run] != '"' && json[run] != '\\' && static_cast<unsigned char>(json[run]) >= 0x20)
      ++run;
    out.append(json, at, run - at);
    at = run;
    if (at == json.size() || static_cast<unsigned char>(json[at]) < 0x20) return std::nullopt;
    if (json[at] == '"') return at + 1 == json.size() ? std::optional(std::move(out)) : std::nullopt;
    if (at + 1 == json.size()) return std::nullopt;
    char e = json[at + 1];
    at += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto c = hex4(json, at);
        if (!c) return std::nullopt;
        at += 4;
        if (*c >= 0xD800 && *c <= 0xDBFF) {
          // A high surrogate joins the low one escaped after it; alone it is
          // not a character, and becomes the replacement character.
          auto low = json.substr(at, 2) == "\\u" ? hex4(json, at + 2) : std::nullopt;
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            *c = 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
            at += 6;
          } else {
            *c = 0xFFFD;
          }
        } else if (*c >= 0xDC00 && *c <= 0xDFFF) {
          *c = 0xFFFD;
        }
        append_utf8(out, *c);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_viewer_text_url(std::string_view url) { return query_after(url, kViewerTextUrl).has_value(); }

Result<ViewerTextAsk> viewer_text_request(std::string_view request_url, std::string_view window_label,
                                          std::string_view page_url) {
  if (request_url.size() > kMaxViewerUrl) return fail("the viewer's address is too long");
  auto query = query_after(request_url, kViewerTextUrl);
  if (!query || query->find('#') != std::string_view::npos) return fail("not the viewer's text");
  if (!is_viewer_label(window_label)) return fail("only a viewer reads a viewer's text");
  std::string_view page = page_url.substr(0, page_url.find('#'));
  if (query_after(page, kViewerPageUrl) != query) return fail("a viewer reads only the text it was opened for");

  std::optional<std::string> kind, arg;
  for (std::string_view rest = *query; !rest.empty();) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    std::size_t eq = pair.find('=');
    std::string key = form_decoded(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decoded(pair.substr(eq + 1));
    std::optional<std::string>* slot = key == "kind" ? &kind : key == "arg" ? &arg : nullptr;
    if (!slot || slot->has_value()) return fail("the viewer's address holds more than kind and arg");
    *slot = std::move(value);
  }
  if (!kind || !arg) return fail("the viewer's address lacks kind or arg");
  bool fits = false;
  if (*kind == "log") {
    fits = is_job_id(*arg);
  } else if (*kind == "diff") {
    std::string_view a = *arg;
    if (a.starts_with("job:")) fits = is_job_id(a.substr(4));
    if (a.starts_with("tree:")) fits = a.size() > 6 && a[5] == '/' && a.find('\0') == std::string_view::npos;
  }
  if (!fits) return fail("the viewer's address names no job or folder");
  return ViewerTextAsk{std::move(*kind), std::move(*arg)};
}

std::string viewer_text_args(const ViewerTextAsk& ask) {
  return "{\"kind\":" + json_quote(ask.kind) + ",\"arg\":" + json_quote(ask.arg) + "}";
}

Result<std::string> viewer_text_of(const CommandAnswer& answer) {
  if (!answer) return fail("the viewer's text has no command");
  if (!*answer) return fail((*answer).error());
  if (auto text = json_string_literal(**answer)) return std::move(*text);
  // Not one plain literal: the general reader says why.
  auto value = parse_json(**answer);
  if (!value) return fail("the viewer's text is not JSON: " + value.error());
  if (!value->is_string()) return fail("the viewer's text is not a string");
  return value->get<std::string>();
}

std::vector<std::pair<std::string, std::string>> viewer_text_headers() {
  return {{"Content-Type", "text/plain; charset=utf-8"},
          {"X-Content-Type-Options", "nosniff"},
          {"Cache-Control", "no-store"},
          {"Content-Security-Policy", "default-src 'none'; sandbox"}};
}

}  // namespace pelk::shell
