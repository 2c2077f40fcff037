/*
 * Finds the folder a recognised code editor last had open. The executable name maps to the
 * editor's folder name, which locates its JSON state file. That file's lastActiveWindow folder URI
 * is decoded to a path. Each step gives none on anything unexpected, and parsing throws no
 * exceptions.
 */
#include "app/editor_state.hpp"

#include <nlohmann/json.hpp>

#include "app/percent_decode.hpp"
#include "base/text.hpp"
#include "os/os.hpp"

namespace pelk {

std::optional<std::string> editor_of_executable(std::string_view app_name) {
  // The whole lower-cased name must match, so "Code.EXE" matches but "code-insiders" does not.
  std::string n = to_lower(app_name);
  if (n == "code" || n == "code.exe" || n == "electron") return "Code";
  if (n == "cursor" || n == "cursor.exe") return "Cursor";
  if (n == "windsurf" || n == "windsurf.exe") return "Windsurf";
  if (n == "vscodium" || n == "vscodium.exe" || n == "codium") return "VSCodium";
  return std::nullopt;
}

std::string editor_state_file(std::string_view roaming, std::string_view editor) {
  return os::join(os::join(roaming, editor), "User/globalStorage/storage.json");
}

std::optional<std::string> folder_of_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string path = percent_decode(uri.substr(kScheme.size()));
  if (!is_valid_utf8(path)) return std::nullopt;
  std::size_t slashes = path.find_first_not_of('/');
  if (slashes == std::string::npos) slashes = path.size();
  if (slashes > 1) path.erase(0, slashes - 1);
  return path;
}

std::optional<std::string> last_folder_from_state(std::string_view json_text) {
  auto j = nlohmann::json::parse(json_text.begin(), json_text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  const nlohmann::json* v = &j;
  // A missing key, or a non-object at any step, gives none.
  for (const char* key : {"windowsState", "lastActiveWindow", "folder"}) {
    if (!v->is_object()) return std::nullopt;
    auto it = v->find(key);
    if (it == v->end()) return std::nullopt;
    v = &*it;
  }
  if (!v->is_string()) return std::nullopt;
  return folder_of_file_uri(v->get_ref<const std::string&>());
}

}  // namespace pelk
