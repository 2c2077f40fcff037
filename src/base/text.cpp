// Unicode text helpers over ICU. Ill-formed UTF-8 is decoded with ICU's own
// rule (one U+FFFD per maximal ill-formed subpart), the same rule
// UnicodeString::fromUTF8 uses, so every helper here repairs text alike.
#include "base/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pelk {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Calls f(code point, start byte, end byte) for each code point of `s`; an
// ill-formed sequence arrives as U+FFFD covering its bytes.
template <class F>
void each_code_point(std::string_view s, F&& f) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    // Saved before U8_NEXT moves i past the sequence, so the callback gets the byte range [start,
    // i) of the code point; for an ill-formed subpart U8_NEXT sets c negative, and that whole
    // range is reported as U+FFFD.
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    f(c < 0 ? kReplacement : static_cast<char32_t>(c), start, i);
  }
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so they are written as U+FFFD; for
  // example U+20AC takes the three-byte branch and becomes E2 82 AC.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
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

// Byte offset just past the leading white space.
std::size_t white_prefix_end(std::string_view s) {
  std::size_t end = 0;
  bool done = false;
  // Stops at the first code point that is not white space, so end is the end byte of the last
  // leading white one: "  ab" gives 2, and an all-white text gives its size.
  each_code_point(s, [&](char32_t c, int32_t, int32_t e) {
    if (done) return;
    if (is_white_space(c))
      end = static_cast<std::size_t>(e);
    else
      done = true;
  });
  return end;
}

// Byte offset where the trailing white space begins.
std::size_t white_suffix_start(std::string_view s) {
  std::size_t start = 0;
  // Each non-white code point moves start to its end byte, so what follows the last one is
  // trailing white space: "ab  " gives 2, and an all-white text gives 0.
  each_code_point(s, [&](char32_t c, int32_t, int32_t e) {
    if (!is_white_space(c)) start = static_cast<std::size_t>(e);
  });
  return start;
}

}  // namespace

std::string to_lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the result the same whatever the process's default locale is; fromUTF8
  // has already put U+FFFD for ill-formed bytes.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Compares byte by byte, so a non-ASCII byte must match exactly.
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string trim(std::string_view s) {
  std::size_t b = white_prefix_end(s);
  std::string_view rest = s.substr(b);
  // The suffix offset is taken within rest, not s; an all-white s leaves rest empty and gives "".
  return std::string(rest.substr(0, white_suffix_start(rest)));
}

std::string trim_start(std::string_view s) { return std::string(s.substr(white_prefix_end(s))); }

std::string trim_end(std::string_view s) { return std::string(s.substr(0, white_suffix_start(s))); }

// True for an empty text too, since the prefix end 0 equals the size 0.
bool is_blank(std::string_view s) { return white_prefix_end(s) == s.size(); }

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_numeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::string first_line(std::string_view s) {
  std::string t = trim(s);
  // Trimming first skips leading blank lines; the second trim also drops a '\r' before the
  // newline: "\n  fix bug\r\nmore" gives "fix bug".
  return trim(std::string_view(t).substr(0, t.find('\n')));
}

std::string some_names(const std::vector<std::string>& names, std::size_t at_most) {
  std::string named;
  // Names a, b and c with at_most 2 give "a, b and 1 more"; at_most 0 gives " and 3 more".
  for (std::size_t i = 0; i < names.size() && i < at_most; ++i) named += (i ? ", " : "") + names[i];
  if (names.size() > at_most) named += " and " + std::to_string(names.size() - at_most) + " more";
  return named;
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  // A valid text is copied unchanged.
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  each_code_point(s, [&](char32_t c, int32_t b, int32_t e) {
    // A U+FFFD already in the text re-encodes to the same three bytes, so testing the code point
    // alone is enough; every other code point keeps its original bytes.
    if (c == kReplacement)
      append_utf8(out, c);
    else
      out.append(s.data() + b, static_cast<std::size_t>(e - b));
  });
  return out;
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(s.size());
  each_code_point(s, [&](char32_t c, int32_t, int32_t) { out += c; });
  return out;
}

std::string from_u32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  // A code point above U+FFFF takes a surrogate pair: "a" followed by U+1F600 counts 3.
  each_code_point(s, [&](char32_t c, int32_t, int32_t) { n += c > 0xFFFF ? 2 : 1; });
  return n;
}

std::string truncate_utf16(std::string_view s, std::size_t units) {
  std::string out;
  std::size_t used = 0;
  bool done = false;
  each_code_point(s, [&](char32_t c, int32_t, int32_t) {
    if (done) return;
    // For "a" then U+1F600 with units 2: "a" uses 1, the pair would need 3, and one unit is left,
    // so the output is "a" followed by U+FFFD.
    std::size_t w = c > 0xFFFF ? 2 : 1;
    if (used + w <= units) {
      append_utf8(out, c);
      used += w;
    } else {
      // Only the high half of a pair fits: it stands alone, as U+FFFD.
      if (used < units) append_utf8(out, kReplacement);
      // Later code points are dropped even if they would fit, so the text is only ever cut at one
      // point.
      done = true;
    }
  });
  return out;
}

}  // namespace pelk
