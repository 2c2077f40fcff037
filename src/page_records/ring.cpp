/*
 * Maps the five rings to and from their wire names through one table indexed by the enum's value,
 * so the table's order must match the enum's numbering.
 */
#include "page_records/ring.hpp"

#include <fmt/format.h>

#include "base/json.hpp"

namespace pelk {

namespace {
constexpr const char* kNames[] = {"project", "agents", "git", "utils", "jobs"};
}

const char* ring_wire_name(Ring r) { return kNames[static_cast<int>(r)]; }

Result<Ring> parse_ring(std::string_view text) {
  for (int i = 0; i < 5; ++i)
    if (text == kNames[i]) return static_cast<Ring>(i);
  return fail(fmt::format("unknown variant `{}`, expected one of `project`, `agents`, `git`, `utils`, `jobs`", text));
}

Result<Ring> read_ring_value(const nlohmann::json& value) {
  if (value.is_string()) return parse_ring(value.get_ref<const std::string&>());
  if (!value.is_object()) return fail(fmt::format("invalid type: {}, expected string or map", describe_found(value)));
  // An empty object, or one with several members, is refused before any name is read.
  if (value.size() != 1) return fail("invalid value: map, expected map with a single key");
  auto member = value.begin();
  auto ring = parse_ring(member.key());
  if (!ring) return ring;
  // {"jobs":{}} is refused as well: only a null value counts as a unit variant.
  if (!member.value().is_null())
    return fail(fmt::format("invalid type: {}, expected unit variant", describe_found(member.value())));
  return ring;
}

}  // namespace pelk
