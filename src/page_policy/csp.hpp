// The pages' content security policy.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pelk::pages {

// The configured policy, 113 characters. `ipc:` and http://ipc.localhost name
// the shell's command channel; no other network source is allowed.
inline constexpr std::string_view kBasePolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: "
    "http://ipc.localhost";

// The policy an HTML page is served with: the base policy, a style nonce in
// `style-src` when `nonce` is not empty, and a `script-src` of 'self' plus the
// script hashes and the page's own extra hashes. 'self' stays in `script-src`:
// a hash admits an external module script only together with an integrity
// attribute, which the built pages do not carry.
std::string served_policy(std::string_view base, std::span<const std::string> script_hashes,
                          std::span<const std::string> page_hashes, std::string_view nonce);

}  // namespace pelk::pages
