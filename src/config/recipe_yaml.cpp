/*
 * Reads a wheel file, a bare recipe list or a bare agent map from YAML text. read_document parses
 * the text into a yaml::Document and hands its root index to a reader. Each reader resolves its
 * node through the Walker before looking at its kind, and opens a yaml::Nesting and checks its
 * status before reading a collection's children. Records go through read_struct_entries with a key
 * table, and recipe fields reach their readers through read_recipe_field and YamlFieldReader.
 * Chain steps and confirmations are read as typed values and then converted. Errors carry the mark
 * of the node at fault.
 */
#include "config/recipe_yaml.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>

#include "config/recipe_fields.hpp"
#include "config/recipe_yaml_typed.hpp"
#include "config/yaml_reader.hpp"
#include "config/yaml_scalar.hpp"
#include "config/yaml_typed_value.hpp"

namespace pelk {

namespace {

using yaml::Document;
using yaml::NodeKind;
using yaml::Walker;

// Built at compile time from kRecipeFields, so a key's index here is the same field's index there.
constexpr auto kRecipeKeys = [] {
  std::array<std::string_view, kRecipeFields.size()> keys{};
  for (std::size_t f = 0; f < keys.size(); ++f) keys[f] = kRecipeFields[f].key;
  return keys;
}();
// Order matters: read_pelk_file switches on these indices, and index 0 is the required wheel.
constexpr std::array<std::string_view, 4> kPelkFileFields = {"wheel", "agents", "race", "test"};
// Index 0 is command and 1 is mode, as read_agent_spec assumes; both are required.
constexpr std::array<std::string_view, 2> kAgentFields = {"command", "mode"};

Error missing_field(const Document& d, std::size_t i, std::string_view field) {
  return yaml::error_at(d.node(i).mark, fmt::format("missing field `{}`", field));
}

// Exact byte comparison, with -1 for a key that names no field.
template <std::size_t N>
int field_index(const std::array<std::string_view, N>& fields, std::string_view key) {
  for (std::size_t f = 0; f < N; ++f)
    if (fields[f] == key) return static_cast<int>(f);
  return -1;
}

// Walks the entries of a mapping whose keys name the fields of a record: each
// key is a scalar compared exactly; an unknown key's value is skipped whole; a
// known key seen twice is refused before its value is read. `read(f, v)` reads
// the value node v of field f.
template <std::size_t N, class Read>
Result<std::array<bool, N>> read_struct_entries(Walker& w, std::size_t map,
                                                const std::array<std::string_view, N>& fields, Read read) {
  const Document& d = w.doc();
  std::array<bool, N> seen{};
  yaml::Nesting nest(w, map);
  PELK_TRY(nest.status());
  // Children alternate key and value, and after() steps past a whole node, so an unknown key's
  // value is skipped without being read or resolved.
  for (std::size_t k = d.first_child(map); k < d.end_of(map);) {
    std::size_t v = d.after(k);
    PELK_ASSIGN_OR_RETURN(auto key, w.resolve(k));
    // Only a scalar key can name a field, and it is matched by its text.
    if (d.is_collection(key)) return yaml::wrong_kind(d, key, "field identifier");
    int f = field_index(fields, d.text(key));
    if (f >= 0) {
      // Refused at the second key's mark before its value is read, so a bad second value is never
      // the reported error.
      if (seen[f]) return yaml::error_at(d.node(k).mark, fmt::format("duplicate field `{}`", fields[f]));
      seen[f] = true;
      PELK_TRY(read(f, v));
    }
    k = d.after(v);
  }
  // The seen flags go back so each caller can check its own required fields.
  return seen;
}

// ---- field values ----------------------------------------------------------

Result<std::string> read_required_text(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (d.is_collection(r)) return yaml::wrong_kind(d, r, "a string");
  // No null check: any scalar's text is taken as it stands, null forms included, so a null form
  // gives its own text rather than an error.
  return std::string(d.text(r));
}

Result<std::optional<std::string>> read_optional_text(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (d.is_collection(r)) return yaml::wrong_kind(d, r, "a string");
  // A null form means absent.
  if (yaml::is_null_form(d, r)) return std::optional<std::string>{};
  auto tag = d.tag(r);
  // A plain scalar explicitly tagged as null that is not a null form is refused rather than read
  // as text.
  if (d.is_plain(r) && tag && *tag == yaml::kNullTag) {
    return yaml::error_at(d.node(r).mark, fmt::format("invalid value: string \"{}\", expected null", d.text(r)));
  }
  return std::optional<std::string>(std::string(d.text(r)));
}

Result<std::optional<bool>> read_optional_flag(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (yaml::is_null_form(d, r)) return std::optional<bool>{};
  // Only what yaml_boolean accepts is a flag; any other scalar or a collection is a wrong-kind
  // error.
  if (auto b = yaml::yaml_boolean(d, r)) return std::optional<bool>(*b);
  return yaml::wrong_kind(d, r, "a boolean");
}

// Declared ahead because recipe lists and recipes read each other.
Result<Recipe> read_recipe(Walker& w, std::size_t i);

// A list of recipes. Required lists take the empty value as an empty list;
// optional ones are absent on a null form.
Result<std::optional<std::vector<Recipe>>> read_recipe_list(Walker& w, std::size_t i, bool required) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  // `wheel` and a top-level list take the required form; `children` takes the optional one, where
  // a null form means absent.
  if (required ? yaml::is_empty_value(d, r) : yaml::is_null_form(d, r)) {
    if (!required) return std::optional<std::vector<Recipe>>{};
    return std::optional<std::vector<Recipe>>(std::vector<Recipe>{});
  }
  if (d.node(r).kind != NodeKind::Sequence) return yaml::wrong_kind(d, r, "a sequence");
  yaml::Nesting nest(w, r);
  PELK_TRY(nest.status());
  std::vector<Recipe> list;
  // Children are read in order; the first failing recipe ends the list with its error.
  for (std::size_t c = d.first_child(r); c < d.end_of(r); c = d.after(c)) {
    PELK_ASSIGN_OR_RETURN(auto recipe, read_recipe(w, c));
    list.push_back(std::move(recipe));
  }
  return std::optional<std::vector<Recipe>>(std::move(list));
}

Result<std::optional<std::vector<ChainStep>>> read_steps(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (yaml::is_null_form(d, r)) return std::optional<std::vector<ChainStep>>{};
  if (d.node(r).kind != NodeKind::Sequence) return yaml::wrong_kind(d, r, "a sequence");
  yaml::Nesting nest(w, r);
  PELK_TRY(nest.status());
  std::vector<ChainStep> steps;
  for (std::size_t c = d.first_child(r); c < d.end_of(r); c = d.after(c)) {
    PELK_ASSIGN_OR_RETURN(auto value, yaml::read_typed_value(w, c));
    auto step = yaml::chain_step_from_typed(value);
    // The conversion's error has no position, so it is placed at the element's mark.
    if (!step) return yaml::error_at(d.node(c).mark, step.error());
    steps.push_back(std::move(*step));
  }
  return std::optional<std::vector<ChainStep>>(std::move(steps));
}

Result<std::optional<Confirm>> read_confirm(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (yaml::is_null_form(d, r)) return std::optional<Confirm>{};
  // r is already resolved, so the reader for resolved nodes is used and no second resolve happens.
  PELK_ASSIGN_OR_RETURN(auto value, yaml::read_typed_resolved(w, r));
  auto c = yaml::confirm_from_typed(value);
  if (!c) return yaml::error_at(d.node(r).mark, c.error());
  return std::optional<Confirm>(std::move(*c));
}

Result<std::optional<std::vector<std::string>>> read_race(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (yaml::is_null_form(d, r)) return std::optional<std::vector<std::string>>{};
  if (d.node(r).kind != NodeKind::Sequence) return yaml::wrong_kind(d, r, "a sequence");
  yaml::Nesting nest(w, r);
  PELK_TRY(nest.status());
  std::vector<std::string> names;
  for (std::size_t c = d.first_child(r); c < d.end_of(r); c = d.after(c)) {
    // Each racer must be a scalar, and its text is kept as written.
    PELK_ASSIGN_OR_RETURN(auto name, read_required_text(w, c));
    names.push_back(std::move(name));
  }
  return std::optional<std::vector<std::string>>(std::move(names));
}

// The value node of each kind of recipe field (read_recipe_field).
struct YamlFieldReader {
  // Node indices are the values read_recipe_field passes on; children use the optional list form.
  Walker& w;
  Result<std::string> name(std::size_t v) { return read_required_text(w, v); }
  Result<std::optional<std::string>> text(std::size_t v) { return read_optional_text(w, v); }
  Result<std::optional<std::vector<Recipe>>> recipes(std::size_t v) { return read_recipe_list(w, v, false); }
  Result<std::optional<bool>> flag(std::size_t v) { return read_optional_flag(w, v); }
  Result<std::optional<std::vector<ChainStep>>> steps(std::size_t v) { return read_steps(w, v); }
  Result<std::optional<Confirm>> confirm(std::size_t v) { return read_confirm(w, v); }
};

// ---- records ------------------------------------------------------------------

Result<Recipe> read_recipe(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  // An empty value is reported as a missing name rather than as a wrong kind.
  if (yaml::is_empty_value(d, r)) return missing_field(d, r, "name");
  if (d.node(r).kind != NodeKind::Mapping) return yaml::wrong_kind(d, r, "struct Recipe");

  Recipe recipe;
  YamlFieldReader read{w};
  auto seen = read_struct_entries(w, r, kRecipeKeys, [&](int f, std::size_t v) -> Status {
    return read_recipe_field(recipe, static_cast<std::size_t>(f), read, v);
  });
  PELK_TRY(seen);
  // Index 0 of the table is `name`, the only required recipe field.
  if (!(*seen)[0]) return missing_field(d, r, "name");
  return recipe;
}

// Accepts two forms: the plain word, as in `mode: terminal`, or a local tag with an empty or null
// value, as in `mode: !terminal`. `mode: !terminal x` is refused as not null, and `mode: !other`
// as an unknown variant.
Result<AgentMode> read_agent_mode(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  auto tag = d.tag(r);
  bool local_tag = tag && tag->starts_with("!");
  auto variant = [&](std::string_view word) -> std::optional<AgentMode> {
    if (word == "background") return AgentMode::Background;
    if (word == "terminal") return AgentMode::Terminal;
    return std::nullopt;
  };
  auto unknown = [&](std::string_view word) {
    return yaml::error_at(d.node(r).mark,
                          fmt::format("unknown variant `{}`, expected `background` or `terminal`", word));
  };

  if (d.is_collection(r)) {
    if (!local_tag) return yaml::wrong_kind(d, r, "a YAML tag starting with '!'");
    // An unknown tag word is reported before the value's shape; a known one on a collection still
    // fails as not null.
    if (!variant(tag->substr(1))) return unknown(tag->substr(1));
    return yaml::wrong_kind(d, r, "null");
  }
  if (local_tag) {
    std::string_view word = tag->substr(1);
    auto mode = variant(word);
    if (!mode) return unknown(word);
    std::string_view t = d.text(r);
    // The value must be plain and either empty or a null word, so a quoted empty text is refused.
    if (!d.is_plain(r) || !(t.empty() || yaml::is_null_word(t))) {
      return yaml::error_at(d.node(r).mark, fmt::format("invalid value: string \"{}\", expected null", t));
    }
    return *mode;
  }
  // Untagged: the text must match exactly, so `Terminal` is an unknown variant.
  auto mode = variant(d.text(r));
  if (!mode) return unknown(d.text(r));
  return *mode;
}

Result<AgentSpec> read_agent_spec(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (yaml::is_empty_value(d, r)) return missing_field(d, r, "command");
  if (d.node(r).kind != NodeKind::Mapping) return yaml::wrong_kind(d, r, "struct AgentSpec");

  AgentSpec agent_spec;
  auto seen = read_struct_entries(w, r, kAgentFields, [&](int f, std::size_t v) -> Status {
    if (f == 0) {
      PELK_ASSIGN_OR_RETURN(auto t, read_required_text(w, v));
      agent_spec.command = std::move(t);
    } else {
      PELK_ASSIGN_OR_RETURN(auto m, read_agent_mode(w, v));
      agent_spec.mode = m;
    }
    return {};
  });
  PELK_TRY(seen);
  if (!(*seen)[0]) return missing_field(d, r, "command");
  // mode has a default in AgentSpec but is still required here; a missing command is reported
  // first.
  if (!(*seen)[1]) return missing_field(d, r, "mode");
  return agent_spec;
}

// A map of agent name to AgentSpec. The empty value is an empty map; for the
// optional `agents` key a null form is absent. A later name replaces an
// earlier one.
Result<std::optional<AgentTable>> read_agent_map(Walker& w, std::size_t i, bool optional) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  // The null check comes first, so for the optional key a null form is absent even where it would
  // also count as empty.
  if (optional && yaml::is_null_form(d, r)) return std::optional<AgentTable>{};
  if (yaml::is_empty_value(d, r)) return std::optional<AgentTable>(AgentTable{});
  if (d.node(r).kind != NodeKind::Mapping) return yaml::wrong_kind(d, r, "a map");

