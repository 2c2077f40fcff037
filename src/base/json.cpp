// JSON text in and out. Dumps never throw on bad UTF-8 (replaced with U+FFFD);
// parsing reports the reader's message as an error value.
#include "base/json.hpp"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <exception>
#include <new>

namespace pelk {

namespace {
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// How an ASCII byte is written inside a JSON string, as the JSON writer
// writes it: itself (0), a short escape ("\n": the letter), or "\u00XX" ('u').
constexpr std::array<char, 128> kEscapes = [] {
  std::array<char, 128> e{};
  for (int c = 0; c < 0x20; ++c) e[c] = 'u';
  e['\b'] = 'b';
  e['\t'] = 't';
  e['\n'] = 'n';
  e['\f'] = 'f';
  e['\r'] = 'r';
  e['"'] = '"';
  e['\\'] = '\\';
  return e;
}();

// The length of the well-formed UTF-8 sequence at `i` (whose lead byte is
// 0x80 or more), or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  }
  if (n == 0 || n > s.size() - i || at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// The literal's length for a text of well-formed UTF-8, or none.
std::optional<std::size_t> quoted_size(std::string_view s) {
  std::size_t size = 2;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      size += kEscapes[c] == 0 ? 1 : kEscapes[c] == 'u' ? 6 : 2;
      ++i;
      continue;
    }
    std::size_t n = utf8_sequence(s, i);
    if (n == 0) return std::nullopt;
    size += n;
    i += n;
  }
  return size;
}
}  // namespace

std::string dump_json(const Json& j) { return j.dump(-1, ' ', false, kReplace); }

std::string dump_json(const nlohmann::json& j) { return j.dump(-1, ' ', false, kReplace); }

std::string dump_json_pretty(const Json& j, int indent) {
  return j.dump(indent < 0 ? 0 : indent, ' ', false, kReplace);
}

std::string json_quote(std::string_view s) {
  // Logs of megabytes are quoted: one pass to size the literal, one to write
  // it. A text that is not well-formed UTF-8 goes to the JSON writer, which
  // replaces what is not.
  std::optional<std::size_t> size = quoted_size(s);
  if (!size) return Json(std::string(s)).dump(-1, ' ', false, kReplace);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(*size, '\0');
  char* o = out.data();
  *o++ = '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    char e = c < 0x80 ? kEscapes[c] : 0;
    if (e == 0) {
      *o++ = ch;
      continue;
    }
    *o++ = '\\';
    *o++ = e;
    if (e == 'u') {
      *o++ = '0';
      *o++ = '0';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 15];
    }
  }
  *o = '"';
  return out;
}

void append_json_string(std::string& out, std::string_view s) {
  // Most texts need no escape at all: copy them as they are. Anything else
  // goes through the JSON writer, so both paths give the same bytes.
  bool plain = true;
  for (unsigned char c : s) {
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (!plain) {
    out += json_quote(s);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::bad_alloc&) {
    return fail("out of memory", ErrorKind::OutOfMemory);
  } catch (const std::exception& e) {
    return fail(e.what(), ErrorKind::Invalid);  // the reader's own message, for outside input
  }
}

bool is_json(std::string_view text) {
  try {
    return nlohmann::json::accept(text.begin(), text.end());
  } catch (const std::exception&) {
    return false;  // out of memory on the way: no answer to send as JSON either
  }
}

std::string describe_found(const nlohmann::json& v) {
  using nlohmann::json;
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string:
      return fmt::format("string \"{}\"", v.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace pelk
