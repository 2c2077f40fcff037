// Placeholder expansion: the scan of a run text, each value asked once, and
// its quoting (or refusal) for where it stands.
#include "jobs/placeholders.hpp"

#include <fmt/format.h>

#include <array>

#include "base/text.hpp"
#include "jobs/bash_scanner.hpp"
#include "jobs/git.hpp"
#include "jobs/screenshot.hpp"
#include "jobs/shell_quote.hpp"
#include "jobs/tool_path.hpp"

namespace pelk {

namespace {

struct Name {
  std::string_view text;
  Placeholder which;
};

constexpr std::array<Name, 8> kPlaceholders = {{
    {"{project}", Placeholder::Project},
    {"{name}", Placeholder::Name},
    {"{branch}", Placeholder::Branch},
    {"{selection}", Placeholder::Selection},
    {"{clipboard}", Placeholder::Clipboard},
    {"{finder_selection}", Placeholder::FinderSelection},
    {"{screenshot}", Placeholder::Screenshot},
    {"{ask}", Placeholder::Ask},
}};

std::string quoted(const std::string& value, QuoteStyle style, const BashScanner& scan) {
  switch (style) {
    case QuoteStyle::Bash:
    case QuoteStyle::Sh:
      return scan.quote(value);
    case QuoteStyle::PowerShell:
      return powershell_quote(value);
    case QuoteStyle::None:
      break;
  }
  return value;
}

std::string joined_lines(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += '\n';
    out += items[i];
  }
  return out;
}

// Why a placeholder is not inserted: a sentence for a failed job's output.
std::string refusal(std::string_view name, BashTrap trap) {
  switch (trap) {
    case BashTrap::Backquotes:
      return fmt::format(
          "Won't insert {0} inside backquotes, where the shell could run it: use $( ) instead, with \"{0}\".", name);
    case BashTrap::Parameter:
      return fmt::format(
          "Won't insert {0} inside ${{ }}, where the shell could run it: set a variable to \"{0}\" first and use "
          "the variable.",
          name);
    case BashTrap::Arithmetic:
      return fmt::format("Won't insert {0} inside arithmetic, where the shell could run it.", name);
    case BashTrap::Condition:
      return fmt::format("Won't insert {0} inside [[ ]], where the shell could run it: use [ ] instead, with \"{0}\".",
                         name);
    case BashTrap::Subscript:
      return fmt::format("Won't insert {0} inside an array subscript, where the shell could run it.", name);
    case BashTrap::HereDocWord:
      return fmt::format("Won't insert {0} as a here-document's delimiter.", name);
    case BashTrap::HereDocNested:
      return fmt::format("Won't insert {0} inside $( ) in a here-document: put it in the here-document's own text.",
                         name);
    case BashTrap::Alias:
      return fmt::format(
          "Won't insert {0} into a text that defines an alias, where the shell could run it: use a function "
          "instead.",
          name);
    case BashTrap::Unclear:
    case BashTrap::None:
      break;
  }
  return fmt::format("Won't insert {0}: the shell text before it can't be followed well enough to quote it.", name);
}

// A "$" or a backslash just before a value would join its first character
// (as $'...', $name or an escape). The "$" becomes a literal "$"; a backslash
// inside quotes becomes a literal backslash, a bare one (which would only
// have escaped the value's first character) is dropped.
void settle_pending(std::string& out, const BashScanner& scan) {
  BashScanner::Pending pending = scan.pending();
  if (pending == BashScanner::Pending::None || out.empty()) return;
  BashContext where = scan.context();
  // Lines continued since the "$" ("\" and a newline) are gone for the shell.
  if (pending == BashScanner::Pending::Dollar)
    while (out.ends_with("\\\n")) out.resize(out.size() - 2);
  out.pop_back();
  if (pending == BashScanner::Pending::Dollar) {
    out += where == BashContext::Bare ? "\"$\"" : "\\$";
  } else if (where != BashContext::Bare) {
    out += "\\\\";
  }
}

// How a shell-command agent's values are written: for the shell jobs run in.
QuoteStyle shell_style() { return job_shell().bash ? QuoteStyle::Bash : QuoteStyle::Sh; }

}  // namespace

bool is_shell_command_agent(std::string_view command) {
  return command.find("eval \"$PELK_PROMPT\"") != std::string_view::npos;
}

Result<std::string> expand_template(std::string_view text, QuoteStyle style,
                                    const std::function<std::string(Placeholder)>& value_of) {
  // Values are asked once; their quoted form depends on where each copy stands.
  std::array<std::optional<std::string>, kPlaceholders.size()> known;
  bool shell = style == QuoteStyle::Bash || style == QuoteStyle::Sh;
  // An alias is read again where it is used, quotes and all: no value is
  // written into a text that may define one.
  bool aliases = shell && may_define_alias(text);
  BashScanner scan(style == QuoteStyle::Sh);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t brace = text.find('{', at);
    std::size_t stop = brace == std::string_view::npos ? text.size() : brace;
    out.append(text.substr(at, stop - at));
    if (shell) scan.feed(text.substr(at, stop - at));
    if (brace == std::string_view::npos) break;
    std::string_view rest = text.substr(brace);
    bool matched = false;
    for (std::size_t i = 0; i < kPlaceholders.size(); ++i) {
      if (rest.substr(0, kPlaceholders[i].text.size()) != kPlaceholders[i].text) continue;
      if (aliases) return fail(refusal(kPlaceholders[i].text, BashTrap::Alias));
      if (shell)
        if (BashTrap trap = scan.trap(); trap != BashTrap::None) return fail(refusal(kPlaceholders[i].text, trap));
      if (!known[i]) known[i] = value_of(kPlaceholders[i].which);
      if (shell) settle_pending(out, scan);
      std::string written = quoted(*known[i], style, scan);
      out += written;
      if (shell) scan.inserted(written);
      at = brace + kPlaceholders[i].text.size();
      matched = true;
      break;
    }
    if (!matched) {
      out += '{';
      if (shell) scan.feed("{");
      at = brace + 1;
    }
  }
  return out;
}

Status check_placeholders(std::string_view run, std::string_view agent_command) {
  if (!is_shell_command_agent(agent_command)) return {};
  PELK_TRY(expand_template(run, shell_style(), [](Placeholder) { return std::string(); }));
  return {};
}

Result<std::string> expand_placeholders(shell::App& app, const PlaceholderContext& ctx) {
  QuoteStyle style = is_shell_command_agent(ctx.agent_command) ? shell_style() : QuoteStyle::None;

  const Capture& cap = ctx.capture;
  auto value_of = [&](Placeholder p) -> std::string {
    switch (p) {
      case Placeholder::Project:
        return to_valid_utf8(ctx.project.path);
      case Placeholder::Name:
        return ctx.project.name;
      case Placeholder::Branch:
        return git_output("branch", "--show-current", ctx.project.path).value_or("");
      case Placeholder::Selection:
        if (cap.selection) return *cap.selection;
        return cap.clipboard.value_or("");
      case Placeholder::Clipboard:
        return cap.clipboard.value_or("");
      case Placeholder::FinderSelection:
        return joined_lines(cap.finder_selection);
      case Placeholder::Screenshot:
        return take_prompt_screenshot(app, ctx.dir, cap);
      case Placeholder::Ask:
        return ctx.ask.value_or("");
    }
    return {};
  };
  return expand_template(ctx.run, style, value_of);
}

}  // namespace pelk
