// An app that has been through setup and answers the pages' commands with the
// program's own handler.
#pragma once

#include "app_test_support.hpp"
#include "commands/invoke.hpp"
#include "shell/headless/headless.hpp"

namespace pelk::testing_support {

class CommandsApp : public SetUpApp {
 protected:
  void SetUp() override {
    SetUpApp::SetUp();
    shell::headless::set_command_handler(*app_, invoke_handler);
  }
};

}  // namespace pelk::testing_support
