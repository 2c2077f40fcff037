// The streaming record writer writes the bytes dump_json writes for the same
// value: commas between members and elements at every depth, empty
// containers, escapes and invalid UTF-8.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace pelk {
namespace {

// The writer output is compared byte for byte with dump_json of an equivalent Json value, so any
// difference in commas, spacing, escaping or key order fails the case.
TEST(BaseJsonWriter, WritesWhatDumpJsonWritesForTheSameValue) {
  struct Case {
    const char* what;
    std::function<void(JsonWriter&)> write;
    Json same;
  };
  // The second element holds a quote, so strings() has to escape each element the way dump_json
  // does.
  const std::vector<std::string> two = {"a", "b\"c"};
  const Case cases[] = {
      {"empty object", [](JsonWriter& w) { w.begin_object().end_object(); }, Json::object()},
      {"empty array", [](JsonWriter& w) { w.begin_array().end_array(); }, Json::array()},
      {"scalars in field order",
       [](JsonWriter& w) {
         // Keys go in non-alphabetical order, so the case passes only if both sides keep keys in
         // call order.
         w.begin_object().key("z").integer(-3).key("a").boolean(false).key("m").null().key("t").boolean(true);
         w.end_object();
       },
       Json{{"z", -3}, {"a", false}, {"m", nullptr}, {"t", true}}},
      {"escapes, control characters and invalid UTF-8",
       [](JsonWriter& w) {
         w.begin_array().string("q\"\\/\n\t\x01").string("bad \xff\xfe end").string("é✓").end_array();
       },
       Json{"q\"\\/\n\t\x01", "bad \xff\xfe end", "é✓"}},
      {"nested records and lists, with commas at each depth",
       [&](JsonWriter& w) {
         w.begin_array();
         for (int i = 0; i < 2; ++i) {
           // The empty array before key("inner") checks that a member following an empty container
           // still gets its comma.
           w.begin_object().key("id").integer(i).key("list").strings(two).key("empty").begin_array().end_array();
           w.key("inner").begin_object().key("x").string_or_null(std::nullopt).key("y").string_or_null("v");
           w.end_object().end_object();
         }
         w.end_array();
       },
       [&] {
         Json list = Json::array();
         for (int i = 0; i < 2; ++i)
           list.push_back(
               Json{{"id", i}, {"list", two}, {"empty", Json::array()}, {"inner", Json{{"x", nullptr}, {"y", "v"}}}});
         return list;
       }()},
      {"a record written elsewhere, as a member",
       [](JsonWriter& w) { w.begin_object().key("a").raw("[1,2]").key("b").integer(3).end_object(); },
       Json{{"a", {1, 2}}, {"b", 3}}},
  };
  for (const Case& c : cases) {
    // The buffer starts non-empty, so the writer must append to out rather than replace it.
    std::string out = "prefix:";
    JsonWriter w(out);
    c.write(w);
    EXPECT_EQ(out, "prefix:" + dump_json(c.same)) << c.what;
  }
}

}  // namespace
}  // namespace pelk
