// Quoting of values for the shell that will read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// The text with every "'" replaced by `replacement`; nothing else changes.
// Callers add the enclosing quotes.
std::string shell_quote(std::string_view text, std::string_view replacement);

// One literal bash word: "'" + text with "'" as "'\''" + "'". "" gives "''".
std::string bash_quote(std::string_view text);

// Where a value lands in a bash script: as a word of its own, inside "...",
// inside '...', inside $'...', or in a comment.
enum class BashContext { Bare, Double, Single, AnsiC, Comment };

// The value written so that bash reads it literally where it stands: bare as
// bash_quote; in "..." with \ $ ` " escaped; in '...' with "'" as "'\''"; in
// $'...' with \ and ' escaped; in a comment with its line ends as spaces.
std::string bash_quote_in(std::string_view text, BashContext where);

// Follows the quoting of a bash script text fed piece by piece, so that a
// value inserted between two pieces can be quoted for where it lands. It knows
// quotes, backslashes, $'...', $(...) (nested in quotes too) and comments;
// a here-document's body reads as bare text.
class BashScanner {
 public:
  // What the text fed so far leaves hanging over the next character.
  enum class Pending { None, Dollar, Backslash };

  void feed(std::string_view text);
  // A value was inserted: it ends any pending escape and is part of a word.
  void word();
  BashContext context() const;
  Pending pending() const;

 private:
  struct Frame {
    BashContext context;
    bool substitution = false;  // a $( ... ) body
    int depth = 0;              // open "(" inside that body
  };
  void step(char c);
  std::vector<Frame> stack_{Frame{BashContext::Bare}};
  bool escape_ = false;
  bool dollar_ = false;
  bool word_start_ = true;
};

// One literal PowerShell string: "'" + text with each of U+0027, U+2018,
// U+2019, U+201A and U+201B written twice + "'". PowerShell takes all five as
// single quotes, so doubling only the ASCII one would let a value end the
// string.
std::string powershell_quote(std::string_view text);

}  // namespace pelk
