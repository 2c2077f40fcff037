// The global hot key.
#pragma once

#include <string>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Replaces the registered hot key: releases every one the program holds, then
// parses the text ("{text}: {parser message}" on failure) and registers it
// (the system's refusal text on failure). After a failure none is registered.
Status register_hotkey(shell::App& app, const std::string& text);

// A press while the wheel is open dismisses it. Otherwise the press captures
// the desktop and summons the wheel in flick mode at once; the project is
// found (a discovered folder, else the most recent project that still exists,
// else none) and made current off the calling thread. A release does nothing.
void on_hotkey(shell::App& app, const shell::HotkeyEvent& event);

}  // namespace pelk
