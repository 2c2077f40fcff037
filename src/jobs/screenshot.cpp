#include "jobs/screenshot.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/time.hpp"
#include "jobs/outputs_folder.hpp"
#include "jobs/shell_quote.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

std::string take_prompt_screenshot(shell::App& app, const std::string& dir, const Capture& capture) {
  try {
    // Never through a link a checkout may hold among these folders; the
    // picture of the user's screen never shows in git.
    std::string folder = os::join(dir, ".pelk/out/shots");
    if (!os::create_dirs_below(dir, ".pelk/out/shots")) return kScreenshotUnavailable;
    ignore_outputs(dir);
    std::string path = os::join(folder, "screen-" + file_stamp(utc_now()) + ".png");
    WindowRect r = capture.window_rect.value_or(WindowRect{});
    if (r.width <= 0) {
      // No window was captured (a link's launch, an unknown window): the
      // whole primary screen.
      std::optional<shell::Monitor> screen = shell::main_monitor(app);
      if (!screen || screen->rect.width == 0 || screen->rect.height == 0) return kScreenshotUnavailable;
      r = WindowRect{screen->rect.x, screen->rect.y, static_cast<std::int32_t>(screen->rect.width),
                     static_cast<std::int32_t>(screen->rect.height)};
    }
    Status shot = shell::take_screenshot(app, r.x, r.y, r.width, r.height, path);
    // A file left by an earlier launch in the same second is not this picture.
    os::log_if_failed("screenshot", path, shot);
    if (!shot || !os::is_file(path)) return kScreenshotUnavailable;
    return to_valid_utf8(path);
  } catch (...) {
    os::caught_exception("screenshot");
    return kScreenshotUnavailable;
  }
}

std::string powershell_screenshot_script(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                         const std::string& path) {
  std::string s;
  s += "Add-Type -AssemblyName System.Windows.Forms,System.Drawing;";
  s += "Add-Type -Name D -Namespace Z -MemberDefinition '[DllImport(\"user32.dll\")] public static extern bool "
       "SetProcessDPIAware();';";
  s += "[Z.D]::SetProcessDPIAware() | Out-Null;";
  s += fmt::format(
      "$b = if ({2} -gt 0) {{ New-Object Drawing.Rectangle {0},{1},{2},{3} }} else {{ "
      "[Windows.Forms.Screen]::PrimaryScreen.Bounds }};",
      x, y, width, height);
  s += "$bmp = New-Object Drawing.Bitmap $b.Width,$b.Height;";
  s += "$g = [Drawing.Graphics]::FromImage($bmp); $g.CopyFromScreen($b.Location,[Drawing.Point]::Empty,$b.Size);";
  s += "$bmp.Save(" + powershell_quote(to_valid_utf8(path)) + ", [Drawing.Imaging.ImageFormat]::Png)";
  return s;
}

}  // namespace pelk
