// The wheel's five rings.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "base/result.hpp"

namespace pelk {

enum class Ring { Project = 0, Agents = 1, Git = 2, Utils = 3, Jobs = 4 };

// "project", "agents", "git", "utils", "jobs".
const char* ring_wire_name(Ring r);

// The ring whose wire name is exactly the text; otherwise the JSON reader's
// unknown-variant error naming the text and the five names.
Result<Ring> parse_ring(std::string_view text);

// A ring as a page sends it: its wire name, or an object with exactly one
// member, the wire name, whose value is null ({"jobs":null}). The error is
// the reason alone, in the JSON reader's words.
Result<Ring> read_ring_value(const nlohmann::json& value);

}  // namespace pelk
