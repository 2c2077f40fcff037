#include "commands/invoke.hpp"

#include "app/quit.hpp"

namespace pelk {

std::optional<Result<std::string>> invoke_handler(shell::App& app, const std::string& name,
                                                  const std::string& args_json) {
  (void)args_json;
  if (name == "quit") {
    quit_app(app);
    return Result<std::string>("null");
  }
  return std::nullopt;
}

}  // namespace pelk
