// Quoting of values for the shell that will read them.
#pragma once

#include <string>
#include <string_view>

namespace pelk {

// The text with every "'" replaced by `replacement`; nothing else changes.
// Callers add the enclosing quotes.
std::string shell_quote(std::string_view text, std::string_view replacement);

// One literal bash word: "'" + text with "'" as "'\''" + "'". "" gives "''".
std::string bash_quote(std::string_view text);

// Where a value lands in a bash script: as a word of its own, inside "...",
// inside '...', inside $'...', in a comment, or in the body of a
// here-document whose delimiter is bare (expanded) or quoted (literal).
enum class BashContext { Bare, Double, Single, AnsiC, Comment, HereDoc, HereDocQuoted };

// The value written so that bash reads it literally where it stands: bare as
// bash_quote; in "..." with \ $ ` " escaped; in '...' with "'" as "'\''"; in
// $'...' with \ and ' escaped; in a comment with its line ends as spaces.
// Here-documents need BashScanner::quote(), which knows their delimiter.
std::string bash_quote_in(std::string_view text, BashContext where);

// One literal PowerShell string: "'" + text with each of U+0027, U+2018,
// U+2019, U+201A and U+201B written twice + "'". PowerShell takes all five as
// single quotes, so doubling only the ASCII one would let a value end the
// string.
std::string powershell_quote(std::string_view text);

}  // namespace pelk
