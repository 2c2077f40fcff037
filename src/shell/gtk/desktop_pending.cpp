// Desktop operations whose X11 forms come with the page shell: until then
// they answer that they are unavailable.
#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

Status reveal_in_folder(App&, const std::string&) { return fail("the file manager cannot be opened yet"); }

std::optional<std::string> read_clipboard_text(App&) { return std::nullopt; }

Status write_clipboard_text(App&, const std::string&) { return fail("the clipboard cannot be written yet"); }

std::optional<ForegroundWindow> foreground_window_info(App&) { return std::nullopt; }

Status take_screenshot(App&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::string&) {
  return fail("screenshots are not available yet");
}

void pick_folder(App&, const std::string&, std::function<void(std::optional<std::string>)> done) {
  if (done) done(std::nullopt);
}

}  // namespace pelk::shell
