// The program's entry: the application shell's run step with the pages' one
// command handler.
#include <string>
#include <vector>

#include "app/setup.hpp"
#include "commands/invoke.hpp"

int main(int argc, char** argv) {
  return pelk::run_app(std::vector<std::string>(argv, argv + argc),
                       [](pelk::shell::App& app, const pelk::shell::CommandCall& call) {
                         return pelk::invoke_handler(app, call);
                       });
}
