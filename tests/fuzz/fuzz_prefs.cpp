// ~/.pelk/windows.json: any text gives values or the defaults; what is
// written for them reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelk::Prefs p = pelk::parse_prefs(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!(pelk::parse_prefs(pelk::render_prefs(p)) == p)) std::abort();
  return 0;
}