  yaml::Nesting nest(w, r);
  PELK_TRY(nest.status());
  AgentTable table;
  for (std::size_t k = d.first_child(r); k < d.end_of(r);) {
    std::size_t v = d.after(k);
    // Names are read as required text, so a collection key fails, and a repeated name raises no
    // duplicate error.
    PELK_ASSIGN_OR_RETURN(auto name, read_required_text(w, k));
    PELK_ASSIGN_OR_RETURN(auto agent_spec, read_agent_spec(w, v));
    table.insert_or_assign(std::move(name), std::move(agent_spec));
    k = d.after(v);
  }
  return std::optional<AgentTable>(std::move(table));
}

Result<PelkFile> read_pelk_file(Walker& w, std::size_t i) {
  PELK_ASSIGN_OR_RETURN(auto r, w.resolve(i));
  const Document& d = w.doc();
  if (yaml::is_empty_value(d, r)) return missing_field(d, r, "wheel");
  if (d.node(r).kind != NodeKind::Mapping) return yaml::wrong_kind(d, r, "struct PelkFile");

  PelkFile file;
  auto seen = read_struct_entries(w, r, kPelkFileFields, [&](int f, std::size_t v) -> Status {
    switch (f) {
      case 0: {
        auto list = read_recipe_list(w, v, true);
        PELK_TRY(list);
        // The required form never gives absent, so both dereferences reach a list.
        file.wheel = std::move(**list);
        return {};
      }
      case 1: {
        PELK_ASSIGN_OR_RETURN(file.agents, read_agent_map(w, v, true));
        return {};
      }
      case 2: {
        PELK_ASSIGN_OR_RETURN(file.race, read_race(w, v));
        return {};
      }
      default: {
        PELK_ASSIGN_OR_RETURN(file.test, read_optional_text(w, v));
        return {};
      }
    }
  });
  PELK_TRY(seen);
  // `wheel` must appear, though an empty value for it is an empty wheel.
  if (!(*seen)[0]) return missing_field(d, r, "wheel");
  return file;
}

