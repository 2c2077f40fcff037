/*
 * Builds an Exec value in two passes: quoting and percent doubling, then backslash doubling for
 * the string layer. For /a b%c the result is "/a b%%c" in quotes, an empty path gives "", and a
 * backslash inside quotes ends up as four.
 */
#include "shell/desktop_entry.hpp"

namespace pelk::shell {

std::string desktop_exec_quote(const std::string& path) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = path.find_first_of(reserved) != std::string::npos || path.empty();
  std::string arg;
  if (quote) arg.push_back('"');
  for (char c : path) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg.push_back('\\');
    if (c == '%') arg.push_back('%');
    arg.push_back(c);
  }
  if (quote) arg.push_back('"');
  // The value is a string first: a backslash is written doubled.
  std::string out;
  for (char c : arg) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace pelk::shell
