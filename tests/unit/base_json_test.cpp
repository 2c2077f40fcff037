#include <gtest/gtest.h>

#include <optional>

#include "base/json.hpp"

namespace pelk {
namespace {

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

  nlohmann::json plain = {{"b", 1}, {"a", "\xc3"}};
  EXPECT_EQ(dump_json(plain), "{\"a\":\"\xEF\xBF\xBD\",\"b\":1}");
}

TEST(BaseJson, QuoteEscapes) {
  EXPECT_EQ(json_quote("say \"hi\"\n\\ é"), "\"say \\\"hi\\\"\\n\\\\ é\"");
  EXPECT_EQ(json_quote("\x01\xff"), "\"\\u0001\xEF\xBF\xBD\"");
}

TEST(BaseJson, ParseReportsTheReadersMessage) {
  auto good = parse_json(R"({"b":[1,2],"a":null})");
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good->begin().key(), "b");  // order as written

  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\xff\""}) {
    auto r = parse_json(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_NE(r.error().find("parse error"), std::string::npos) << r.error();
  }
}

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
