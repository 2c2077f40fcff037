// The bash scanner's stack of lexical contexts: what opens and closes each
// of them, where a value is refused, and how a value ends what is pending.
#include "jobs/bash_scanner.hpp"

namespace pelk {

using bash_chars::is_blank;

void BashScanner::feed(std::string_view text) {
  for (char c : text) step(c);
}

// Once lost, every later character is ignored, so trap() keeps answering Unclear. Inside a
// here-document body, characters go to body_char instead of lex.
void BashScanner::step(char c) {
  if (lost_) return;
  if (in_body_) return body_char(c);
  lex(c);
}

void BashScanner::lose() { lost_ = true; }

void BashScanner::push(Kind kind, char closer, bool fresh, bool substitution) {
  Frame f;
  f.kind = kind;
  f.closer = closer;
  f.fresh = fresh;
  f.substitution = substitution;
  stack_.push_back(std::move(f));
}

void BashScanner::pop() {
  // The bottom frame is the script itself. A closer with nothing open above it is a syntax error,
  // so the scanner gives up.
  if (stack_.size() <= 1) return lose();
  Kind kind = top().kind;
  bool substitution = top().substitution;
  stack_.pop_back();
  // A here-document announced inside what just closed is never read there.
  if (!queued_.empty() && queued_at_ >= stack_.size()) return lose();
  Frame& p = top();
  // A closed case, [[ ]], or standalone ( ) or (( )) finishes a command, so the enclosing frame
  // expects a new one. A $( ) or $(( )) is part of a word and leaves that word going.
  bool ends_command = kind == Kind::Case || kind == Kind::Condition ||
                      ((kind == Kind::List || kind == Kind::Arithmetic) && !substitution);
  if (ends_command) {
    p.command = false;
    p.in_word = false;
    p.named = false;
  } else if (kind == Kind::FuncParens) {
    p.command = true;  // the function's body follows
    p.body = true;
    p.in_word = false;
  }
}

// "$" was read just before c.
bool BashScanner::after_dollar(char c, bool quotes) {
  dollar_ = false;
  switch (c) {
    case '(':
      push(Kind::List, ')', true, true);
      return true;
    case '{':
      push(Kind::Parameter);
      return true;
    case '[':
      if (sh_) {  // sh reads a "<<" inside as a here-document
        lose();
        return true;
      }
      push(Kind::Arithmetic, ']', false, true);
      return true;
    case '\'':
      // Returning false hands c back to the caller as an ordinary character. Inside "..." or an
      // expanded body, and always under sh, "$'" opens no ANSI-C string.
      if (!quotes || sh_) return false;
      push(Kind::AnsiC);
      return true;
    default:
      // $$ $? $# $! $- $@ $* $0 ... $9: a parameter of one character, so a
      // "$" or "[" after it starts nothing with it (but see pair_)
      return c == '$' || c == '?' || c == '#' || c == '!' || c == '-' || c == '@' || c == '*' || (c >= '0' && c <= '9');
  }
}

bool BashScanner::opens_quote(char c) {
  switch (c) {
    case '\'':
      push(Kind::Single);
      return true;
    case '"':
      push(Kind::Double);
      return true;
    case '`':
      push(Kind::Backquote);
      return true;
    default:
      return false;
  }
}

void BashScanner::lex(char c) {
  Frame& f = top();
  bool words = f.kind == Kind::List || f.kind == Kind::Case;
  // While the word after "<<" is read, read_delimiter sees c first. When it returns false, c has
  // ended that word and is lexed below as script.
  if (words && op_ >= 2 && read_delimiter(c)) return;
  if (lost_) return;
  if (escape_) {
    escape_ = false;
    if (c == '\n' && f.kind != Kind::AnsiC) return;  // a continued line: both go
    dollar_ = false;
    f.fresh = false;
    // A backslash inside a function's () or between the two ")" of "))" is not followed.
    if (f.kind == Kind::FuncParens || (f.kind == Kind::Arithmetic && f.closing)) return lose();
    if (words || f.kind == Kind::Array || f.kind == Kind::Condition) {
      op_ = 0;
      word_char(f, c, false);
    }
    return;
  }
  // Single quotes and comments take a backslash literally, so it passes on to their own handling.
  if (c == '\\' && f.kind != Kind::Single && f.kind != Kind::Comment) {
    escape_ = true;  // what it does depends on the next character
    return;
  }
  // A List opened with fresh set turns into Arithmetic if its very next character is "(", keeping
  // its ')' closer. Any other first character clears fresh.
  if (f.fresh) {
    f.fresh = false;
    if (c == '(') {  // "$((" or "((": arithmetic
      f.kind = Kind::Arithmetic;
      return;
    }
  }
  switch (f.kind) {
    case Kind::List:
    case Kind::Case:
      return lex_words(f, c);
    case Kind::Condition:
      return lex_condition(f, c);
    case Kind::Array:
      return lex_array(f, c);
    case Kind::FuncParens:
      if (is_blank(c)) return;
      if (c == ')') return pop();
      return lose();
    case Kind::Single:
    case Kind::AnsiC:
      if (c == '\'') pop();
      return;
    case Kind::Backquote:
      if (c == '`') pop();
      return;
    case Kind::Comment:
      if (c != '\n') return;
      pop();
      // The newline is lexed again in the enclosing frame, so it can end a command there.
      return lex(c);  // the line's end is the script's
    default:
      return lex_nested(f, c);
  }
}

// Inside "...", a here-document's body, ${ }, arithmetic, a subscript or an
// extended pattern: no words, only what opens or closes.
void BashScanner::lex_nested(Frame& f, char c) {
  bool quotes = f.kind != Kind::Double && f.kind != Kind::Body;
  // After "$$" in nested text, a following "(", "{" or "[" is read two different ways by bash, so
  // the scanner stops.
  if (pair_) {
    pair_ = false;
    if (c == '(' || c == '{' || c == '[') return lose();
  }
  if (dollar_ && after_dollar(c, quotes)) {
    // pair_ is armed only when after_dollar consumed a second "$", and never in an expanded body.
    pair_ = c == '$' && f.kind != Kind::Body;
    return;
  }
  // closing means the first ")" of "))" was read at depth 0. Only a second ")" right after it ends
  // the arithmetic.
  if (f.kind == Kind::Arithmetic && f.closing) {
    if (c == ')') return pop();
    return lose();  // "((" that was not arithmetic after all: bash reads it again
  }
  if (c == '$') {
    dollar_ = true;
    return;
  }
  if (c == '`') return push(Kind::Backquote);
  switch (f.kind) {
    case Kind::Double:
      if (c == '"') pop();
      return;
    case Kind::Body:
      return;
    case Kind::Parameter:
      if (c == '}') return pop();
      break;
    case Kind::Arithmetic: {
      // Inner brackets of the opening kind are counted. So in "$(( (1+2) ))", "(" raises depth to
      // 1 and ")" lowers it to 0. The next ")" then sets closing, and the last ")" pops.
      char open = f.closer == ']' ? '[' : '(';
      if (c == open) {
        ++f.depth;
      } else if (c == f.closer) {
        if (f.depth > 0)
          --f.depth;
        else if (f.closer == ']')
          return pop();
        else
          f.closing = true;
        return;
      }
      break;
    }
    case Kind::Subscript:
    case Kind::Glob: {
      char open = f.kind == Kind::Subscript ? '[' : '(';
      char close = f.kind == Kind::Subscript ? ']' : ')';
      if (c == open) {
        ++f.depth;
      } else if (c == close) {
        if (f.depth == 0) return pop();
        --f.depth;
      }
      break;
    }
    default:
      break;
  }
  // Any other character may still open a single or double quote, even inside ${ }, arithmetic or a
  // subscript.
  opens_quote(c);
}

BashTrap BashScanner::trap() const {
  if (lost_) return BashTrap::Unclear;
  // Every state from "<<" onward, up to just after its word, would put the value into the
  // delimiter.
  if (op_ >= 2) return BashTrap::HereDocWord;
  // Frames are searched from the innermost out, so the nearest trapping context decides. A List or
  // Case with bracket set holds an open "name[" argument.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    switch (it->kind) {
      case Kind::Backquote:
        return BashTrap::Backquotes;
      case Kind::Parameter:
        return BashTrap::Parameter;
      case Kind::Arithmetic:
        return BashTrap::Arithmetic;
      case Kind::Condition:
        return BashTrap::Condition;
      case Kind::Subscript:
        return BashTrap::Subscript;
      case Kind::FuncParens:
        return BashTrap::Unclear;
      case Kind::List:
      case Kind::Case:
        if (it->bracket) return BashTrap::Subscript;
        break;
      default:
        break;
    }
  }
  // Inside a here-document body, any frame above the body's own, such as a $( ) or quote in it, is
  // a trap.
  if (in_body_ && stack_.size() > body_base_ + 1) return BashTrap::HereDocNested;
  return BashTrap::None;
}

