#include <gtest/gtest.h>

#include <string>

#include "base/text.hpp"

namespace pelk {
namespace {

struct Pair {
  const char* in;
  const char* want;
};

TEST(BaseText, ToLowerIsFullUnicode) {
  const Pair cases[] = {
      {"ABC xyz", "abc xyz"},
      {"ΟΔΟΣ", "οδος"},                      // final sigma at the end of a word
      {"ΣΑΣ ΟΔΟΣ.", "σας οδος."},            // ... and before punctuation; σ inside
      {"STRASSE Straße", "strasse straße"},  // ß has no single lower form to change to
      {"İstanbul", "i̇stanbul"},              // root locale: i + combining dot above
      {"ÉCOLE", "école"},
      {"A\xff"
       "B",
       "a\xEF\xBF\xBD"
       "b"},  // a bad byte becomes U+FFFD first
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.want) << c.in;
}

TEST(BaseText, AsciiLowerTouchesOnlyAscii) {
  EXPECT_EQ(ascii_lower("AbC-ÉΣ"), "abc-ÉΣ");
  EXPECT_TRUE(ascii_iequals("Bash", "bASH"));
  EXPECT_FALSE(ascii_iequals("É", "é"));
  EXPECT_FALSE(ascii_iequals("ab", "abc"));
}

TEST(BaseText, TrimUsesWhiteSpaceProperty) {
  const Pair cases[] = {
      {" \t\r\n x y \n", "x y"},
      {"\u00A0x\u00A0", "x"},              // no-break space
      {"\u3000x\u3000", "x"},              // ideographic space
      {"\u0085x\u2028", "x"},              // next line, line separator
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not White_Space
      {"\u00A0\u3000 ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.want) << c.in;

  EXPECT_EQ(trim_start("\u3000 a b \u00A0"), "a b \u00A0");
  EXPECT_EQ(trim_end("\u3000 a b \u00A0"), "\u3000 a b");
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \u00A0\u3000\t"));
  EXPECT_FALSE(is_blank(" . "));
  // A bad byte is not white space and is kept as it is.
  EXPECT_EQ(trim(" \xff "), "\xff");
}

TEST(BaseText, CharacterClasses) {
  EXPECT_TRUE(is_alphabetic(U'a'));
  EXPECT_TRUE(is_alphabetic(U'é'));
  EXPECT_TRUE(is_alphabetic(U'漢'));
  EXPECT_FALSE(is_alphabetic(U'1'));
  EXPECT_FALSE(is_alphabetic(U'-'));

  EXPECT_TRUE(is_numeric(U'7'));
  EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three (Nd)
  EXPECT_TRUE(is_numeric(U'\u216B'));  // Roman numeral twelve (Nl)
  EXPECT_TRUE(is_numeric(U'\u00BD'));  // one half (No)
  EXPECT_FALSE(is_numeric(U'x'));

  EXPECT_TRUE(is_white_space(U'\u00A0'));
  EXPECT_FALSE(is_white_space(U'\u200B'));
}

TEST(BaseText, RepairsEachBadSequenceOnce) {
  const std::string R = "\xEF\xBF\xBD";
  const Pair cases[] = {
      {"plain é😀", "plain é😀"},
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xe2\x82", "\xEF\xBF\xBD"},  // cut-off three-byte sequence: one
      {"\xe2\x82x", "\xEF\xBF\xBDx"},
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two lone bytes
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.want) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), std::string(c.in) == c.want) << c.in;
  }
  EXPECT_EQ(to_u32("a\xffé"), U"a\uFFFDé");
  EXPECT_EQ(from_u32(U"é😀"), "é😀");
  EXPECT_EQ(from_u32(std::u32string{0xD800, U'x', 0x110000}), R + "x" + R);
}

TEST(BaseText, Utf16Length) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("é漢"), 2u);
  EXPECT_EQ(utf16_length("a😀"), 3u);           // a pair for the emoji
  EXPECT_EQ(utf16_length("👩‍💻"), 5u);  // pair + joiner + pair
  EXPECT_EQ(utf16_length("\xff\xfe"), 2u);     // two replacements
}

TEST(BaseText, TruncateUtf16) {
  struct Case {
    const char* in;
    std::size_t units;
    const char* want;
  } cases[] = {
      {"a😀b", 0, ""},   {"a😀b", 1, "a"},   {"a😀b", 2, "a\xEF\xBF\xBD"},  // the pair cut in half
      {"a😀b", 3, "a😀"}, {"a😀b", 4, "a😀b"}, {"a😀b", 99, "a😀b"},          {"😀😀", 3, "😀\xEF\xBF\xBD"}, {"é漢x", 2, "é漢"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_utf16(c.in, c.units), c.want) << c.in << " " << c.units;
}

}  // namespace
}  // namespace pelk
