// Appending a job's bytes to its text as valid UTF-8, with a quick pass for
// the common case of plain ASCII: a flood of output is checked a word at a
// time and copied once, without a string of its own.
#pragma once

#include <string>
#include <string_view>

namespace pelk {

// Appends the bytes, each invalid sequence replaced by U+FFFD (the same text
// as to_valid_utf8 gives).
void append_valid_utf8(std::string& out, std::string_view bytes);

}  // namespace pelk
