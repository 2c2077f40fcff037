// Follows how bash reads a script text fed piece by piece, so that a value
// inserted between two pieces can be quoted for where it lands, or refused
// where bash would read it as code or arithmetic whatever the quoting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/shell_quote.hpp"

namespace pelk {

namespace bash_chars {
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
// What ends a word and starts an operator.
inline bool is_operator(char c) {
  return c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')';
}
// A character before "(" that makes an extended pattern: @( ) !( ) *( ) +( ) ?( ).
inline bool is_glob_mark(char c) { return c == '@' || c == '!' || c == '*' || c == '+' || c == '?'; }
}  // namespace bash_chars

// Where no quoting makes a value literal.
enum class BashTrap {
  None,
  Backquotes,     // `...`: its text is read again after backslashes are taken out
  Parameter,      // ${...}: offsets, subscripts and patterns are code or arithmetic
  Arithmetic,     // $(( )), (( )), $[ ]
  Condition,      // [[ ]]: -eq and its kin read their operands as arithmetic
  Subscript,      // name[...] and [...]= in an array's list: arithmetic
  HereDocWord,    // the word after "<<": the value would be the delimiter
  HereDocNested,  // $( ) and quotes inside a here-document's body
  Unclear,        // after text whose reading is not followed (or a syntax error)
  Alias,          // a script that defines an alias: see may_define_alias
};

// Whether the script may define an alias: the word "alias" stands anywhere in
// it once quotes, backslashes and continued lines are taken out (so also
// `\alias`, `builtin alias`, `eval 'alias ...'`, and in a comment or a string).
// An alias is text the shell reads again when it meets the alias's name, so
// one that ends inside an open quote (alias q='echo "') moves every later
// line's quoting where no scanner can follow it; bash expands aliases under
// `shopt -s expand_aliases` or posix mode, dash always. "unalias" and longer
// names do not count; bash's BASH_ALIASES array does.
bool may_define_alias(std::string_view script);

// The lexical contexts of bash: quotes, backslashes, $'...', $(...), ( ),
// comments, here-documents (their bodies read line by line first, as bash
// does), case ... esac, reserved words where a command starts, and the
// contexts it does not quote into (backquotes, ${...}, arithmetic, [[ ]],
// array subscripts). Text it cannot follow leaves it unsure of everything
// after, and every later value is refused: a syntax error (bash stops there,
// or inside name=( ) goes on at the next line), "((" or "$((" that bash reads
// again as parentheses, an extended pattern outside [[ ]] (it depends on a
// shell option), a here-document inside a here-document's substitution or a
// substitution still open at a here-document's end.
class BashScanner {
 public:
  // What the text fed so far leaves hanging over the next character.
  enum class Pending { None, Dollar, Backslash };

  // `sh`: the text runs under the POSIX sh that runs jobs without bash, where
  // $'...' is a "$" and a quoted string and $[ is no arithmetic.
  explicit BashScanner(bool sh = false) : sh_(sh) {}

