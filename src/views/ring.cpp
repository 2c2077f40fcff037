/*
 * Maps each ring to its wire name and back through one name table, indexed by the ring's value.
 */
#include "views/ring.hpp"

#include <fmt/format.h>

namespace pelk {

namespace {
constexpr const char* kNames[] = {"project", "agents", "git", "utils", "jobs"};
}

const char* ring_wire_name(Ring r) { return kNames[static_cast<int>(r)]; }

Result<Ring> parse_ring(std::string_view text) {
  // Matching is exact and case-sensitive, and an unknown name fails.
  for (int i = 0; i < 5; ++i)
    if (text == kNames[i]) return static_cast<Ring>(i);
  return fail(fmt::format("unknown variant `{}`, expected one of `project`, `agents`, `git`, `utils`, `jobs`", text));
}

}  // namespace pelk
