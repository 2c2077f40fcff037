// Unicode text helpers (ICU). Text is UTF-8 in std::string everywhere; these are
// the only places that look at characters, never std::tolower or isspace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// Full Unicode lower-casing (root locale, final sigma included).
// Invalid UTF-8 sequences become U+FFFD first.
std::string to_lower(std::string_view s);

// ASCII-only lower-casing (A-Z), every other byte unchanged.
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// Removes code points with the Unicode White_Space property at both ends.
std::string trim(std::string_view s);
std::string trim_start(std::string_view s);
std::string trim_end(std::string_view s);
bool is_blank(std::string_view s);  // empty after trim
// The first line of `s` that is not blank, trimmed: a message's gist.
std::string first_line(std::string_view s);
// The first `at_most` names joined by ", ", the others counted (" and 3
// more"): a list in a message.
std::string few_named(const std::vector<std::string>& names, std::size_t at_most = 5);

// Character classes on one code point.
bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);  // the Alphabetic property
bool is_numeric(char32_t c);     // general categories Nd, Nl, No

// UTF-8 validity and lossy repair (each bad sequence becomes U+FFFD).
bool is_valid_utf8(std::string_view s);
std::string to_valid_utf8(std::string_view s);

// Code points of valid-or-repaired UTF-8.
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);

// Number of UTF-16 code units the text takes (after repair).
std::size_t utf16_length(std::string_view s);

// The text cut to at most `units` UTF-16 code units; a surrogate pair cut in
// half leaves U+FFFD in its place.
std::string truncate_utf16(std::string_view s, std::size_t units);

}  // namespace pelk