  void feed(std::string_view text);
  // None when a value can be written here by quote().
  BashTrap trap() const;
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
  enum class Kind : unsigned char {
    List,        // commands: the script, ( ), $( ), <( ), >( )
    Case,        // case ... esac
    Array,       // the list of name=( ... )
    Glob,        // @( ) and the other extended patterns, inside [[ ]]
    FuncParens,  // the () of a function definition
    Condition,   // [[ ... ]]
    Double,
    Single,
    AnsiC,
    Comment,
    Backquote,
    Parameter,   // ${ ... }
    Arithmetic,  // $(( )), (( )), $[ ]
    Subscript,   // name[ ... ]
    Body,        // a here-document's body, expanded
    BodyQuoted,  // a here-document's body, literal
  };
  // Where a case ... esac is.
  enum class CaseAt : unsigned char { Subject, In, Patterns, Pattern, Commands };
  // Where a [[ ... ]] is: before an operand, after a unary operator, after a
  // word that may be followed by a binary operator, after that operator, or
  // after a whole term.
  enum class CondAt : unsigned char { Operand, Unary, Word, Binary, Term };
  // What [[ ]] is made of, beside words.
  enum class CondToken : unsigned char { Open, Close, And, Or, Compare, Newline, End };
  struct Frame {
    Kind kind = Kind::List;
    char closer = 0;            // List: ")" or none (the script); Arithmetic: ")" or "]"
    bool fresh = false;         // List: just opened; a "(" now makes it arithmetic
    bool substitution = false;  // List, Arithmetic: part of the word around it
    int depth = 0;              // open brackets (Arithmetic, Glob, Subscript, a regex)
    bool closing = false;       // Arithmetic "((": the first ")" of "))" read
    CaseAt at = CaseAt::Commands;
    // The word being read (List, Case, Array, Condition).
    std::string word;  // its unquoted characters
    bool in_word = false;
    bool plain = true;      // nothing in it quoted or expanded
    char tail = 0;          // its last character
    bool command = true;    // a reserved word may come next
    bool named = false;     // the word that ended was a command's first: "(" may define it
    bool function = false;  // after "function": the name, then the body
    bool body = false;      // a function's body comes next
    bool loop = false;      // after "for" or "select": "((" may follow
    bool timed = false;     // after "time": "-p" may follow
    // Assignments: bash reads "name[" as a subscript (and "name=" as an
    // assignment) only where a command starts or after another assignment.
    bool assign = false;        // the word being read is name=, name+= or name[...]=
    bool assigning = false;     // the word that ended was an assignment in such a place
    std::size_t subscript = 0;  // where the word's "name[" was read as a subscript, the
                                // length of its unquoted characters there
    bool bracket = false;       // an argument holding "name[": a subscript to declare and its kin
    bool redirected = false;    // a redirection came since the command started
    int regex = 0;              // Condition: 1 after "=~", 2 inside its word
    CondAt cond = CondAt::Operand;
    int parens = 0;  // Condition: open groups
    char last = 0;   // the operator character just before (; & | < >)
  };
  struct HereDoc {
    std::string delimiter;
    bool quoted = false;      // no expansion in the body
    bool strip_tabs = false;  // <<-: leading tabs are not part of a line
  };

  void step(char c);
  void lex(char c);
  void body_char(char c);
  void end_body_line();
  void start_body();
  bool is_delimiter(std::string_view line) const;
  bool read_delimiter(char c);  // false: c ends the word and is read as script
  bool end_delimiter();         // false: the scanner is lost
  void lose();

  Frame& top() { return stack_.back(); }
  const Frame& top() const { return stack_.back(); }
  void push(Kind kind, char closer = 0, bool fresh = false, bool substitution = false);
  void pop();
  bool after_dollar(char c, bool quotes);
  bool opens_quote(char c);

  bool lex_word_quoting(Frame& f, char c);
  void lex_words(Frame& f, char c);
  void lex_list_operator(Frame& f, char c);
  void lex_condition(Frame& f, char c);
  void cond_word(Frame& f, std::string_view w, bool plain);
  bool cond_token(Frame& f, CondToken t);  // false: bash fails the condition (the scanner is lost)
  void lex_array(Frame& f, char c);
  void lex_nested(Frame& f, char c);
  void word_char(Frame& f, char c, bool plain);
  void end_word(Frame& f);
  void end_case_word(Frame& f, const std::string& w, bool plain);
  void open_paren(Frame& f, char last);

  std::vector<Frame> stack_{Frame{}};
  std::vector<HereDoc> queued_;  // announced on the current line, in order
  std::size_t queued_at_ = 0;    // the frame that announced them
  HereDoc here_;                 // whose body is being read
  bool in_body_ = false;
  std::size_t body_base_ = 0;  // the frames below the body
  std::string line_;           // that body's current line so far
  bool raw_escape_ = false;    // a "\" read at the start of the body's next pair
  int op_ = 0;                 // 1: "<" read; 2: "<<" read; 3, 4: before, in its word; 5: after it
  char held_ = 0;              // 5: the "<" or ">" just after the word
  HereDoc reading_;
  char word_quote_ = 0;
  bool word_escape_ = false;
  bool escape_ = false;
  bool dollar_ = false;
  // "$$" was just read inside quotes or another nested context, where bash
  // finds the string's end as if the second "$" began $( ), ${ } or $[ ],
  // but expands "$$" and then plain text: the two readings are not followed.
  bool pair_ = false;
  bool lost_ = false;
  bool sh_ = false;
};

}  // namespace pelk
