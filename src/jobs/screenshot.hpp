// The screenshot a prompt asks for with {screenshot}: the captured window (or
// the primary screen) saved as a PNG under the job's folder.
#pragma once

#include <cstdint>
#include <string>

#include "shell/shell.hpp"
#include "state/capture.hpp"

namespace pelk {

inline constexpr const char* kScreenshotUnavailable = "(screenshot unavailable)";

// Saves dir/.pelk/out/shots/screen-<UTC %Y-%m-%dT%H-%M-%S>.png and returns its
// path, or "(screenshot unavailable)" when no picture was written. The
// rectangle is the captured window's; without one (or with a width of 0) the
// shell takes the primary screen. A file of the same name is replaced.
std::string take_prompt_screenshot(shell::App& app, const std::string& dir, const Capture& capture);

// The one-line PowerShell script that takes the same picture on Windows. Kept
// as a text builder; nothing runs it here. The path is quoted with all five
// single-quote characters doubled.
std::string powershell_screenshot_script(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                         const std::string& path);

}  // namespace pelk
