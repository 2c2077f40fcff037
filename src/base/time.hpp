// UTC times and their texts.
#pragma once

#include <chrono>
#include <string>

namespace pelk {

using SysTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

SysTime utc_now();

// RFC 3339 in UTC: "2026-03-01T14:05:09Z"; a fraction only when the
// nanoseconds are not zero: 3 digits for whole milliseconds, 6 for whole
// microseconds, else 9; always ending in "Z".
std::string rfc3339(SysTime t);

// "%Y-%m-%dT%H-%M-%S" in UTC, for file names.
std::string file_stamp(SysTime t);

}  // namespace pelk
