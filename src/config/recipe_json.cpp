#include "config/recipe_json.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "config/recipe_fields.hpp"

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

std::string describe(const json& v) {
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

Error wrong(const json& v, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", describe(v), expected));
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

  // The value of each kind of field (read_recipe_field).
  Result<std::string> name(const json& v) {
    if (!v.is_string()) return wrong(v, "a string");
    return v.get<std::string>();
  }

  Result<std::optional<std::string>> text(const json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    if (!v.is_string()) return wrong(v, "a string");
    return std::optional<std::string>(v.get_ref<const std::string&>());
  }

  Result<std::optional<std::vector<Recipe>>> recipes(const json& v) {
    return list_of<Recipe>(v, [this](const json& e) { return recipe(e); });
  }

  Result<std::optional<bool>> flag(const json& v) {
    if (v.is_null()) return std::optional<bool>{};
    if (!v.is_boolean()) return wrong(v, "a boolean");
    return std::optional<bool>(v.get<bool>());
  }

  Result<std::optional<std::vector<ChainStep>>> steps(const json& v) {
    return list_of<ChainStep>(v, [this](const json& e) { return step(e); });
  }

  Result<std::optional<Confirm>> confirm(const json& v) {
    if (v.is_null()) return std::optional<Confirm>{};
    if (v.is_boolean()) return std::optional<Confirm>(Confirm{v.get<bool>()});
    if (v.is_string()) return std::optional<Confirm>(Confirm{v.get<std::string>()});
    return fail("data did not match any variant of untagged enum Confirm");
  }

 private:
  // An array read element by element; none for null.
  template <class T, class ReadOne>
  static Result<std::optional<std::vector<T>>> list_of(const json& v, ReadOne read_one) {
    if (v.is_null()) return std::optional<std::vector<T>>{};
    if (!v.is_array()) return wrong(v, "a sequence");
    std::vector<T> list;
    list.reserve(v.size());
    for (const json& e : v) {
      auto item = read_one(e);
      if (!item) return Error{item.error()};
      list.push_back(std::move(*item));
    }
    return std::optional<std::vector<T>>(std::move(list));
  }

  Result<Recipe> from_object(const json& v) {
    Recipe r;
    bool named = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto f = recipe_field_named(it.key());
      if (!f) continue;
      if (*f == 0) named = true;
      if (auto st = read_recipe_field(r, *f, *this, it.value()); !st) return Error{st.error()};
    }
    if (!named) return fail("missing field `name`");
    return r;
  }

  Result<Recipe> from_array(const json& v) {
    if (v.empty()) return fail("invalid length 0, expected struct Recipe with 9 elements");
    Recipe r;
    std::size_t n = std::min(v.size(), kRecipeFields.size());
    for (std::size_t f = 0; f < n; ++f) {
      if (auto st = read_recipe_field(r, f, *this, v[f]); !st) return Error{st.error()};
    }
    if (v.size() > kRecipeFields.size())
      return fail(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    return r;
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
