// A process started as `sh -c SCRIPT`: the tests of the process layer drive
// their children (output, exits, strays) through small shell scripts.
#pragma once

#include <string>

#include "os/os.hpp"

namespace pelk::testing_support {

inline os::SpawnOptions sh(const std::string& script) {
  os::SpawnOptions o;
  o.program = "sh";
  o.args = {"-c", script};
  return o;
}

}  // namespace pelk::testing_support
