#include "config/recipe_json.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace pelk {

// ---- writing --------------------------------------------------------------------

namespace {

Json write_worktree_json(bool worktree) { return Json(worktree); }

Json write_confirm_json(const Confirm& c) {
  if (c.index() == 0) return Json(std::get<0>(c));
  return Json(std::get<1>(c));
}

Json write_then_json(const std::vector<ChainStep>& steps) {
  Json a = Json::array();
  for (const ChainStep& s : steps) {
    if (s.is_named())
      a.push_back(s.named());
    else
      a.push_back(recipe_json(s.inline_recipe()));
  }
  return a;
}

}  // namespace

Json recipe_json(const Recipe& r) {
  Json j = Json::object();
  j["name"] = r.name;
  if (r.icon) j["icon"] = *r.icon;
  if (r.agent) j["agent"] = *r.agent;
  if (r.run) j["run"] = *r.run;
  if (r.children) {
    Json a = Json::array();
    for (const Recipe& c : *r.children) a.push_back(recipe_json(c));
    j["children"] = std::move(a);
  }
  if (r.ask) j["ask"] = *r.ask;
  if (r.worktree) j["worktree"] = write_worktree_json(*r.worktree);
  if (r.then) j["then"] = write_then_json(*r.then);
  if (r.confirm) j["confirm"] = write_confirm_json(*r.confirm);
  return j;
}

Status write_recipe_json(const Recipe& r, std::string& out) {
  out += recipe_json(r).dump(-1, ' ', false, Json::error_handler_t::replace);
  return {};
}

// ---- reading --------------------------------------------------------------------

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 9> kFields = {"name", "icon", "agent", "run", "children",
                                                     "ask", "worktree", "then", "confirm"};

Error wrong(const json& v, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", describe_found(v), expected));
}

class Reader {
 public:
  Result<Recipe> recipe(const json& v) {
    if (!v.is_object() && !v.is_array()) return wrong(v, "struct Recipe");
    if (depth_ >= kMaxRecipeJsonDepth) {
      too_deep_ = true;
      return fail("recursion limit exceeded");
    }
    ++depth_;
    auto r = v.is_object() ? from_object(v) : from_array(v);
    --depth_;
    return r;
  }

 private:
  Result<Recipe> from_object(const json& v) {
    Recipe r;
    bool named = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
      int f = field_of(it.key());
      if (f < 0) continue;
      if (f == 0) named = true;
      if (auto st = field(r, f, it.value()); !st) return Error{st.error()};
    }
    if (!named) return fail("missing field `name`");
    return r;
  }

  Result<Recipe> from_array(const json& v) {
    if (v.empty()) return fail("invalid length 0, expected struct Recipe with 9 elements");
    Recipe r;
    std::size_t n = std::min(v.size(), kFields.size());
    for (std::size_t f = 0; f < n; ++f) {
      if (auto st = field(r, static_cast<int>(f), v[f]); !st) return Error{st.error()};
    }
    if (v.size() > kFields.size())
      return fail(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    return r;
  }

  static int field_of(std::string_view key) {
    for (std::size_t f = 0; f < kFields.size(); ++f)
      if (key == kFields[f]) return static_cast<int>(f);
    return -1;
  }

  static Result<std::optional<std::string>> optional_text(const json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    if (!v.is_string()) return wrong(v, "a string");
    return std::optional<std::string>(v.get_ref<const std::string&>());
  }

  Status field(Recipe& r, int f, const json& v) {
    switch (f) {
      case 0:
        if (!v.is_string()) return wrong(v, "a string");
        r.name = v.get_ref<const std::string&>();
        return {};
      case 1:
      case 2:
      case 3:
      case 5: {
        auto t = optional_text(v);
        if (!t) return Error{t.error()};
        auto& slot = f == 1 ? r.icon : f == 2 ? r.agent : f == 3 ? r.run : r.ask;
        slot = std::move(*t);
        return {};
      }
      case 4: {
        if (v.is_null()) return {};
        if (!v.is_array()) return wrong(v, "a sequence");
        std::vector<Recipe> list;
        list.reserve(v.size());
        for (const json& e : v) {
          auto c = recipe(e);
          if (!c) return Error{c.error()};
          list.push_back(std::move(*c));
        }
        r.children = std::move(list);
        return {};
      }
      case 6:
        if (v.is_null()) return {};
        if (!v.is_boolean()) return wrong(v, "a boolean");
        r.worktree = v.get<bool>();
        return {};
      case 7: {
        if (v.is_null()) return {};
        if (!v.is_array()) return wrong(v, "a sequence");
        std::vector<ChainStep> steps;
        steps.reserve(v.size());
        for (const json& e : v) {
          auto s = step(e);
          if (!s) return Error{s.error()};
          steps.push_back(std::move(*s));
        }
        r.then = std::move(steps);
        return {};
      }
      default:
        if (v.is_null()) return {};
        if (v.is_boolean()) {
          r.confirm = Confirm{v.get<bool>()};
          return {};
        }
        if (v.is_string()) {
          r.confirm = Confirm{v.get<std::string>()};
          return {};
        }
        return fail("data did not match any variant of untagged enum Confirm");
    }
  }

  Result<ChainStep> step(const json& v) {
    if (v.is_string()) return ChainStep{v.get<std::string>()};
    auto r = recipe(v);
    if (r) return ChainStep{Box<Recipe>(std::move(*r))};
    // The nesting cap is no mismatch: it stays the reported error.
    if (too_deep_) return Error{r.error()};
    return fail("data did not match any variant of untagged enum ChainStep");
  }

  int depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

Result<Recipe> read_recipe(const nlohmann::json& value) { return Reader().recipe(value); }

}  // namespace pelk
