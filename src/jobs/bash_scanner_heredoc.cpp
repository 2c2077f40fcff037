// The bash scanner's here-documents: the word after "<<", and the body read
// line by line (as bash reads it, before any expansion) up to its delimiter.
#include "jobs/bash_scanner.hpp"

#include <algorithm>

namespace pelk {

using bash_chars::is_blank;
using bash_chars::is_operator;

// The word after "<<" (or "<<-"): quoting it anywhere makes the body literal.
bool BashScanner::read_delimiter(char c) {
  if (op_ == 5) {  // "<" or ">" after the word
    char held = held_;
    held_ = 0;
    if (c == '(') {  // "<(" or ">(" goes on with the word: not followed
      lose();
      return true;
    }
    if (!end_delimiter()) return true;
    lex(held);  // read as script, and c after it
    return false;
  }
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
  if (c == '<' || c == '>') {  // ends the word unless "(" follows
    held_ = c;
    op_ = 5;
    return true;
  }
  if (!is_blank(c) && c != '\n' && !is_operator(c)) {
    reading_.delimiter += c;
    return true;
  }
  return !end_delimiter();
}

bool BashScanner::end_delimiter() {
  op_ = 0;
  if (reading_.delimiter.empty() && !reading_.quoted) {
    lose();
    return false;
  }
  if (queued_.empty()) {
    queued_at_ = stack_.size() - 1;
  } else if (queued_at_ != stack_.size() - 1) {
    lose();
    return false;
  }
  queued_.push_back(std::move(reading_));
  reading_ = HereDoc{};
  top().last = 0;  // the word stood between: "<<E<<F" is two here-documents, not "<<<"
  return true;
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

}  // namespace pelk
