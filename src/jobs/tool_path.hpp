// Where jobs and git look for programs, and which bash runs the jobs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelk {

// The search path that job processes and git get as PATH: ~/.local/bin,
// ~/.bun/bin, ~/.cargo/bin, ~/.volta/bin, ~/.npm-global/bin, then the inherited
// PATH, joined with ":". Every entry is listed whether it exists or not.
// Recomputed at every call; no lock.
std::string tool_path();

// The same from given parts. Without a home the tool folders are relative
// (".local/bin", …). An inherited PATH that is absent or not valid UTF-8
// becomes "/usr/bin:/bin". A home that is not valid UTF-8 is repaired (U+FFFD).
std::string tool_path_from(const std::optional<std::string>& home, const std::optional<std::string>& inherited_path);

// The bash that runs jobs: CLAUDE_CODE_GIT_BASH_PATH when it is set, valid
// UTF-8 and names something that exists, else "bash" on the inherited PATH
// (read as tool_path_from reads it: "/usr/bin:/bin" when it is absent or not
// valid UTF-8), else none. A relative answer is made absolute against the current folder,
// because jobs start in another folder. Asks the file system at every call.
std::optional<std::string> find_git_bash();

// The same from given parts (the variable's value, the inherited PATH).
std::optional<std::string> find_git_bash_from(const std::optional<std::string>& bash_path_var,
                                              const std::optional<std::string>& inherited_path);

// The shell that runs background jobs and terminal scripts: the bash of
// find_git_bash, else the system's /bin/sh. Both read the POSIX shell forms.
struct JobShell {
  std::string program;  // absolute path
  bool bash = false;
  // The word the tray panel and the scripts use: "bash" or "sh".
  std::string_view name() const { return bash ? "bash" : "sh"; }
  // The word of "Couldn't start ({}): …": "git bash" or "sh".
  std::string_view start_word() const { return bash ? "git bash" : "sh"; }
};

// The fallback shell's path.
inline constexpr const char* kFallbackShell = "/bin/sh";

// find_git_bash's answer, else the fallback. Asks the file system at every call.
JobShell job_shell();
JobShell job_shell_from(const std::optional<std::string>& bash);

// ---- the same rules in Windows form (pure text) -----------------------------

// Entries joined with ";": home\.local\bin, home\.bun\bin, home\.cargo\bin,
// home\.volta\bin (the folder names alone without a home), roaming\npm when
// that folder is known, G\cmd and G\usr\bin when the bash path has a
// grandparent folder G, then the inherited PATH or "/usr/bin:/bin".
std::string windows_tool_path(const std::optional<std::string>& home, const std::optional<std::string>& roaming,
                              const std::optional<std::string>& git_bash,
                              const std::optional<std::string>& inherited_path);

// The bash of the installation a git.exe belongs to: the folder two levels
// above it joined with bin\bash.exe ("C:\Git\cmd\git.exe" gives
// "C:\Git\bin\bash.exe"); none without such a folder.
std::optional<std::string> windows_bash_beside_git(std::string_view git_exe);

// The parent folder of a Windows path ("\" and "/" both separate); none for a
// root ("C:\", "\") and for the empty path; "" for a single relative name.
std::optional<std::string> windows_parent(std::string_view path);

}  // namespace pelk
