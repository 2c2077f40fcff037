// Paths compared and taken apart as text, component by component, without
// asking the file system. "/" is the one separator; a backslash is an ordinary
// character of a name. The leading "/" of an absolute path is a component of
// its own, so "/a" and "a" differ.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// The components of a path: repeated and trailing separators dropped, and
// every "." that is not the first component dropped. ".." stays a component.
std::vector<std::string_view> path_components(std::string_view path);

// Two paths name the same place when their components are equal one by one
// (exactly, letter case included). Links and relative paths are compared as
// written: "/a/b" equals "/a//b/" and "/a/./b"; "./a" does not equal "a".
bool paths_equal(std::string_view a, std::string_view b);

// The path without its last component: "/a/b/" gives "/a", "/a" gives "/".
// None for "/", for a one-component relative path and for the empty path.
std::optional<std::string> path_parent(std::string_view path);

// The last component as a name, or none when the path ends at the root or at
// "." or "..".
std::optional<std::string> path_last_name(std::string_view path);

}  // namespace pelk
