/*
 * Checks the JSON helpers against nlohmann::json. Json objects keep keys in insertion order, while
 * a plain nlohmann::json object comes out sorted. Ill-formed UTF-8 is written as the replacement
 * character. json_quote is compared byte for byte with the library's own writer, on fixed cases
 * and on random texts. parse_json passes on the reader's message, and put_present and put_nullable
 * differ in how they write an empty optional.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "base/json.hpp"

namespace pelk {
namespace {

// zeta stays ahead of alpha, and the stray 0xFF byte becomes the replacement character's three
// bytes.
TEST(BaseJson, DumpKeepsFieldOrderAndReplacesBadUtf8) {
  Json j;
  j["zeta"] = 1;
  j["alpha"] =
      "a\xff"
      "b";
  j["list"] = Json::array({true, nullptr});
  EXPECT_EQ(dump_json(j),
            "{\"zeta\":1,\"alpha\":\"a\xEF\xBF\xBD"
            "b\",\"list\":[true,null]}");
  EXPECT_EQ(dump_json_pretty(Json{{"k", 1}}), "{\n  \"k\": 1\n}");

  // The plain nlohmann::json type sorts its keys, and "\xc3", a lead byte with nothing after it,
  // is replaced as well.
  nlohmann::json plain = {{"b", 1}, {"a", "\xc3"}};
  EXPECT_EQ(dump_json(plain), "{\"a\":\"\xEF\xBF\xBD\",\"b\":1}");
}

TEST(BaseJson, QuoteEscapes) {
  EXPECT_EQ(json_quote("say \"hi\"\n\\ é"), "\"say \\\"hi\\\"\\n\\\\ é\"");
  EXPECT_EQ(json_quote("\x01\xff"), "\"\\u0001\xEF\xBF\xBD\"");
}

// json_quote writes its own literal; it must be the JSON writer's, byte for
// byte: escapes, UTF-8 kept, and what is not well-formed UTF-8 replaced.
TEST(BaseJson, QuoteIsTheJsonWritersLiteral) {
  // The reference output is compact (indent −1), with ensure_ascii off and invalid bytes replaced.
  auto writer = [](const std::string& s) {
    return Json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  const std::string cases[] = {
      "",
      every_ascii,
      "y\ny\ny\n",
      "tab\there \"quoted\" back\\slash\r\n\b\f\x7f",
      std::string("nul\0inside", 10),
      "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",  // the bounds
      "h\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80 \xE2\x80\xA8",
      "\xC0\x80 overlong, \xE0\x80\x80 and \xF0\x80\x80\x80",
      "\xED\xA0\x80 a surrogate, \xF4\x90\x80\x80 past the last code point, \xF5\xFF",
      "\x80 a stray continuation, \xC3 cut short",
      "cut at the end \xE6\xBC",
  };
  for (const std::string& s : cases) EXPECT_EQ(json_quote(s), writer(s)) << testing::PrintToString(s);

  // Random texts, mostly ASCII with controls and multi-byte characters mixed
  // in, some with broken sequences.
  std::mt19937 random(20261214);
  const std::string pieces[] = {
      "a",    "\n",   "\"",           "\\",  "\x01", "\x1f", "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80",
      "\xC3", "\xBC", "\xED\xBF\xBF", "\xFF"};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    for (std::uint32_t n = random() % 40; n > 0; --n) s += pieces[random() % std::size(pieces)];
    // ASSERT stops at the first mismatch instead of reporting every failing round.
    ASSERT_EQ(json_quote(s), writer(s)) << testing::PrintToString(s);
  }
}

TEST(BaseJson, ParseReportsTheReadersMessage) {
  auto good = parse_json(R"({"b":[1,2],"a":null})");
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good->begin().key(), "b");  // order as written

  // The inputs are empty, cut short, a trailing comma, a missing colon, a partial literal and a
  // string with invalid UTF-8; each message must contain "parse error".
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\xff\""}) {
    auto r = parse_json(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_NE(r.error().find("parse error"), std::string::npos) << r.error();
  }
}

// put_present leaves out an empty optional, and put_nullable writes it as null.
TEST(BaseJson, PresentAndNullableFields) {
  Json j = Json::object();
  put_present(j, "gone", std::optional<int>());
  put_present(j, "here", std::optional<int>(3));
  put_nullable(j, "none", std::optional<std::string>());
  put_nullable(j, "some", std::optional<std::string>("x"));
  EXPECT_EQ(dump_json(j), R"({"here":3,"none":null,"some":"x"})");
}

}  // namespace
}  // namespace pelk
