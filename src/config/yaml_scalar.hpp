// What a YAML scalar means: the core-schema type of a plain scalar, the null
// forms, the boolean words, and how a found node is named in refusals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/yaml_reader.hpp"

namespace pelk::yaml {

inline constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
inline constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
inline constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
inline constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
inline constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
inline constexpr std::string_view kSeqTag = "tag:yaml.org,2002:seq";
inline constexpr std::string_view kMapTag = "tag:yaml.org,2002:map";

enum class CoreType { Null, Bool, Int, Float, String };

// ~, null, Null, NULL.
bool is_null_word(std::string_view s);
// true, True, TRUE, false, False, FALSE.
std::optional<bool> bool_word(std::string_view s);
// [-+]?[0-9]+, 0x[0-9a-fA-F]+, 0o[0-7]+.
bool is_int_text(std::string_view s);
// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, [-+]?\.(inf|Inf|INF),
// \.(nan|NaN|NAN).
bool is_float_text(std::string_view s);

// The core-schema type of a plain, untagged scalar with this text (an empty
// text is null).
CoreType core_type(std::string_view s);

// A plain scalar with no text, whatever its tag: a key followed by nothing, a
// document of only "---", an empty document.
bool is_empty_value(const Document& d, std::size_t i);

// A plain untagged scalar whose text is empty or a null word, or a plain
// scalar tagged as null whose text is a null word. Quoted scalars never are.
bool is_null_form(const Document& d, std::size_t i);

// A plain scalar, untagged or tagged as a boolean, holding one of the six
// boolean words.
std::optional<bool> yaml_boolean(const Document& d, std::size_t i);

// The found part of a refusal: "sequence", "map", "unit value",
// "boolean `true`", "integer `5`", "floating point `1.5`", string "x".
std::string describe_node(const Document& d, std::size_t i);

// "invalid type: {found}, expected {expected}" at the node.
Error wrong_kind(const Document& d, std::size_t i, std::string_view expected);

}  // namespace pelk::yaml
