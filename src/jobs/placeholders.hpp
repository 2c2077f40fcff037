// Expansion of a recipe's run text into a job's prompt: {project}, {name},
// {branch}, {selection}, {clipboard}, {finder_selection}, {screenshot} and
// {ask} are replaced by what the program knows at launch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "config/project.hpp"
#include "shell/shell.hpp"
#include "state/capture.hpp"

namespace pelk {

// In the order they are tried.
enum class Placeholder { Project, Name, Branch, Selection, Clipboard, FinderSelection, Screenshot, Ask };

// How inserted values are written: as they are, or as one literal word of
// bash, of the POSIX sh that runs jobs without bash (no $'...', no $[ ]), or
// of PowerShell.
enum class QuoteStyle { None, Bash, Sh, PowerShell };

// An agent whose command line runs the prompt as shell code: it contains
// exactly `eval "$PELK_PROMPT"`.
bool is_shell_command_agent(std::string_view command);

// Replaces every placeholder of `text` by value_of(placeholder), quoted in
// `style`; for bash, quoted for where it stands (a bare word, inside "...",
// '...' or $'...', a comment, a here-document), so that it is one literal
// value in each. value_of is asked at most once per placeholder and only for
// those the text holds; inserted values are never scanned again. A "{" that
// starts no placeholder is copied alone.
// For bash and sh, a placeholder where no quoting keeps its value literal (inside
// backquotes, ${ }, arithmetic, [[ ]] or an array subscript, as a
// here-document's delimiter or inside a substitution in its body, after
// text the scanner cannot follow, or anywhere in a text that may define an
// alias) fails the expansion with a sentence that names it; its value is not
// asked for.
Result<std::string> expand_template(std::string_view text, QuoteStyle style,
                                    const std::function<std::string(Placeholder)>& value_of);

struct PlaceholderContext {
  std::string run;            // the recipe's run text; "" when it has none
  std::string agent_command;  // the agent's command line
  Project project;
  std::string dir;  // the job's working folder (its worktree when it has one)
  Capture capture;
  std::optional<std::string> ask;
};

// The job's prompt. {branch} asks git in the project folder (even for a
// worktree job); {screenshot} takes a picture into dir. Values for a
// shell-command agent are quoted for the shell that will run it, or refused
// as expand_template says.
Result<std::string> expand_placeholders(shell::App& app, const PlaceholderContext& ctx);

// The refusal expand_placeholders would give for `run` with `agent_command`
// under the shell jobs run in now, told before anything is computed (each
// value taken as empty, which can only differ from the real values inside a
// literal here-document).
Status check_placeholders(std::string_view run, std::string_view agent_command);

}  // namespace pelk
