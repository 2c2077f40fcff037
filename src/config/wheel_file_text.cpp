/*
 * Produces the text written to a new .pelk.yml. wheel_file_header formats the first comment line
 * from the cleaned project name and kRingSlices, then appends the fixed remaining lines.
 * wheel_file_text puts the kind's default wheel into a PelkFile, serialises it with
 * write_pelk_file_yaml and puts the header in front.
 */
#include "config/wheel_file_text.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "config/default_wheels.hpp"
#include "config/pelk_file_yaml.hpp"

namespace pelk {

namespace {

// Lines 2 to 8 are literal: their braces are text, not placeholders.
constexpr std::string_view kHeaderRest =
    "# agent: claude | codex | gemini | ghostty | plan | terminal | local | ask  (add your own under `agents:`)\n"
    "# In `run`: {project} {name} {branch} {selection} {clipboard} {finder_selection} {screenshot} {ask}\n"
    "# Commands run in Git Bash on Windows and zsh on the Mac, so this file works on both.\n"
    "# ask: \"label\"     asks for a line of input first, which fills {ask}\n"
    "# worktree: true   runs in its own git worktree + branch (merge it or yeet it after)\n"
    "# then: [a, b]     runs other slices one after another once this one succeeds\n"
    "# confirm: true    asks \"you sure?\" in the hub first; or confirm: \"push it?\"\n"
    "\n";

// True for characters that would end or break a one-line comment: C0 controls (including CR and
// LF) except tab, DEL, C1 controls, U+2028, U+2029, U+FFFE and U+FFFF.
bool breaks_comment_line(char32_t c) {
  if (c == U'\t') return false;
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFE || c == 0xFFFF;
}

std::string comment_safe(std::string_view name) {
  std::u32string cps = to_u32(name);
  for (char32_t& c : cps)
    if (breaks_comment_line(c)) c = 0xFFFD;
  return from_u32(cps);
}

}  // namespace

std::string wheel_file_header(std::string_view project_name) {
  std::string out = fmt::format("# Pelk wheel for {}. Up to {} slices; `children` opens a second ring.\n",
                                comment_safe(project_name), kRingSlices);
  out += kHeaderRest;
  return out;
}

Result<std::string> wheel_file_text(const Project& project) {
  PelkFile file;
  file.wheel = default_wheel(project.kind);
  // If serialising fails, its error is returned as is and no header is produced.
  PELK_ASSIGN_OR_RETURN(auto yaml, write_pelk_file_yaml(file));
  return wheel_file_header(project.name) + yaml;
}

}  // namespace pelk
