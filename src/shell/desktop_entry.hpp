// Desktop entry files for the link scheme and for start at sign-in.
#pragma once

#include <string>

namespace pelk::shell {

// The Exec value for a program path: quoted when it holds a blank or a
// reserved character (with ", `, $ and \ escaped inside the quotes), "%"
// doubled, then escaped as a string value.
std::string desktop_exec_quote(const std::string& path);

}  // namespace pelk::shell