BashContext BashScanner::context() const {
  switch (top().kind) {
    case Kind::Double:
      return BashContext::Double;
    case Kind::Single:
      return BashContext::Single;
    case Kind::AnsiC:
      return BashContext::AnsiC;
    case Kind::Comment:
      return BashContext::Comment;
    case Kind::Body:
      return BashContext::HereDoc;
    case Kind::BodyQuoted:
      return BashContext::HereDocQuoted;
    default:
      return BashContext::Bare;
  }
}

BashScanner::Pending BashScanner::pending() const {
  // raw_escape_ also counts as a pending backslash: a "\" read at the start of a body's next pair.
  if (escape_ || raw_escape_) return Pending::Backslash;
  if (dollar_) return Pending::Dollar;
  return Pending::None;
}

// Every pending state is cleared, because the inserted text consumed whatever a trailing
// backslash, "$" or "<<" was waiting for.
void BashScanner::inserted(std::string_view written) {
  escape_ = false;
  dollar_ = false;
  pair_ = false;
  raw_escape_ = false;
  op_ = 0;
  Frame& f = top();
  f.fresh = false;
  switch (f.kind) {
    case Kind::List:
    case Kind::Case:
    case Kind::Array:
    case Kind::Condition:
      // word_char gets the value's last written character, or a single quote for an empty value,
      // with plain false since the value went in quoted.
      word_char(f, written.empty() ? '\'' : written.back(), false);
      return;
    case Kind::Body:
    case Kind::BodyQuoted: {
      // The body's current line is tracked for delimiter matching. Text after the value's last
      // newline starts a fresh line; otherwise the value extends the current one.
      std::size_t nl = written.rfind('\n');
      if (nl == std::string_view::npos)
        line_ += written;
      else
        line_ = written.substr(nl + 1);
      return;
    }
    default:
      return;
  }
}

}  // namespace pelk
