// Agent command lines are written for bash; PowerShell reads the job's
// variables differently.
#pragma once

#include <string>
#include <string_view>

namespace pelk {

// Replaces, in this order and every occurrence: `eval "$PELK_PROMPT"` with
// `Invoke-Expression $env:PELK_PROMPT`, `"$PELK_PROMPT"` with
// `$env:PELK_PROMPT`, `$PELK_PROJECT` with `$env:PELK_PROJECT`. A bare
// $PELK_PROMPT stays.
std::string powershell_prompt_form(std::string_view command);

}  // namespace pelk
