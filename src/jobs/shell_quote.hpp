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
// inside '...', inside $'...', in a comment, or in the body of a
// here-document whose delimiter is bare (expanded) or quoted (literal).
enum class BashContext { Bare, Double, Single, AnsiC, Comment, HereDoc, HereDocQuoted };

// The value written so that bash reads it literally where it stands: bare as
// bash_quote; in "..." with \ $ ` " escaped; in '...' with "'" as "'\''"; in
// $'...' with \ and ' escaped; in a comment with its line ends as spaces.
// Here-documents need the scanner's quote(), which knows their delimiter.
std::string bash_quote_in(std::string_view text, BashContext where);

// Follows the quoting of a bash script text fed piece by piece, so that a
// value inserted between two pieces can be quoted for where it lands. It knows
// quotes, backslashes, $'...', $(...) (nested in quotes too), comments and
// here-documents (<<WORD, <<-WORD, quoted or not; <<< is a here-string; not
// inside parentheses, where "<<" may be a shift).
class BashScanner {
 public:
  // What the text fed so far leaves hanging over the next character.
  enum class Pending { None, Dollar, Backslash };

  void feed(std::string_view text);
  // The value written for where the text fed so far leaves it: as
  // bash_quote_in, and in a here-document's body so that no line of it can end
  // the body: in an expanded one with \ $ ` escaped and "$()" (nothing) at the
  // start of each of its lines; in a literal one, a line that would read as the
  // delimiter (or begin it at the value's end) gets a space after it, and in a
  // literal <<- body the tabs that begin the value's lines are lost.
  std::string quote(std::string_view value) const;
  // The value was inserted as `written`: it ends any pending escape and is
  // part of a word (or of a here-document's line).
  void inserted(std::string_view written);
  BashContext context() const;
  Pending pending() const;

 private:
  struct Frame {
    BashContext context;
    bool substitution = false;  // a $( ... ) body
    int depth = 0;              // open "(" inside it
  };
  struct HereDoc {
    std::string delimiter;
    bool quoted = false;      // no expansion in the body
    bool strip_tabs = false;  // <<-: leading tabs are not part of a line
  };
  void step(char c);
  bool read_delimiter(char c);  // false: c ends the word and is read as script
  void start_body();
  bool is_delimiter(std::string_view line) const;
  std::vector<Frame> stack_{Frame{BashContext::Bare}};
  std::vector<HereDoc> queued_;  // announced on the current line, in order
  HereDoc here_;                 // whose body is being read
  std::string line_;             // that body's current line so far
  int op_ = 0;                   // 1: "<" read; 2: "<<" read; 3: reading its word
  HereDoc reading_;
  char word_quote_ = 0;
  bool word_escape_ = false;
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
