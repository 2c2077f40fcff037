// Percent-decoding as links and file URIs use it.
#pragma once

#include <string>
#include <string_view>

namespace pelk {

// Every "%" followed by two hexadecimal digits (either case) becomes that
// byte; any other "%" stays as it is. The result is bytes, not checked text.
std::string percent_decode(std::string_view s);

// 0-15 for a hexadecimal digit, else -1.
int hex_digit_value(char c);

}  // namespace pelk
