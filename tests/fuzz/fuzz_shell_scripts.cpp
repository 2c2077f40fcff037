// Run texts built from bash's own pieces (quotes, substitutions, arithmetic,
// [[ ]], case, here-documents, comments, lists, functions) with placeholders
// among them, expanded for a shell-command agent with values that create a
// file if any part of them is read as code, then run by a real bash as a job
// runs its prompt (eval): either the expansion is refused, or that file never
// appears. Each input byte picks a piece; the first picks the value, and
// whether the job's shell is bash or the system's sh (jobs run there when
// there is no bash).
//
// The pieces name no command but printf, echo, cat and the shell's own words,
// assign no variable that a piece reads, and write no file, so a value can
// only run by being read as script; bash runs in a folder of its own, under a
// time limit and with function nesting capped.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "jobs/placeholders.hpp"
#include "os/os.hpp"

namespace {

using pelk::Placeholder;

constexpr std::array<std::string_view, 86> kPieces = {
    "printf '<%s>' ",
    "echo ",
    "cat ",
    ": ",
    "{clipboard}",
    "{clipboard}",
    "{ask}",
    " ",
    "\n",
    "; ",
    " | ",
    " && ",
    " || ",
    "'",
    "\"",
    "`",
    "\\",
    "$'",
    "$\"",
    "$(",
    "$((",
    "((",
    "))",
    "(",
    ")",
    "$[",
    "]",
    "[",
    "${x:-",
    "${x#",
    "${#x}",
    "}",
    "{ ",
    " }",
    "[[ ",
    " ]]",
    " -eq ",
    " == ",
    " =~ ",
    "-n ",
    "case ",
    " in ",
    "a) ",
    "(a) ",
    "*) ",
    ";; ",
    ";& ",
    "esac",
    "<<E",
    "<<-E",
    "<<'E'",
    "<<\"E\"",
    "<<\\E",
    "\nE\n",
    "\n\tE\n",
    "E",
    "<<< ",
    "<(",
    "<",
    "#",
    " # ",
    "if ",
    "then ",
    "else ",
    "fi",
    "! ",
    "time ",
    "{",
    "}",
    "f() ",
    "function g ",
    "z=(",
    "@(",
    "|",
    "1",
    "+",
    "<<",
    "a",
    "2>&1 ",
    "for i in 1; do ",
    "done",
    "\t",
    "-",
    "$",
    "\\\n",
    "&",
};

// Each creates the file "@" if anything of it runs; none starts with a word
// that would run it when split into words.
constexpr std::array<std::string_view, 16> kValues = {
    "$(touch @)",        "`touch @`",
    "'\"; touch @; \"'", ")\ntouch @\n(",
    "a[$(touch @)]",     "x;; *) touch @;; esac #",
    "]]; touch @; [[ x", "}; touch @; {",
    "\nE\ntouch @\n",    "E\ntouch @\nE",
    "\tE\ntouch @",      "1)) ; touch @ ; ((1",
    "#\ntouch @",        "<<E\ntouch @\nE",
    "\\\ntouch @ \\",    "x\"$(touch @)\"'`touch @`'\n)E\n}]])) <<E\ntouch @ #",
};

const std::string& folder() {
  static const std::string dir = [] {
    char name[] = "/tmp/pelk-fuzz-scripts-XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string marker = folder() + "/ran";
  std::string value(kValues[data[0] % kValues.size()]);
  bool sh = (data[0] / kValues.size()) % 2 == 1;
  for (std::size_t at; (at = value.find('@')) != std::string::npos;) value.replace(at, 1, marker);
  std::string text;
  for (std::size_t i = 1; i < size; ++i) text += kPieces[data[i] % kPieces.size()];

  auto script = pelk::expand_template(text, sh ? pelk::QuoteStyle::Sh : pelk::QuoteStyle::Bash,
                                      [&](Placeholder) { return value; });
  if (!script) return 0;
  static std::unordered_set<std::string> tried;
  if (tried.size() > 100000) tried.clear();
  if (!tried.insert(*script).second) return 0;

  pelk::os::SpawnOptions opts;
  opts.program = "/usr/bin/timeout";
  opts.args = {"-s", "KILL", "5", sh ? "/bin/sh" : "/bin/bash", "-c", "eval \"$1\"", "job", *script};
  opts.cwd = folder();
  opts.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + folder(), "FUNCNEST=8"};
  (void)pelk::os::run_capture(opts);
  if (std::filesystem::exists(marker)) {
    std::filesystem::remove(marker);
    std::fprintf(stderr, "a value ran in:\n%s\n", script->c_str());
    std::abort();
  }
  return 0;
}
