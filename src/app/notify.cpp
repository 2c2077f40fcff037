/*
 * Passes a notification's title and body to the shell unchanged.
 */
#include "app/notify.hpp"

namespace pelk {

void notify(shell::App& app, const std::string& title, const std::string& body) {
  shell::show_notification(app, title, body);
}

}  // namespace pelk
