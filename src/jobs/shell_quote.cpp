// Quoting of values for bash and PowerShell, and the scanner that tells which
// bash quoting context a placeholder stands in.
#include "jobs/shell_quote.hpp"

namespace pelk {

std::string shell_quote(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\'')
      out += replacement;
    else
      out += c;
  }
  return out;
}

std::string bash_quote(std::string_view text) {
  std::string out = "'";
  out += shell_quote(text, "'\\''");
  out += '\'';
  return out;
}

std::string bash_quote_in(std::string_view text, BashContext where) {
  std::string out;
  switch (where) {
    case BashContext::Bare: return bash_quote(text);
    case BashContext::Single: return shell_quote(text, "'\\''");
    case BashContext::Double:
      for (char c : text) {
        if (c == '\\' || c == '$' || c == '`' || c == '"') out += '\\';
        out += c;
      }
      return out;
    case BashContext::AnsiC:
      for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
      }
      return out;
    case BashContext::Comment:
      for (char c : text) out += c == '\n' ? ' ' : c;
      return out;
  }
  return out;
}

void BashScanner::feed(std::string_view text) {
  for (char c : text) step(c);
}

void BashScanner::word() {
  escape_ = false;
  dollar_ = false;
  word_start_ = false;
}

BashContext BashScanner::context() const { return stack_.back().context; }

BashScanner::Pending BashScanner::pending() const {
  if (escape_) return Pending::Backslash;
  if (dollar_) return Pending::Dollar;
  return Pending::None;
}

void BashScanner::step(char c) {
  Frame& top = stack_.back();
  auto push = [&](BashContext ctx, bool substitution = false) {
    stack_.push_back(Frame{ctx, substitution, 0});
    word_start_ = true;
  };
  auto pop = [&] {
    if (stack_.size() > 1) stack_.pop_back();
    word_start_ = false;
  };
  switch (top.context) {
    case BashContext::Bare: {
      if (escape_) {
        escape_ = false;
        word_start_ = false;
        return;
      }
      if (dollar_) {
        dollar_ = false;
        if (c == '\'') return push(BashContext::AnsiC);
        if (c == '(') return push(BashContext::Bare, true);
      }
      bool starts = c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' ||
                    c == ')' || c == '<' || c == '>';
      switch (c) {
        case '\\': escape_ = true; break;
        case '$': dollar_ = true; break;
        case '\'': return push(BashContext::Single);
        case '"': return push(BashContext::Double);
        case '#':
          if (word_start_) return push(BashContext::Comment);
          break;
        case '(':
          if (top.substitution) ++top.depth;
          break;
        case ')':
          if (top.substitution) {
            if (top.depth == 0) return pop();
            --top.depth;
          }
          break;
        default: break;
      }
      word_start_ = starts;
      return;
    }
    case BashContext::Double:
      if (escape_) {
        escape_ = false;
        return;
      }
      if (dollar_) {
        dollar_ = false;
        if (c == '(') return push(BashContext::Bare, true);
      }
      if (c == '\\') escape_ = true;
      else if (c == '$') dollar_ = true;
      else if (c == '"') pop();
      return;
    case BashContext::Single:
      if (c == '\'') pop();
      return;
    case BashContext::AnsiC:
      if (escape_) {
        escape_ = false;
        return;
      }
      if (c == '\\') escape_ = true;
      else if (c == '\'') pop();
      return;
    case BashContext::Comment:
      if (c == '\n') pop();
      return;
  }
}

std::string powershell_quote(std::string_view text) {
  std::string out = "'";
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      out += "''";
      continue;
    }
    // U+2018..U+201B are E2 80 98..9B in UTF-8.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] >= '\x98' &&
        text[i + 2] <= '\x9B') {
      std::string_view mark = text.substr(i, 3);
      out += mark;
      out += mark;
      i += 2;
      continue;
    }
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace pelk
