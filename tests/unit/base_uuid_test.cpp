/*
 * Checks Uuid creation through os::new_uuid, the lowercase hyphenated and simple writers, the
 * forms parse_uuid accepts with its exact error texts, and ordering by bytes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/uuid.hpp"
#include "os/os.hpp"

namespace pelk {
namespace {

TEST(BaseUuid, NewHasVersionAndVariantBits) {
  std::set<std::string> seen;
  // Each fresh id must carry the version-4 nibble and the RFC 4122 variant bits, and all 200 ids
  // must differ.
  for (int i = 0; i < 200; ++i) {
    Uuid u = os::new_uuid();
    EXPECT_EQ(u.bytes[6] >> 4, 4);
    EXPECT_EQ(u.bytes[8] & 0xc0, 0x80);
    std::string h = hyphenated(u);
    ASSERT_EQ(h.size(), 36u);
    // Index 14 is the first digit of the third group (8 digits, a hyphen, 4 digits, a hyphen),
    // which is where the version nibble shows in text.
    EXPECT_EQ(h[14], '4');
    seen.insert(h);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(BaseUuid, WritesLowerCaseForms) {
  Uuid u;
  for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(i * 17);  // 00 11 22 ... ff
  EXPECT_EQ(hyphenated(u), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(simple(u), "00112233445566778899aabbccddeeff");
}

TEST(BaseUuid, ReadsTheFourForms) {
  const std::string want = "6ba7b810-9dad-41d1-80b4-00c04fd430c8";
  // The accepted lengths are 32 (simple), 36 (hyphenated), 38 (braced) and 45 (urn prefix), in any
  // mix of letter case.
  const char* forms[] = {
      "6ba7b8109dad41d180b400c04fd430c8",
      "6BA7B8109DAD41D180B400C04FD430C8",
      "6ba7b810-9dad-41d1-80b4-00c04fd430c8",
      "6BA7b810-9Dad-41D1-80b4-00C04fd430C8",
      "{6ba7b810-9dad-41d1-80b4-00c04fd430c8}",
      "urn:uuid:6ba7b810-9dad-41d1-80b4-00c04fd430c8",
      "URN:UUID:6BA7B810-9DAD-41D1-80B4-00C04FD430C8",
      "UrN:uUiD:6ba7b810-9dad-41d1-80b4-00c04fd430c8",
  };
  for (const char* f : forms) {
    auto r = parse_uuid(f);
    ASSERT_TRUE(r.ok()) << f << ": " << r.error();
    EXPECT_EQ(hyphenated(*r), want) << f;
    EXPECT_EQ(*r, *parse_uuid(want));
  }
  Uuid fresh = os::new_uuid();
  // Both writers' outputs must parse back to the same bytes.
  EXPECT_EQ(*parse_uuid(hyphenated(fresh)), fresh);
  EXPECT_EQ(*parse_uuid(simple(fresh)), fresh);
}

TEST(BaseUuid, RejectsOtherTexts) {
  struct Case {
    const char* in;
    const char* error;
  } cases[] = {
      {"", "invalid length: expected 32, 36, 38 or 45 characters, found 0"},
      {"12345", "invalid length: expected 32, 36, 38 or 45 characters, found 5"},
      {" 6ba7b810-9dad-41d1-80b4-00c04fd430c8", "invalid length: expected 32, 36, 38 or 45 characters, found 37"},
      {"12x45678123456781234567812345678", "invalid character `x` at 3"},
      {"6ba7b810-9dad-41d1-80b4-00c04fd430cg", "invalid character `g` at 36"},
      {"6ba7b8109-dad-41d1-80b4-00c04fd430c8", "invalid group length in group 1: expected 8, found 9"},
      {"6ba7b810-9dad-41d1-80b400c04fd430c8-", "invalid group length in group 4: expected 4, found 16"},
      {"6ba7b810-9dad-41d1-80b4000c04fd430c8", "invalid group count: expected 5, found 4"},
      {"6ba7b810-9dad-41d1-80b4-00c04fd430c8-ab", "invalid length: expected 32, 36, 38 or 45 characters, found 39"},
      {"6ba7b810-9dad-41d1-80b4-00c0-4fd430c", "invalid group count: expected 5, found 6"},
      {"(6ba7b810-9dad-41d1-80b4-00c04fd430c8}", "invalid character `(` at 1"},
      {"{6ba7b810-9dad-41d1-80b4-00c04fd430c8)", "invalid character `)` at 38"},
      {"{6ba7b810-9dad-41d1-80b4-00c04fd430cx}", "invalid character `x` at 37"},
      {"urn:uuix:6ba7b810-9dad-41d1-80b4-00c04fd430c8", "invalid character `x` at 8"},
      {"6ba7b810-9dad-41d1-80b4-00c04fd430c\xc3\xa9", "invalid character `é` at 36"},
      {"6ba7b810-9dad-41d1-80b4-00c04fd430c\xff", "invalid character `\xEF\xBF\xBD` at 36"},
  };
  // Positions are 1-based and count characters, not bytes. The é input is 37 bytes yet passes the
  // 36-character length check, and a bad byte is shown as U+FFFD. Groups are numbered from 1, and
  // a wrong group count is reported ahead of a wrong group length.
  for (const auto& c : cases) {
    auto r = parse_uuid(c.in);
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error(), c.error) << c.in;
  }
}

TEST(BaseUuid, ComparesByBytes) {
  // Only byte 0 is set, so ordering and equality follow that byte alone.
  Uuid a, b;
  a.bytes[0] = 1;
  b.bytes[0] = 2;
  EXPECT_LT(a, b);
  EXPECT_NE(a, b);
  b.bytes[0] = 1;
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace pelk
