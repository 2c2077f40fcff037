/*
 * Shows a notification through the shell and swallows anything it throws.
 */
#include "state/notify.hpp"

#include "os/log.hpp"

namespace pelk {

void notify(shell::App& app, const std::string& title, const std::string& body) {
  try {
    shell::show_notification(app, title, body);
  } catch (...) {
    // Only the title is logged, not the body.
    os::caught_exception("notification", title);
  }
}

}  // namespace pelk
