// A YAML node read whole into a typed value: each plain scalar typed by the
// core schema, each quoted scalar a string, aliases expanded. Mappings keep
// their entries in document order, repeated keys included, so a reader of the
// value still sees every key as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "config/yaml_reader.hpp"

namespace pelk::yaml {

struct TypedValue {
  // Other: a node whose tag gives it no type of these (it matches nothing).
  enum class Kind : std::uint8_t { Null, Bool, Int, Float, String, Sequence, Mapping, Other };

  Kind kind = Kind::Null;
  bool flag = false;                   // Bool
  bool negative = false;               // Int: written with a minus sign
  std::optional<std::uint64_t> whole;  // Int: its magnitude, when it fits
  std::string text;                    // String; Int and Float as written
  std::vector<TypedValue> items;       // Sequence; Mapping as key, value, key, value...
};

// Reads the node at i (an alias is followed first). Fails only on the
// document limits (nesting, repetition).
Result<TypedValue> read_typed_value(Walker& w, std::size_t i);

// The same for a node already resolved.
Result<TypedValue> read_typed_resolved(Walker& w, std::size_t r);

}  // namespace pelk::yaml
