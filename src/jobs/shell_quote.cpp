// Quoting of values for bash and PowerShell, and the scanner that tells which
// bash quoting context a placeholder stands in.
#include "jobs/shell_quote.hpp"

#include <algorithm>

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
    case BashContext::Bare:
      return bash_quote(text);
    case BashContext::Single:
      return shell_quote(text, "'\\''");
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
    case BashContext::HereDoc:
      out = "$()";
      for (char c : text) {
        if (c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
        if (c == '\n') out += "$()";
      }
      return out;
    case BashContext::HereDocQuoted:
      return std::string(text);
  }
  return out;
}

void BashScanner::feed(std::string_view text) {
  for (char c : text) step(c);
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
  word_start_ = false;
  op_ = 0;
  BashContext where = context();
  if (where != BashContext::HereDoc && where != BashContext::HereDocQuoted) return;
  std::size_t nl = written.rfind('\n');
  if (nl == std::string_view::npos)
    line_ += written;
  else
    line_ = written.substr(nl + 1);
}

bool BashScanner::is_delimiter(std::string_view line) const {
  if (here_.strip_tabs) line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
  return line == here_.delimiter;
}

void BashScanner::start_body() {
  here_ = queued_.front();
  queued_.erase(queued_.begin());
  line_.clear();
  stack_.push_back(Frame{here_.quoted ? BashContext::HereDocQuoted : BashContext::HereDoc});
}

bool BashScanner::read_delimiter(char c) {
  if (op_ == 2) {
    if (c == '<') {  // <<<: a here-string, an ordinary word follows
      op_ = 0;
      return true;
    }
    if (c == '-' && !reading_.strip_tabs) {
      reading_.strip_tabs = true;
      return true;
    }
    if (c == ' ' || c == '\t') return true;
    op_ = 3;
  }
  if (word_escape_) {
    word_escape_ = false;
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
  if (c == '\\' || c == '\'' || c == '"') {
    reading_.quoted = true;
    if (c == '\\')
      word_escape_ = true;
    else
      word_quote_ = c;
    return true;
  }
  bool ends = c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
              c == '<' || c == '>';
  if (!ends) {
    reading_.delimiter += c;
    return true;
  }
  queued_.push_back(reading_);
  reading_ = HereDoc{};
  op_ = 0;
  return false;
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
    op_ = 0;
  };
  auto pop = [&] {
    if (stack_.size() > 1) stack_.pop_back();
    word_start_ = false;
  };
  switch (top.context) {
    case BashContext::Bare: {
      if (op_ >= 2 && read_delimiter(c)) return;
      if (escape_) {
        escape_ = false;
        word_start_ = false;
        op_ = 0;
        return;
      }
      if (dollar_) {
        dollar_ = false;
        if (c == '\'') return push(BashContext::AnsiC);
        if (c == '(') return push(BashContext::Bare, true);
      }
      bool starts = c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
                    c == '<' || c == '>';
      switch (c) {
        case '\\':
          escape_ = true;
          break;
        case '$':
          dollar_ = true;
          break;
        case '\'':
          return push(BashContext::Single);
        case '"':
          return push(BashContext::Double);
        case '#':
          if (word_start_) return push(BashContext::Comment);
          break;
        case '(':
          ++top.depth;
          break;
        case ')':
          if (top.substitution && top.depth == 0) return pop();
          if (top.depth > 0) --top.depth;
          break;
        default:
          break;
      }
      word_start_ = starts;
      // Inside parentheses "<<" may be a shift ($((1 << 2)), ((...))): only
      // here-documents outside them are followed.
      op_ = c == '<' && top.depth == 0 ? op_ + 1 : 0;
      if (c == '\n' && !queued_.empty()) start_body();
      return;
    }
    case BashContext::HereDoc:
    case BashContext::HereDocQuoted:
      if (c == '\n') {
        bool done = is_delimiter(line_);
        line_.clear();
        escape_ = false;
        dollar_ = false;
        if (done) {
          stack_.pop_back();
          word_start_ = true;
          if (!queued_.empty()) start_body();
        }
        return;
      }
      line_ += c;
      if (top.context == BashContext::HereDocQuoted) return;
      if (escape_) {
        escape_ = false;
        return;
      }
      if (dollar_) {
        dollar_ = false;
        if (c == '(') return push(BashContext::Bare, true);
      }
      if (c == '\\')
        escape_ = true;
      else if (c == '$')
        dollar_ = true;
      return;
    case BashContext::Double:
      if (escape_) {
        escape_ = false;
        return;
      }
      if (dollar_) {
        dollar_ = false;
        if (c == '(') return push(BashContext::Bare, true);
      }
      if (c == '\\')
        escape_ = true;
      else if (c == '$')
        dollar_ = true;
      else if (c == '"')
        pop();
      return;
    case BashContext::Single:
      if (c == '\'') pop();
      return;
    case BashContext::AnsiC:
      if (escape_) {
        escape_ = false;
        return;
      }
      if (c == '\\')
        escape_ = true;
      else if (c == '\'')
        pop();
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
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] >= '\x98' && text[i + 2] <= '\x9B') {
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
