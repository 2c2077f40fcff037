// Answers of our page scheme: the embedded pages, and the viewer's text with
// the checks that keep it to the viewer it was opened for.
#include "shell/page_scheme.hpp"

#include <algorithm>
#include <array>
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

// Writes a code point as UTF-8 at `o`; returns the end of what it wrote.
char* append_utf8(char* o, std::uint32_t c) {
  auto byte = [](std::uint32_t b) { return static_cast<char>(b); };
  if (c < 0x80) {
    *o++ = byte(c);
  } else if (c < 0x800) {
    *o++ = byte(0xC0 | (c >> 6));
    *o++ = byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = byte(0xE0 | (c >> 12));
    *o++ = byte(0x80 | ((c >> 6) & 0x3F));
    *o++ = byte(0x80 | (c & 0x3F));
  } else {
    *o++ = byte(0xF0 | (c >> 18));
    *o++ = byte(0x80 | ((c >> 12) & 0x3F));
    *o++ = byte(0x80 | ((c >> 6) & 0x3F));
    *o++ = byte(0x80 | (c & 0x3F));
  }
  return o;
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

// The text of a JSON string literal, a byte at a time: its length, or none
// for anything but one well-formed literal. With kWrite the text is written
// over the literal from its first byte on: a log of megabytes is read within
// its own buffer (which takes no fresh memory; a new buffer's first touch
// costs more than the reading) in milliseconds, where a general JSON reader
// takes a tenth of a second. Each piece of text is never longer than the
// escape it comes from, so the writing stays behind the reading.
template <bool kWrite>
std::optional<std::size_t> string_literal(char* json, std::size_t size) {
  if (size < 2 || json[0] != '"') return std::nullopt;
  std::size_t o = 0;
  auto put = [&](char c) {
    if constexpr (kWrite) json[o] = c;
    ++o;
  };
  std::string_view in(json, size);
  std::size_t p = 1;
  while (p < size) {
    auto c = static_cast<unsigned char>(json[p]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      put(static_cast<char>(c));
      ++p;
      continue;
    }
    if (c < 0x20) return std::nullopt;
    if (c == '"') return p + 1 == size ? std::optional(o) : std::nullopt;
    if (p + 1 == size) return std::nullopt;
    char e = json[p + 1];
    p += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        put(e);
        break;
      case 'b':
        put('\b');
        break;
      case 'f':
        put('\f');
        break;
      case 'n':
        put('\n');
        break;
      case 'r':
        put('\r');
        break;
      case 't':
        put('\t');
        break;
      case 'u': {
        auto u = hex4(in, p);
        if (!u) return std::nullopt;
        std::uint32_t cp = *u;
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate joins the low one escaped after it; alone it is
          // not a character, and becomes the replacement character.
          auto low = in.substr(p, 2) == "\\u" ? hex4(in, p + 2) : std::nullopt;
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            p += 6;
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        // Six bytes of escape give at most three of UTF-8, twelve at most four.
        std::array<char, 4> bytes{};
        char* end = append_utf8(bytes.data(), cp);
        for (char* b = bytes.data(); b != end; ++b) put(*b);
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

Result<std::string> viewer_text_of(CommandAnswer answer) {
  if (!answer) return fail("the viewer's text has no command");
  if (!*answer) return fail((*answer).error());
  std::string& json = **answer;
  // Read once to check it, then again into its own buffer.
  if (auto size = string_literal<false>(json.data(), json.size())) {
    string_literal<true>(json.data(), json.size());
    json.resize(*size);
    return std::move(json);
  }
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
