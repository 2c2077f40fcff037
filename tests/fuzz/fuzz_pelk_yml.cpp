// A project's .pelk.yml as any cloned repository may hold it: the readers of
// the whole file and of a bare recipe list, and the wheel chosen from it.
// Every text is either read or refused; nothing may crash, leak or run away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.hpp"
#include "config/recipe_yaml.hpp"
#include "config/wheel_config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The file reader passes valid UTF-8 only; the readers themselves take any
  // bytes.
  if (pelk::is_valid_utf8(text)) {
    (void)pelk::wheel_config_from_text(text, pelk::ProjectKind::Generic);  // both readers
  } else {
    (void)pelk::yaml_read_pelk_file(text);
    (void)pelk::yaml_read_recipe_list(text);
  }
  return 0;
}
