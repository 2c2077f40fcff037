/*
 * Splits paths into components as text and builds equality, parent and last name on that split.
 * path_components returns views into the string it is given, so that string must outlive the
 * result. join_components rebuilds text from a leading run of those views.
 */
#include "config/paths.hpp"

namespace pelk {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  // The root becomes a component of its own, so "/a" gives ["/", "a"].
  if (!path.empty() && path[0] == '/') {
    parts.push_back(path.substr(0, 1));
    i = 1;
  }
  while (i < path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty()) continue;
    // "." is dropped only after another component, so "./a" gives [".", "a"] while "a/./b" gives
    // ["a", "b"].
    if (part == "." && !parts.empty()) continue;
    parts.push_back(part);
  }
  return parts;
}

bool paths_equal(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

namespace {

std::string join_components(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < count; ++k) {
    // No separator follows the root: ["/", "a", "b"] joined up to two gives "/a", not "//a".
    if (k > 0 && !(k == 1 && parts[0] == "/")) out += '/';
    out += parts[k];
  }
  return out;
}

}  // namespace

std::optional<std::string> path_parent(std::string_view path) {
  auto parts = path_components(path);
  // "/" and "a" each have a single component, so they have no parent.
  if (parts.size() < 2) return std::nullopt;
  return join_components(parts, parts.size() - 1);
}

std::optional<std::string> path_last_name(std::string_view path) {
  auto parts = path_components(path);
  if (parts.empty()) return std::nullopt;
  std::string_view last = parts.back();
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

}  // namespace pelk
