#include "commands/invoke.hpp"

#include "app/state.hpp"
#include "app/tray.hpp"

namespace pelk {

std::optional<Result<std::string>> invoke_handler(shell::App& app, const std::string& name,
                                                  const std::string& args_json) {
  (void)args_json;
  if (name == "quit") {
    if (auto state = shell::app_state(app); state && state->jobs) kill_all_jobs(*state->jobs);
    shell::exit_app(app, 0);
    return Result<std::string>("null");
  }
  return std::nullopt;
}

}  // namespace pelk
