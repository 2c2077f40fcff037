// The bash scanner's [[ ... ]]: its words, the regular expression after
// "=~", and its grammar, followed far enough to see where bash fails it.
#include "jobs/bash_scanner.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace pelk {

using bash_chars::is_blank;
using bash_chars::is_glob_mark;
using bash_chars::is_operator;

// [[ ... ]]: words up to "]]"; the word after "=~" is a regular expression,
// where "|" and anything inside parentheses belong to the word. Its grammar
// is followed too: bash fails a condition it cannot read, and then reads on
// after it in ways not followed here (into an array's list over lines, say).
void BashScanner::lex_condition(Frame& f, char c) {
  if (dollar_ && after_dollar(c, true)) return;
  if (f.regex == 2 && f.depth > 0) {
    if (c == '(') ++f.depth;
    if (c == ')') --f.depth;
    if (c == '$') dollar_ = true;
    opens_quote(c);
    return;
  }
  if (char first = f.last) {  // the first character of && || < >
    f.last = 0;
    if (c == first && (c == '&' || c == '|')) {
      cond_token(f, c == '&' ? CondToken::And : CondToken::Or);
      return;
    }
    // << >> <( >( <& and a lone & or |: not followed
    if (first == '&' || first == '|' || is_operator(c)) return lose();
    if (!cond_token(f, CondToken::Compare)) return;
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
      if (f.in_word) return lose();  // a( fails
      cond_token(f, CondToken::Open);
      return;
    case '|':
      if (f.regex == 2) return word_char(f, c, true);
      break;
    default:
      break;
  }
  if (!is_blank(c) && c != '\n' && !is_operator(c)) return word_char(f, c, true);
  std::size_t depth = stack_.size();
  end_word(f);
  if (lost_) return;
  if (stack_.size() != depth) return lex(c);  // "]]" ended it
  switch (c) {
    case '\n':
      if (!queued_.empty()) return lose();
      cond_token(f, CondToken::Newline);
      return;
    case ')':
      cond_token(f, CondToken::Close);
      return;
    case '&':
    case '|':
    case '<':
    case '>':
      f.last = c;
      return;
    case ';':
      return lose();
    default:
      return;
  }
}

namespace {

bool is_unary_test(std::string_view w) {
  return w.size() == 2 && w[0] == '-' &&
         std::string_view("abcdefghknoprstuvwxzGLNORS").find(w[1]) != std::string_view::npos;
}

bool is_binary_test(std::string_view w) {
  constexpr std::array<std::string_view, 13> ops = {"=",   "==",  "!=",  "=~",  "-ef", "-eq", "-ge",
                                                    "-gt", "-le", "-lt", "-ne", "-nt", "-ot"};
  return std::find(ops.begin(), ops.end(), w) != ops.end();
}

}  // namespace

// A word of [[ ]]: an operator only where bash takes one, and only unquoted.
void BashScanner::cond_word(Frame& f, std::string_view w, bool plain) {
  switch (f.cond) {
    case CondAt::Operand:
      if (plain && w == "!") return;
      f.cond = plain && is_unary_test(w) ? CondAt::Unary : CondAt::Word;
      return;
    case CondAt::Unary:
    case CondAt::Binary:
      f.cond = CondAt::Term;
      return;
    case CondAt::Word:
      if (plain && is_binary_test(w)) {
        f.cond = CondAt::Binary;
        return;
      }
      return lose();
    case CondAt::Term:
      return lose();
  }
}

bool BashScanner::cond_token(Frame& f, CondToken t) {
  bool operand = f.cond == CondAt::Operand;
  bool ended = f.cond == CondAt::Word || f.cond == CondAt::Term;  // a whole term stands before
  bool ok = false;
  switch (t) {
    case CondToken::Open:
      ok = operand;
      ++f.parens;
      break;
    case CondToken::Close:
      ok = ended && f.parens > 0;
      --f.parens;
      f.cond = CondAt::Term;
      break;
    case CondToken::And:
    case CondToken::Or:
      ok = ended;
      f.cond = CondAt::Operand;
      break;
    case CondToken::Compare:
      ok = f.cond == CondAt::Word;
      f.cond = CondAt::Binary;
      break;
    case CondToken::Newline:
      ok = operand || f.cond == CondAt::Term;
      break;
    case CondToken::End:
      ok = ended && f.parens == 0;
      break;
  }
  if (!ok) lose();
  return ok;
}

}  // namespace pelk
