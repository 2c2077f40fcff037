// The bash scanner: one frame per lexical context on a stack, here-document
// bodies read line by line before their expansions (as bash reads them), and
// the contexts where no quoting makes an inserted value literal.
#include "jobs/bash_scanner.hpp"

#include <algorithm>
#include <array>

namespace pelk {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_operator(char c) { return c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')'; }

bool is_name(std::string_view w) {
  if (w.empty() || (w[0] >= '0' && w[0] <= '9')) return false;
  return std::all_of(w.begin(), w.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// "name=" or "name+=": an assignment whose value may be a list in ( ).
bool is_list_assignment(std::string_view w) {
  if (!w.ends_with('=')) return false;
  w.remove_suffix(1);
  if (w.ends_with('+')) w.remove_suffix(1);
  return is_name(w);
}

// A character before "(" that makes an extended pattern: @( ) !( ) *( ) +( ) ?( ).
bool is_glob_mark(char c) { return c == '@' || c == '!' || c == '*' || c == '+' || c == '?'; }

// Reserved words after which another command's first word may follow.
bool keeps_command(std::string_view w) {
  constexpr std::array<std::string_view, 10> words = {"if",    "then", "else", "elif", "while",
                                                      "until", "do",   "!",    "time", "{"};
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

void BashScanner::feed(std::string_view text) {
  for (char c : text) step(c);
}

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
  if (stack_.size() <= 1) return lose();
  Kind kind = top().kind;
  bool substitution = top().substitution;
  stack_.pop_back();
  // A here-document announced inside what just closed is never read there.
  if (!queued_.empty() && queued_at_ >= stack_.size()) return lose();
  Frame& p = top();
  bool ends_command = kind == Kind::Case || kind == Kind::Condition ||
                      ((kind == Kind::List || kind == Kind::Arithmetic) && !substitution);
  if (ends_command) {
    p.command = false;
    p.in_word = false;
    p.named = false;
  } else if (kind == Kind::FuncParens) {
    p.command = true;  // the function's body follows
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
      if (!quotes || sh_) return false;
      push(Kind::AnsiC);
      return true;
    default:
      // $$ $? $# $! $- $@ $* $0 ... $9: a parameter of one character, so a
      // "$" or "[" after it starts nothing with it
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
  if (words && op_ >= 2 && read_delimiter(c)) return;
  if (lost_) return;
  if (escape_) {
    escape_ = false;
    if (c == '\n' && f.kind != Kind::AnsiC) return;  // a continued line: both go
    dollar_ = false;
    f.fresh = false;
    if (f.kind == Kind::FuncParens || (f.kind == Kind::Arithmetic && f.closing)) return lose();
    if (words || f.kind == Kind::Array || f.kind == Kind::Condition) {
      op_ = 0;
      word_char(f, c, false);
    }
    return;
  }
  if (c == '\\' && f.kind != Kind::Single && f.kind != Kind::Comment) {
    escape_ = true;  // what it does depends on the next character
    return;
  }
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
      return lex(c);  // the line's end is the script's
    default:
      return lex_nested(f, c);
  }
}

// Inside "...", a here-document's body, ${ }, arithmetic, a subscript or an
// extended pattern: no words, only what opens or closes.
void BashScanner::lex_nested(Frame& f, char c) {
  bool quotes = f.kind != Kind::Double && f.kind != Kind::Body;
  if (dollar_ && after_dollar(c, quotes)) return;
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
  opens_quote(c);
}

void BashScanner::word_char(Frame& f, char c, bool plain) {
  if (!f.in_word) {
    f.in_word = true;
    f.plain = true;
    f.word.clear();
  }
  if (plain)
    f.word += c;
  else
    f.plain = false;
  f.tail = c;
  f.last = 0;
  if (f.kind == Kind::Condition && f.regex == 1) f.regex = 2;
}

// What every context of words shares: quotes, "$" and comments.
bool BashScanner::lex_word_quoting(Frame& f, char c) {
  switch (c) {
    case '\'':
    case '"':
    case '`':
      word_char(f, c, false);
      opens_quote(c);
      return true;
    case '$':
      word_char(f, c, false);
      dollar_ = true;
      return true;
    case '#':
      if (f.in_word)
        word_char(f, c, true);
      else
        push(Kind::Comment);
      return true;
    default:
      return false;
  }
}

// Commands, and the words of a case ... esac.
void BashScanner::lex_words(Frame& f, char c) {
  if (c != '<') op_ = 0;
  if (dollar_ && after_dollar(c, true)) return;
  if (lex_word_quoting(f, c)) return;
  bool commands = f.kind == Kind::List || f.at == CaseAt::Commands;
  switch (c) {
    case '[':
      // name[...]: a subscript, read as arithmetic
      if (commands && f.in_word && f.plain && is_name(f.word)) {
        word_char(f, c, false);
        return push(Kind::Subscript);
      }
      return word_char(f, c, true);
    default:
      if (is_blank(c) || c == '\n' || is_operator(c)) return lex_list_operator(f, c);
      return word_char(f, c, true);
  }
}

void BashScanner::lex_list_operator(Frame& f, char c) {
  char last = f.last;
  f.last = 0;
  if (c == '(') return open_paren(f, last);
  std::size_t depth = stack_.size();
  end_word(f);
  if (lost_) return;
  if (stack_.size() != depth) return lex(c);  // the word opened or closed a construct: c is read in it
  bool commands = f.kind == Kind::List || f.at == CaseAt::Commands;
  bool pattern = f.kind == Kind::Case && (f.at == CaseAt::Patterns || f.at == CaseAt::Pattern);
  switch (c) {
    case ' ':
    case '\t':
      return;
    case '\n':
      if (commands) {
        f.command = true;
        f.named = false;
      }
      if (queued_.empty()) return;
      if (queued_at_ != stack_.size() - 1 || in_body_) return lose();
      return start_body();
    case ';':
      if (f.kind == Kind::Case && f.at == CaseAt::Commands && last == ';') {  // ;;
        f.at = CaseAt::Patterns;
        f.last = c;
        return;
      }
      break;
    case '&':
      if (last == '<' || last == '>') return;     // <& >&
      if (f.kind == Kind::Case && last == ';') {  // ;& ;;&
        f.at = CaseAt::Patterns;
        return;
      }
      break;
    case '|':
      if (last == '>') return;  // >|
      if (pattern) {            // another pattern of the same clause
        f.at = CaseAt::Pattern;
        return;
      }
      break;
    case '<':
    case '>':
      op_ = c == '<' ? (last == '<' ? 2 : 1) : 0;
      f.last = c;
      f.command = false;
      f.named = false;
      return;
    case ')':
      if (pattern) {
        f.at = CaseAt::Commands;
        f.command = true;
        return;
      }
      if (f.kind == Kind::List && f.closer == ')') return pop();
      return lose();
    default:
      break;
  }
  // ; & | && || |&
  if (!commands) return lose();
  f.last = c;
  f.command = true;
  f.named = false;
}

void BashScanner::open_paren(Frame& f, char last) {
  bool commands = f.kind == Kind::List || f.at == CaseAt::Commands;
  if (f.in_word) {
    if (commands && f.plain && is_list_assignment(f.word)) {
      word_char(f, '(', false);
      return push(Kind::Array);
    }
    if (commands && f.plain && (f.command || f.function) && !is_glob_mark(f.tail)) {  // name(): a function
      f.in_word = false;
      f.word.clear();
      f.function = false;
      return push(Kind::FuncParens);
    }
    return lose();
  }
  if (f.kind == Kind::Case && f.at == CaseAt::Patterns) return;  // "(" before a pattern
  if (last == '<' || last == '>') {                              // <( ) >( )
    op_ = 0;
    word_char(f, '(', false);
    return push(Kind::List, ')', false, true);
  }
  if (commands && f.named) {  // name (): a function
    f.named = false;
    return push(Kind::FuncParens);
  }
  if (commands && (f.command || f.loop)) {  // ( ), or (( )) and for (( ))
    f.loop = false;
    return push(Kind::List, ')', true, false);
  }
  lose();
}

void BashScanner::end_word(Frame& f) {
  if (!f.in_word) return;
  f.in_word = false;
  std::string w = std::move(f.word);
  f.word.clear();
  bool plain = f.plain;
  if (f.kind == Kind::Array) return;
  if (f.kind == Kind::Condition) {
    if (f.regex == 2) {
      f.regex = 0;
    } else if (plain && w == "]]") {
      pop();
    } else if (plain && w == "=~") {
      f.regex = 1;
    }
    return;
  }
  if (f.kind == Kind::Case && f.at != CaseAt::Commands) return end_case_word(f, w, plain);
  bool command = f.command;
  f.command = false;
  f.named = false;
  f.loop = false;
  if (f.function) {  // its name: "()" or the body follows
    f.function = false;
    f.command = true;
    f.named = true;
    return;
  }
  if (f.timed) {
    f.timed = false;
    if (plain && w == "-p") {
      f.command = true;
      return;
    }
  }
  if (!command || !plain) return;
  if (w == "case") {
    push(Kind::Case);
    top().at = CaseAt::Subject;
    return;
  }
  if (w == "[[") return push(Kind::Condition);  // a command in sh, whose words are refused all the same
  if (w == "esac" && f.kind == Kind::Case) return pop();
  bool bash_only = w == "time" || w == "select" || w == "function";  // commands in sh
  if (keeps_command(w) && !(sh_ && bash_only)) {
    f.command = true;
    f.timed = w == "time";
    return;
  }
  if (w == "for" || (w == "select" && !sh_)) {
    f.loop = true;
    return;
  }
  if (w == "function" && !sh_) {
    f.function = true;
    return;
  }
  f.named = w.find('=') == std::string::npos;
}

void BashScanner::end_case_word(Frame& f, const std::string& w, bool plain) {
  switch (f.at) {
    case CaseAt::Subject:
      f.at = CaseAt::In;
      return;
    case CaseAt::In:
      if (plain && w == "in")
        f.at = CaseAt::Patterns;
      else
        lose();
      return;
    case CaseAt::Patterns:
      if (plain && w == "esac") return pop();
      f.at = CaseAt::Pattern;
      return;
    default:
      return;
  }
}

// [[ ... ]]: words up to "]]"; the word after "=~" is a regular expression,
// where "|" and anything inside parentheses belong to the word.
void BashScanner::lex_condition(Frame& f, char c) {
  if (dollar_ && after_dollar(c, true)) return;
  if (f.regex == 2 && f.depth > 0) {
    if (c == '(') ++f.depth;
    if (c == ')') --f.depth;
    if (c == '$') dollar_ = true;
    opens_quote(c);
    return;
  }
  if (lex_word_quoting(f, c)) return;
  switch (c) {
    case '(':
      if (f.regex != 0) {
        word_char(f, c, true);
        ++f.depth;
        return;
      }
      if (f.in_word && is_glob_mark(f.tail)) {
        word_char(f, c, false);
        return push(Kind::Glob);
      }
      return end_word(f);
    case '|':
      if (f.regex == 2) return word_char(f, c, true);
      return end_word(f);
    default:
      break;
  }
  if (!is_blank(c) && c != '\n' && !is_operator(c)) return word_char(f, c, true);
  std::size_t depth = stack_.size();
  end_word(f);
  if (lost_) return;
  if (stack_.size() != depth) return lex(c);  // "]]" ended it
  if (c == '\n' && !queued_.empty()) lose();
}

// The list of name=( ... ): words, comments and [key]=value.
void BashScanner::lex_array(Frame& f, char c) {
  if (dollar_ && after_dollar(c, true)) return;
  if (lex_word_quoting(f, c)) return;
  switch (c) {
    case '[':
      if (f.in_word) return word_char(f, c, true);
      word_char(f, c, false);
      return push(Kind::Subscript);
    case ')':
      end_word(f);
      return pop();
    case ' ':
    case '\t':
    case '\n':
      end_word(f);
      if (c == '\n' && !queued_.empty()) lose();
      return;
    default:
      if (is_operator(c)) return lose();
      return word_char(f, c, true);
  }
}

// The word after "<<" (or "<<-"): quoting it anywhere makes the body literal.
bool BashScanner::read_delimiter(char c) {
  if (op_ == 2) {
    if (c == '<') {  // <<<: a here-string, an ordinary word follows
      op_ = 0;
      return true;
    }
    op_ = 3;
    if (c == '-') {
      reading_.strip_tabs = true;
      return true;
    }
  }
  if (op_ == 3) {  // before the word
    if (is_blank(c)) return true;
    op_ = 4;
  }
  if (word_escape_) {
    word_escape_ = false;
    if (c == '\n') return true;  // a continued line
    reading_.quoted = true;
    reading_.delimiter += c;
    return true;
  }
  if (word_quote_) {
    if (c == word_quote_)
      word_quote_ = 0;
    else
      reading_.delimiter += c;
    return true;
  }
  if (c == '\\') {
    word_escape_ = true;
    return true;
  }
  if (c == '\'' || c == '"') {
    reading_.quoted = true;
    word_quote_ = c;
    return true;
  }
  if (c == '$' || c == '`') {  // bash keeps these literally; not followed here
    lose();
    return true;
  }
  if (!is_blank(c) && c != '\n' && !is_operator(c)) {
    reading_.delimiter += c;
    return true;
  }
  op_ = 0;
  if (reading_.delimiter.empty() && !reading_.quoted) {
    lose();
    return true;
  }
  if (queued_.empty()) {
    queued_at_ = stack_.size() - 1;
  } else if (queued_at_ != stack_.size() - 1) {
    lose();
    return true;
  }
  queued_.push_back(std::move(reading_));
  reading_ = HereDoc{};
  return false;
}

void BashScanner::start_body() {
  here_ = queued_.front();
  queued_.erase(queued_.begin());
  line_.clear();
  raw_escape_ = false;
  in_body_ = true;
  body_base_ = stack_.size();
  push(here_.quoted ? Kind::BodyQuoted : Kind::Body);
}

// Bash reads a body line by line and only then expands it: a line that reads
// as the delimiter ends it whatever was open, and in an expanded body a
// backslash before the line's end joins it to the next.
void BashScanner::body_char(char c) {
  if (here_.quoted) {
    if (c == '\n') return end_body_line();
    line_ += c;
    return;
  }
  if (raw_escape_) {
    raw_escape_ = false;
    if (c == '\n') return;
    line_ += '\\';
    line_ += c;
    lex('\\');
    return lex(c);
  }
  if (c == '\\') {
    raw_escape_ = true;
    return;
  }
  if (c == '\n') return end_body_line();
  line_ += c;
  lex(c);
}

void BashScanner::end_body_line() {
  bool done = is_delimiter(line_);
  line_.clear();
  if (!done) {
    if (!here_.quoted) lex('\n');
    return;
  }
  // bash ends whatever was open inside it (and fails it when it runs); sh
  // reads on to the end of a substitution.
  if (stack_.size() > body_base_ + 1) return lose();
  stack_.resize(body_base_);
  in_body_ = false;
  escape_ = false;
  dollar_ = false;
  op_ = 0;
  reading_ = HereDoc{};
  word_quote_ = 0;
  word_escape_ = false;
  if (!queued_.empty()) start_body();
}

bool BashScanner::is_delimiter(std::string_view line) const {
  if (here_.strip_tabs) line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
  return line == here_.delimiter;
}

BashTrap BashScanner::trap() const {
  if (lost_) return BashTrap::Unclear;
  if (op_ >= 2) return BashTrap::HereDocWord;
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
      default:
        break;
    }
  }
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
  if (escape_ || raw_escape_) return Pending::Backslash;
  if (dollar_) return Pending::Dollar;
  return Pending::None;
}

std::string BashScanner::quote(std::string_view value) const {
  if (context() != BashContext::HereDocQuoted) return bash_quote_in(value, context());
  // Nothing can be escaped here: a line that would end the body is changed.
  std::string out;
  std::string line = line_;
  for (std::size_t at = 0;;) {
    std::size_t end = value.find('\n', at);
    std::string_view piece = value.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    line += piece;
    out += piece;
    bool last = end == std::string_view::npos;
    std::string_view bare = line;
    if (here_.strip_tabs) bare.remove_prefix(std::min(bare.find_first_not_of('\t'), bare.size()));
    bool ends_body = last ? !piece.empty() && here_.delimiter.starts_with(bare) : is_delimiter(line);
    if (ends_body) out += ' ';
    if (last) return out;
    out += '\n';
    line.clear();
    at = end + 1;
  }
}

void BashScanner::inserted(std::string_view written) {
  escape_ = false;
  dollar_ = false;
  raw_escape_ = false;
  op_ = 0;
  Frame& f = top();
  f.fresh = false;
  switch (f.kind) {
    case Kind::List:
    case Kind::Case:
    case Kind::Array:
    case Kind::Condition:
      word_char(f, written.empty() ? '\'' : written.back(), false);
      return;
    case Kind::Body:
    case Kind::BodyQuoted: {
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
