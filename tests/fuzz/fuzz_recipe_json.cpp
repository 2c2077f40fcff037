// A recipe as the pages send it: read or refused; a recipe that is read is
// written and read again, and comes back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "config/recipe_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  nlohmann::json value = nlohmann::json::parse(text, text + size, nullptr, false);
  if (value.is_discarded()) return 0;
  auto recipe = pelk::read_recipe(value);
  if (!recipe) return 0;
  std::string written;
  if (!pelk::write_recipe_json(*recipe, written)) std::abort();
  nlohmann::json again = nlohmann::json::parse(written, nullptr, false);
  if (again.is_discarded()) std::abort();
  auto back = pelk::read_recipe(again);
  if (!back || !(*back == *recipe)) std::abort();
  return 0;
}
