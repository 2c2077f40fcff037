// The user's ~/.pelk/agents.yml: read or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/recipe_yaml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)pelk::yaml_read_agent_map(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
