// The headless twin of the shell probe's `call` step: an app on the headless
// shell, set up as the program is, answers commands from the `wheel` window.
// Prints one line per command in the probe's form:
//   answer wheel NAME {"ok":true,"value":…} | {"ok":false,"error":"…"}
//   headless_call NAME ARGS-JSON [NAME ARGS-JSON ...]
#include <cstdio>
#include <string>

#include "app/setup.hpp"
#include "commands/invoke.hpp"
#include "shell/headless/headless.hpp"
#include "shell/page_bridge.hpp"

using namespace pelk;

int main(int argc, char** argv) {
  auto app = shell::headless::make_app();
  if (Status s = setup_app(*app); !s) {
    std::fprintf(stderr, "setup failed: %s\n", s.error().c_str());
    return 1;
  }
  shell::headless::set_command_handler(*app, invoke_handler);
  for (int i = 1; i + 1 < argc; i += 2) {
    auto r = shell::headless::invoke(*app, shell::CommandCall{argv[i], "wheel", false, argv[i + 1]});
    std::string envelope = r ? shell::ok_envelope(*r) : shell::error_envelope(r.error());
    std::printf("answer wheel %s %s\n", argv[i], envelope.c_str());
  }
  return 0;
}
