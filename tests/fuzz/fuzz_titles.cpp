// What the foreground window and a code editor hand over: the window's title
// (split into pieces and searched for a project), the executable's name, and
// the editor's state file with the folder it last had open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/discover.hpp"
#include "app/editor_state.hpp"
#include "base/text.hpp"
#include "state/capture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& part : pelk::title_parts(bytes))
    if (part.empty()) std::abort();
  (void)pelk::editor_of_executable(bytes);
  if (auto folder = pelk::last_folder_from_state(bytes); folder && !pelk::is_valid_utf8(*folder)) std::abort();
  if (auto folder = pelk::folder_of_file_uri(bytes); folder && !pelk::is_valid_utf8(*folder)) std::abort();

  // The search itself, without a home folder or recent projects: only
  // absolute paths in the title can be taken.
  pelk::Capture capture;
  capture.window_title = std::string(bytes);
  capture.app_name = "code";
  (void)pelk::discover_project_in(capture, {}, std::nullopt, std::nullopt);
  return 0;
}
