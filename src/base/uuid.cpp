// Version-4 UUIDs: made from 16 random bytes, written hyphenated or simple,
// and read back from any of the four usual text forms.
#include "base/uuid.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace pelk {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Takes a code point, so any non-ASCII character gives -1 like any other non-hex character.
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

Error bad_char(char32_t c, std::size_t index) {
  // Positions in the message are 1-based code point positions, and the character is re-encoded as
  // UTF-8 to be shown.
  return fail(fmt::format("invalid character `{}` at {}", from_u32(std::u32string_view(&c, 1)), index + 1));
}

// Reads 32 hex digits from `body`, which starts at `offset` in the whole text
// (for positions in errors).
Result<Uuid> read_simple(std::u32string_view body, std::size_t offset) {
  // Needs at least 32 code points in body; even digits give the high nibble and odd ones are OR-ed
  // in, so "a5" packs to 0xA5.
  Uuid u;
  for (std::size_t i = 0; i < 32; ++i) {
    int v = hex_value(body[i]);
    if (v < 0) return bad_char(body[i], offset + i);
    if (i % 2 == 0)
      u.bytes[i / 2] = static_cast<std::uint8_t>(v << 4);
    else
      u.bytes[i / 2] |= static_cast<std::uint8_t>(v);
  }
  return u;
}

// Reads the 8-4-4-4-12 form (36 characters) starting at `offset`.
Result<Uuid> read_hyphenated(std::u32string_view body, std::size_t offset) {
  // Characters first: anything that is neither a hex digit nor a hyphen.
  for (std::size_t i = 0; i < body.size(); ++i)
    if (body[i] != '-' && hex_value(body[i]) < 0) return bad_char(body[i], offset + i);
  // Then the groups.
  static constexpr std::size_t kLens[5] = {8, 4, 4, 4, 12};
  // One more group than there are hyphens, so exactly four hyphens are needed, which also keeps g
  // below 5 in the loop below.
  std::size_t groups = 1;
  for (char32_t c : body)
    if (c == '-') ++groups;
  if (groups != 5) return fail(fmt::format("invalid group count: expected 5, found {}", groups));
  std::u32string digits;
  std::size_t g = 0, len = 0;
  for (char32_t c : body) {
    if (c == '-') {
      // A hyphen closes a group, so an empty group ("--") or a leading hyphen is reported as a
      // length of 0.
      if (len != kLens[g])
        return fail(fmt::format("invalid group length in group {}: expected {}, found {}", g + 1, kLens[g], len));
      ++g;
      len = 0;
    } else {
      digits += c;
      ++len;
    }
  }
  if (len != kLens[4])
    return fail(fmt::format("invalid group length in group 5: expected {}, found {}", kLens[4], len));
  // Every character was already checked as a hex digit, so this only packs the 32 digits.
  return read_simple(digits, offset);
}

}  // namespace

Uuid uuid_v4(const std::array<std::uint8_t, 16>& random) {
  Uuid u;
  u.bytes = random;
  // Byte 6's high nibble becomes 4, the version.
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0f) | 0x40);
  // Byte 8's top two bits become 10, the variant.
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3f) | 0x80);
  return u;
}

std::string simple(const Uuid& u) {
  std::string out;
  out.reserve(32);
  for (auto b : u.bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0f];
  }
  return out;
}

std::string hyphenated(const Uuid& u) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < u.bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[u.bytes[i] >> 4];
    out += kHex[u.bytes[i] & 0x0f];
  }
  return out;
}

Result<Uuid> parse_uuid(std::string_view text) {
  // Lengths and positions count code points, so a multi-byte character counts as one and is
  // reported whole by bad_char.
  const std::u32string s = to_u32(text);
  switch (s.size()) {
    case 32:
      return read_simple(s, 0);
    case 36:
      return read_hyphenated(s, 0);
    case 38:
      if (s.front() != '{') return bad_char(s.front(), 0);
      // Index 37 is the last character of the 38-character braced form.
      if (s.back() != '}') return bad_char(s.back(), 37);
      return read_hyphenated(std::u32string_view(s).substr(1, 36), 1);
    case 45: {
      static constexpr std::string_view kPrefix = "urn:uuid:";
      for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char32_t c = s[i];
        // Only ASCII letters are folded, so the prefix matches in either case.
        char32_t lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        if (lower != static_cast<char32_t>(kPrefix[i])) return bad_char(c, i);
      }
      return read_hyphenated(std::u32string_view(s).substr(kPrefix.size()), kPrefix.size());
    }
    default:
      return fail(fmt::format("invalid length: expected 32, 36, 38 or 45 characters, found {}", s.size()));
  }
}

}  // namespace pelk
