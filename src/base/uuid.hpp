// Version-4 UUIDs: the record, its text forms, and the one made from random
// bytes (os::new_uuid draws them).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelk {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// The 16 random bytes with the version and variant bits set.
Uuid uuid_v4(const std::array<std::uint8_t, 16>& random);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
std::string hyphenated(const Uuid& u);
// 32 lower-case hex digits.
std::string simple(const Uuid& u);

// Reads the four text forms, hex digits in either case: 32 digits, hyphenated
// (36), braced "{…}" (38) and "urn:uuid:" + hyphenated (45, prefix in either
// case). Errors read like "invalid length: expected 32, 36, 38 or 45
// characters, found 5" or "invalid character `x` at 3".
Result<Uuid> parse_uuid(std::string_view text);

}  // namespace pelk
