/*
 * Normalises link text: trims leading and trailing controls and spaces, drops tabs and newlines,
 * reads a lower-cased scheme, then either checks a special-scheme URL's authority and returns it
 * as written, or rebuilds a non-special one part by part. The helpers percent-encode each part
 * with its own set (in_set, encode), check hosts and ports, and resolve the path's dot segments.
 * normalise_url is the only entry point and answers the first fault it meets as invalid.
 */
#include "app/url.hpp"

#include <optional>
#include <vector>

#include "app/percent_decode.hpp"

namespace pelk {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Each set but C0 adds printable characters to the controls and non-ASCII bytes that every set
// holds.
enum class Set { C0, Fragment, Query, Path, Userinfo };

bool in_set(unsigned char c, Set set) {
  // Bytes below 0x20 or above 0x7E are in every set, so C0 encodes only those.
  if (c < 0x20 || c > 0x7E) return true;
  auto any = [c](std::string_view chars) { return chars.find(char(c)) != std::string_view::npos; };
  switch (set) {
    case Set::C0:
      return false;
    case Set::Fragment:
      return any(" \"<>`");
    case Set::Query:
      return any(" \"#<>");
    case Set::Path:
      return any(" \"#<>?^`{}");
    case Set::Userinfo:
      return any(" \"#<>?^`{}/:;=@[\\]|");
  }
  return false;
}

// Each byte is encoded on its own, with upper-case hex: a space in Path gives "%20", and a
// two-byte UTF-8 character gives two escapes.
std::string encode(std::string_view s, Set set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

bool is_forbidden_host_char(char c) {
  // The length 17 is given so the leading NUL counts as part of the set; without it the view would
  // end at that NUL and hold nothing.
  return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char c) {
  auto u = static_cast<unsigned char>(c);
  // Used only after percent-decoding, so it also refuses controls, DEL and a '%' that remains
  // after decoding.
  return is_forbidden_host_char(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

bool is_special(std::string_view scheme) {
  for (std::string_view s : {"ftp", "file", "http", "https", "ws", "wss"})
    if (scheme == s) return true;
  return false;
}

// "" for none; the port's decimal value otherwise; nullopt for an invalid one.
std::optional<std::string> parse_port(std::string_view digits) {
  // No digits means no port, answered as an empty string rather than an error.
  if (digits.empty()) return std::string();
  unsigned long v = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + unsigned(c - '0');
    // Checked after every digit, so v never overflows: "080" gives "80", "65536" gives nullopt.
    if (v > 65535) return std::nullopt;
  }
  return std::to_string(v);
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view s) {
  // Two characters must be exactly ".."; longer forms are compared lower-cased, so "%2E%2e"
  // matches.
  if (s.size() == 2) return s == "..";
  std::string l;
  for (char c : s) l.push_back(lower(c));
  return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// The path after its leading "/", split and resolved segment by segment.
std::vector<std::string> parse_path(std::string_view p) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t slash = p.find('/', from);
    bool last = slash == std::string_view::npos;
    std::string_view seg = p.substr(from, last ? std::string_view::npos : slash - from);
    // ".." drops the previous segment, and at the end leaves an empty one to keep the trailing
    // slash: "a/b/.." gives {"a", ""}, written "/a/".
    if (is_double_dot(seg)) {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (is_single_dot(seg)) {
      if (last) out.emplace_back();
    } else {
      out.push_back(encode(seg, Set::Path));
    }
    if (last) break;
    from = slash + 1;
  }
  return out;
}

Status check_special(std::string_view scheme, std::string_view rest) {
  // file URLs are accepted without any check.
  if (scheme == "file") return {};
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == '/' || rest[i] == '\\')) ++i;
  std::size_t end = rest.find_first_of("/\\?#", i);
  std::string_view authority = rest.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
  // Credentials before the last '@' are not checked.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority[0] == '[') return invalid("IPv6 hosts are not supported");
  std::string_view host = authority;
  if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    // The port is only validated; the URL is returned with it unchanged.
    if (!parse_port(authority.substr(colon + 1))) return invalid("invalid port number");
  }
  if (host.empty()) return invalid("empty host");
  for (char c : percent_decode(host))
    if (is_forbidden_domain_char(c)) return invalid("invalid domain character");
  return {};
}

}  // namespace

Result<std::string> normalise_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string text;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);

  // A scheme must start with a letter; an empty text falls here too.
  if (text.empty() || !is_alpha(text[0])) return invalid("relative URL without a base");
  std::size_t colon = 1;
  while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' ||
                                 text[colon] == '-' || text[colon] == '.'))
    ++colon;
  // Text with no colon after the scheme characters, such as "abc", is also taken as relative.
  if (colon >= text.size() || text[colon] != ':') return invalid("relative URL without a base");
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) scheme.push_back(lower(text[i]));
  std::string_view rest = std::string_view(text).substr(colon + 1);

  if (is_special(scheme)) {
    PELK_TRY(check_special(scheme, rest));
    return scheme + ":" + std::string(rest);
  }

  // Fragment and query come off the end first.
  std::optional<std::string_view> fragment, query;
  // The fragment is split off first, so a '?' inside it stays in the fragment.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }

  std::string out = scheme + ":";
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // The rest keeps its leading '/', which is stripped with substr(1) before parse_path.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    std::string userinfo;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view creds = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      if (authority.empty()) return invalid("missing host");
      auto sep = creds.find(':');
      std::string user = encode(creds.substr(0, sep), Set::Userinfo);
      std::string pass = sep == std::string_view::npos ? "" : encode(creds.substr(sep + 1), Set::Userinfo);
      // "u:@h" gives "u@"; when user and password are both empty, no userinfo is written.
      if (!user.empty() || !pass.empty()) userinfo = user + (pass.empty() ? "" : ":" + pass) + "@";
    }
    if (!authority.empty() && authority[0] == '[') return invalid("IPv6 hosts are not supported");
    std::string_view host = authority;
    std::string port;
    if (auto c = authority.find(':'); c != std::string_view::npos) {
      host = authority.substr(0, c);
      if (host.empty()) return invalid("missing host");
      auto p = parse_port(authority.substr(c + 1));
      if (!p) return invalid("invalid port number");
      port = *p;
    }
    for (char c : host)
      if (is_forbidden_host_char(c)) return invalid("invalid host character");
    out += "//" + userinfo + encode(host, Set::C0);
    if (!port.empty()) out += ":" + port;
    if (!rest.empty())
      for (const auto& seg : parse_path(rest.substr(1))) out += "/" + seg;
  } else if (!rest.empty() && rest[0] == '/') {
    auto path = parse_path(rest.substr(1));
    if (path.size() > 1 && path[0].empty()) out += "/.";  // keeps "//" from reading as a host
    for (const auto& seg : path) out += "/" + seg;
  } else {
    // Without a leading slash, the path is kept whole, encoding only controls and non-ASCII bytes.
    out += encode(rest, Set::C0);  // an opaque path
  }
  if (query) out += "?" + encode(*query, Set::Query);
  if (fragment) out += "#" + encode(*fragment, Set::Fragment);
  return out;
}

}  // namespace pelk
