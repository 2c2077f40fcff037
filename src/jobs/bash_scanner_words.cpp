// The bash scanner's contexts of words: commands (reserved words where a
// command starts, case ... esac, ( ), functions, redirections, assignments)
// and the list of name=( ); and the word that may define an alias anywhere in
// a script.
#include "jobs/bash_scanner.hpp"

#include <algorithm>
#include <array>

namespace pelk {

using bash_chars::is_blank;
using bash_chars::is_glob_mark;
using bash_chars::is_operator;

namespace {

bool is_name_char(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_name(std::string_view w) {
  if (w.empty() || (w[0] >= '0' && w[0] <= '9')) return false;
  return std::all_of(w.begin(), w.end(), is_name_char);
}

// "name=" or "name+=": an assignment whose value may be a list in ( ).
bool is_list_assignment(std::string_view w) {
  if (!w.ends_with('=')) return false;
  w.remove_suffix(1);
  if (w.ends_with('+')) w.remove_suffix(1);
  return is_name(w);
}

// Reserved words after which another command's first word may follow.
bool keeps_command(std::string_view w) {
  constexpr std::array<std::string_view, 10> words = {"if",    "then", "else", "elif", "while",
                                                      "until", "do",   "!",    "time", "{"};
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

bool may_define_alias(std::string_view script) {
  std::string bare;
  bare.reserve(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '\\' && i + 1 < script.size() && script[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c != '\\' && c != '\'' && c != '"') bare += c;
  }
  // bash's table of aliases, which an assignment fills as `alias` does.
  if (bare.find("BASH_ALIASES") != std::string::npos) return true;
  constexpr std::string_view kWord = "alias";
  for (std::size_t at = bare.find(kWord); at != std::string::npos; at = bare.find(kWord, at + 1)) {
    std::size_t end = at + kWord.size();
    if ((at == 0 || !is_name_char(bare[at - 1])) && (end == bare.size() || !is_name_char(bare[end]))) return true;
  }
  return false;
}

void BashScanner::word_char(Frame& f, char c, bool plain) {
  if (!f.in_word) {
    f.in_word = true;
    f.plain = true;
    f.word.clear();
    f.assign = false;
    f.subscript = 0;
    f.bracket = false;
  }
  if (plain && c == '=' && !f.assign) {
    std::string_view before = f.word;
    if (f.subscript != 0) {
      before.remove_prefix(std::min(f.subscript, before.size()));
      f.assign = before.empty() || before == "+";
    } else if (f.plain) {
      if (before.ends_with('+')) before.remove_suffix(1);
      f.assign = is_name(before);
    }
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
      // name[...]: a subscript, read as arithmetic, where an assignment may
      // stand (sh has no arrays); elsewhere a word's character
      if (commands && f.in_word && f.plain && is_name(f.word) && !sh_) {
        if (f.command || f.assigning) {
          f.subscript = f.word.size();
          word_char(f, c, false);
          return push(Kind::Subscript);
        }
        if (f.redirected) return lose();  // ">f a[...]" may be either
        f.bracket = true;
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
  if (c != ' ' && c != '\t') f.body = false;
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
        f.assigning = false;
        f.redirected = false;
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
      f.redirected = true;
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
  f.assigning = false;
  f.redirected = false;
}

void BashScanner::open_paren(Frame& f, char last) {
  bool commands = f.kind == Kind::List || f.at == CaseAt::Commands;
  if (f.in_word) {
    if (commands && f.plain && is_list_assignment(f.word)) {
      // bash reads the list where a function's body should be, then fails it
      // and reads on from a later line
      if (f.body) return lose();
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
      if (plain && w == "]]") {  // bash ends the condition there, with no operand
        cond_token(f, CondToken::End);
        return;
      }
      return cond_word(f, w, false);
    }
    if (plain && w == "]]") {
      if (cond_token(f, CondToken::End)) pop();
      return;
    }
    if (plain && w == "=~") f.regex = 1;
    return cond_word(f, w, plain);
  }
  if (f.kind == Kind::Case && f.at != CaseAt::Commands) return end_case_word(f, w, plain);
  bool command = f.command;
  f.command = false;
  f.named = false;
  f.loop = false;
  f.body = false;
  f.assigning = f.assign && (command || f.assigning);
  f.assign = false;
  f.subscript = 0;
  f.bracket = false;
  if (f.function) {  // its name: "()" or the body follows
    f.function = false;
    f.command = true;
    f.named = true;
    f.body = true;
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

}  // namespace pelk
