// The YAML text of a PelkFile, as the wheel-file writer produces it: block
// style, no document markers, one final line feed, keys in field order and
// absent fields left out. Every value is quoted so that it reads back as the
// same type: a text that would read as null, a boolean or a number is single
// quoted, an empty text is written '' (a present empty text, not an absent
// one), a text with line breaks is a literal block.
#pragma once

#include <string>

#include "base/result.hpp"
#include "config/recipe.hpp"

namespace pelk {

// Fails only for text that is not valid UTF-8.
Result<std::string> write_pelk_file_yaml(const PelkFile& file);

// Whether a plain scalar with this text would read back as something other
// than a text (the empty text included). Deliberately wider than the reader's
// schema: base-2 integers and signed hexadecimal and octal ones count too.
bool yaml_text_needs_quotes(std::string_view text);

}  // namespace pelk