template <class T, class Read>
Result<T> read_document(std::string_view text, Read read) {
  // A parse failure is returned before any reading starts.
  PELK_ASSIGN_OR_RETURN(auto doc, yaml::parse_document(text));
  Walker w(doc);
  return read(w, doc.root());
}

}  // namespace

Result<PelkFile> yaml_read_pelk_file(std::string_view text) {
  return read_document<PelkFile>(text, [](Walker& w, std::size_t root) { return read_pelk_file(w, root); });
}

Result<std::vector<Recipe>> yaml_read_recipe_list(std::string_view text) {
  return read_document<std::vector<Recipe>>(text, [](Walker& w, std::size_t root) -> Result<std::vector<Recipe>> {
    // The root uses the required form, so an empty value there reads as an empty list.
    auto list = read_recipe_list(w, root, true);
    PELK_TRY(list);
    return std::move(**list);
  });
}

Result<AgentTable> yaml_read_agent_map(std::string_view text) {
  return read_document<AgentTable>(text, [](Walker& w, std::size_t root) -> Result<AgentTable> {
    // Not optional at the root: an empty value is an empty map, and a null form that is not empty
    // fails as a wrong kind.
    auto table = read_agent_map(w, root, false);
    PELK_TRY(table);
    return std::move(**table);
  });
}

}  // namespace pelk
