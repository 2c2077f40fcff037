/*
 * Turns recipes into JSON objects in field order and reads them back from what the pages send.
 * Writing recurses through recipe_json for children and inline steps. Reading uses one Reader per
 * call. recipe() accepts an object or a positional array, and each field's value reaches the
 * Reader's name, text, recipes, flag, steps or confirm through read_recipe_field and the shared
 * field table. The Reader's only state is its depth count and too-deep flag, kept for that one
 * read.
 */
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
  // Index 0 is the flag, so a false flag is written as false rather than dropped; index 1 is the
  // question text.
  if (c.index() == 0) return Json(std::get<0>(c));
  return Json(std::get<1>(c));
}

// A named step becomes a bare string and an inline one a full object, the two shapes step() tells
// apart when reading.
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
  // Written even when empty, because the reader refuses an object without `name`.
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
  // The test is on presence, not on the value, so a present false is written too.
  if (r.worktree) j["worktree"] = write_worktree_json(*r.worktree);
  if (r.then) j["then"] = write_then_json(*r.then);
  if (r.confirm) j["confirm"] = write_confirm_json(*r.confirm);
  return j;
}

Status write_recipe_json(const Recipe& r, std::string& out) {
  // Indent -1 gives one line with no breaks, and ensure_ascii false leaves non-ASCII characters as
  // UTF-8 bytes rather than escapes.
  out += recipe_json(r).dump(-1, ' ', false, Json::error_handler_t::replace);
  return {};
}

// ---- reading --------------------------------------------------------------------

namespace {

using nlohmann::json;

Error wrong(const json& v, std::string_view expected) {
  return invalid(fmt::format("invalid type: {}, expected {}", describe_found(v), expected));
}

class Reader {
 public:
  Result<Recipe> recipe(const json& v) {
    if (!v.is_object() && !v.is_array()) return wrong(v, "struct Recipe");
    // Counted before entering: the top recipe sees 0, so with the cap at 128 the 129th nested
    // recipe is the first refused.
    if (depth_ >= kMaxRecipeJsonDepth) {
      too_deep_ = true;
      return invalid("recursion limit exceeded");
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
    // Null reads as absent, which is how the positional form skips an optional field.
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
    return invalid("data did not match any variant of untagged enum Confirm");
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
      PELK_ASSIGN_OR_RETURN(auto item, read_one(e));
      list.push_back(std::move(item));
    }
    return std::optional<std::vector<T>>(std::move(list));
  }

  Result<Recipe> from_object(const json& v) {
    Recipe r;
    bool named = false;
    // Keys come in byte order, so a bad `agent` is reported before a bad `name`; unknown keys are
    // passed over.
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto f = recipe_field_named(it.key());
      if (!f) continue;
      if (*f == 0) named = true;
      PELK_TRY(read_recipe_field(r, *f, *this, it.value()));
    }
    // Checked after all keys, so a bad value in any field is reported ahead of a missing name; a
    // null name is a type error, not a missing one.
    if (!named) return invalid("missing field `name`");
    return r;
  }

  Result<Recipe> from_array(const json& v) {
    // A shorter array leaves the trailing fields absent: ["build"] is a recipe named build with
    // nothing else.
    if (v.empty()) return invalid("invalid length 0, expected struct Recipe with 9 elements");
    Recipe r;
    std::size_t n = std::min(v.size(), kRecipeFields.size());
    for (std::size_t f = 0; f < n; ++f) {
      PELK_TRY(read_recipe_field(r, f, *this, v[f]));
    }
    // Checked after the nine fields are read, so an error in one of them wins over a ten-element
    // array.
    if (v.size() > kRecipeFields.size())
      return invalid(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    return r;
  }

  Result<ChainStep> step(const json& v) {
    // Any other shape is tried as a recipe, and that recipe's own error is replaced by the
    // untagged-enum message below.
    if (v.is_string()) return ChainStep{v.get<std::string>()};
    auto r = recipe(v);
    if (r) return ChainStep{Box<Recipe>(std::move(*r))};
    // The nesting cap is no mismatch: it stays the reported error.
    if (too_deep_) return std::move(r).failure();
    return invalid("data did not match any variant of untagged enum ChainStep");
  }

  int depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

Result<Recipe> read_recipe(const nlohmann::json& value) { return Reader().recipe(value); }

}  // namespace pelk
