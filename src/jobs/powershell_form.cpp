/*
 * Rewrites a bash-style agent command line for PowerShell by plain text substitution of the job's
 * variables. Neither shell's syntax is parsed.
 */
#include "jobs/powershell_form.hpp"

namespace pelk {

namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

std::string powershell_prompt_form(std::string_view command) {
  // The eval form goes first: afterwards it holds no quoted $PELK_PROMPT for the next pass to
  // rewrite.
  std::string s = replace_all(command, "eval \"$PELK_PROMPT\"", "Invoke-Expression $env:PELK_PROMPT");
  s = replace_all(s, "\"$PELK_PROMPT\"", "$env:PELK_PROMPT");
  return replace_all(s, "$PELK_PROJECT", "$env:PELK_PROJECT");
}

}  // namespace pelk
