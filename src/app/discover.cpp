/*
 * Guesses the user's project folder from a Capture. title_parts splits the window title into
 * pieces. Pass A tries every piece as an existing path, then pass B tries every piece as a folder
 * name. Both passes need the home folder. Only if both fail, and the application is a known
 * editor, pass C reads the editor's state file from the roaming folder.
 */
#include "app/discover.hpp"

#include "app/editor_state.hpp"
#include "base/text.hpp"
#include "config/paths.hpp"
#include "config/wheel_config_file.hpp"
#include "os/os.hpp"

namespace pelk {

const std::vector<std::string_view> kDevelopmentFolders = {"Development", "Developer", "Projects",    "projects",
                                                           "code",        "Code",      "src",         "dev",
                                                           "repos",       "GitHub",    "source/repos"};

namespace {

// True only when the path's sole component is "/".
bool is_root(std::string_view path) {
  auto c = path_components(path);
  return c.size() == 1 && c[0] == "/";
}

bool is_blank_ascii(char c) { return c == ' ' || c == '\t'; }

// The PATH of a piece "user@host: PATH" or "user@host:PATH", the default
// title the common Linux shells give a terminal; none for another piece.
// The user and the host are non-empty and hold no blank, ":" or second "@".
std::optional<std::string> path_after_user_at_host(const std::string& piece) {
  // "me@box: ~/src" gives "~/src", and only one space after the colon is skipped. "@box:x",
  // "me@:x", "a@b@c:x" and "my pc@box:x" give none.
  std::size_t colon = piece.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string_view who(piece.data(), colon);
  std::size_t at = who.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == who.size()) return std::nullopt;
  if (who.find('@', at + 1) != std::string_view::npos) return std::nullopt;
  for (char c : who)
    if (is_blank_ascii(c)) return std::nullopt;
  std::size_t from = colon + 1;
  if (from < piece.size() && piece[from] == ' ') ++from;
  return piece.substr(from);
}

// Pass A for one path.
std::optional<std::string> existing_path_in_title(const std::string& piece, const std::string& home) {
  if (piece.find('\0') != std::string::npos) return std::nullopt;  // no file name holds one
  std::string path = piece.size() >= 2 && piece.compare(0, 2, "~/") == 0 ? os::join(home, piece.substr(2)) : piece;
  // A leading "~/" is joined to home. Any other piece must already be absolute, so a bare name
  // such as "src" gets none here.
  if (path.empty() || path[0] != '/') return std::nullopt;
  // Up to the nearest part that exists; the walk ends at the root at worst,
  // which is never taken.
  while (!os::exists(path)) {
    auto parent = path_parent(path);
    if (!parent) return std::nullopt;
    path = std::move(*parent);
  }
  // A missing "/nope/x" walks up to "/" and is refused here, as is a piece that reaches the home
  // folder itself.
  if (is_root(path) || paths_equal(path, home)) return std::nullopt;
  return path;
}

// Pass A for one piece: the piece itself, else the PATH of "user@host: PATH".
std::optional<std::string> path_in_title(const std::string& piece, const std::string& home) {
  if (auto found = existing_path_in_title(piece, home)) return found;
  if (auto path = path_after_user_at_host(piece)) return existing_path_in_title(*path, home);
  return std::nullopt;
}

// Pass B for one piece.
std::optional<std::string> named_folder(const std::string& piece, const std::vector<std::string>& recents,
                                        const std::string& home) {
  // Recent projects are checked first, in the order given, by last folder name ignoring ASCII
  // case, so the earliest match wins.
  for (const auto& recent : recents) {
    auto name = path_last_name(recent);
    if (name && ascii_iequals(*name, piece)) return recent;
  }
  // Only a single plain name, with no slash, backslash or NUL, is joined under each development
  // folder.
  if (piece.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
  for (auto folder : kDevelopmentFolders) {
    std::string candidate = os::join(os::join(home, folder), piece);
    if (os::is_dir(candidate)) return candidate;
  }
  return std::nullopt;
}

// Pass C.
std::optional<std::string> editor_folder(const std::string& editor, const std::optional<std::string>& roaming) {
  if (!roaming) return std::nullopt;
  auto text = os::read_file(editor_state_file(*roaming, editor), kMaxConfigFileBytes, /*regular_only=*/true);
  if (!text) return std::nullopt;
  auto folder = last_folder_from_state(*text);
  if (!folder || is_root(*folder)) return std::nullopt;
  return folder;
}

}  // namespace

std::vector<std::string> title_parts(std::string_view title) {
  std::vector<std::string> coarse;
  std::u32string current;
  for (char32_t c : to_u32(title)) {
    // Splitting is done on code points, so the multi-byte dashes and middle dot are matched whole.
    if (c == U'\u2014' || c == U'\u2013' || c == U'|' || c == U'\u00B7') {
      coarse.push_back(from_u32(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  coarse.push_back(from_u32(current));

  std::vector<std::string> pieces;
  for (const auto& part : coarse) {
    std::size_t from = 0;
    for (;;) {
      // For example, "a - b — c" splits first into "a - b " and " c", and then into the pieces
      // "a", "b" and "c".
      std::size_t at = part.find(" - ", from);
      std::string piece = trim(
          std::string_view(part).substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (!piece.empty()) pieces.push_back(std::move(piece));
      if (at == std::string::npos) break;
      from = at + 3;
    }
  }
  return pieces;
}

std::optional<std::string> discover_project_in(const Capture& capture, const std::vector<std::string>& recents,
                                               const std::optional<std::string>& home,
                                               const std::optional<std::string>& roaming) {
  std::optional<std::string> editor;
  if (capture.app_name) editor = editor_of_executable(*capture.app_name);
  std::vector<std::string> pieces;
  if (capture.window_title) pieces = title_parts(*capture.window_title);

  // Every piece gets pass A before any piece gets pass B, so a path later in the title outranks a
  // folder name earlier in it.
  if (home) {
    for (const auto& piece : pieces)
      if (auto found = path_in_title(piece, *home)) return found;
    for (const auto& piece : pieces)
      if (auto found = named_folder(piece, recents, *home)) return found;
  }
  // Pass C's result is returned as it stands, so an editor with no readable state gives none.
  if (editor) return editor_folder(*editor, roaming);
  return std::nullopt;
}

std::optional<std::string> discover_project(const Capture& capture, const std::vector<std::string>& recents) {
  return discover_project_in(capture, recents, os::known_folder(os::KnownFolder::Home),
                             os::known_folder(os::KnownFolder::RoamingAppData));
}

}  // namespace pelk
