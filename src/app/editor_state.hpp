// The code editors Pelk recognises by their executable, and the folder each
// last had open, read from the editor's own state file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelk {

// The editor's folder name under the roaming application-data folder ("Code",
// "Cursor", "Windsurf", "VSCodium") for an executable name, compared after
// full Unicode lower-casing (VSCodium's Linux program is "codium"); none for
// any other program.
std::optional<std::string> editor_of_executable(std::string_view app_name);

// <roaming>/<editor>/User/globalStorage/storage.json
std::string editor_state_file(std::string_view roaming, std::string_view editor);

// The folder of the editor's last active window from the state file's text:
// the string at /windowsState/lastActiveWindow/folder, a file:// URI,
// percent-decoded and UTF-8. None for anything else.
std::optional<std::string> last_folder_from_state(std::string_view json_text);

// A file URI's folder: the part after "file://" percent-decoded (a "%" not
// followed by two hex digits stays), strict UTF-8, its leading run of "/"
// kept as one. None for another scheme or text that is not UTF-8.
std::optional<std::string> folder_of_file_uri(std::string_view uri);

}  // namespace pelk
