// Quoting of values for bash and PowerShell.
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
  // Each quote closes the string, writes an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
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
        // Inside double quotes a backslash escapes only these four characters, so a$b becomes
        // a\$b.
        if (c == '\\' || c == '$' || c == '`' || c == '"') out += '\\';
        out += c;
      }
      return out;
    case BashContext::AnsiC:
      for (char c : text) {
        // Within $'...' a backslash starts an escape, so it is doubled along with the quote.
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
      }
      return out;
    case BashContext::Comment:
      for (char c : text) out += c == '\n' ? ' ' : c;
      return out;
    case BashContext::HereDoc:
      // An empty substitution expands to nothing. Placed at the start and after each line end, it
      // keeps any inserted line from matching the delimiter alone.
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
      // The three bytes of the curly quote are written twice, and i skips its two continuation
      // bytes.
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
