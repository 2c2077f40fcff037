// A fresh nonce for the inline style of a served page.
#pragma once

#include <string>

namespace pelk::pages {

// 128 bits from the system's random source, standard Base64 (24 characters).
// A random source that cannot be read ends the program.
std::string new_style_nonce();

}  // namespace pelk::pages
