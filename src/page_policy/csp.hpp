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

// The viewer page reads its text from our scheme (shell/page_scheme.hpp); its
// policy lets it connect there, and to that path only.
inline constexpr std::string_view kViewerPagePath = "/viewer.html";
inline constexpr std::string_view kViewerTextSource = "pelkapp://app/viewer-text";

// `policy` with `source` added to its `connect-src` (a new directive when it
// has none).
std::string with_connect_source(std::string policy, std::string_view source);

// The policy an HTML page is served with: the base policy, a style nonce in
// `style-src` when `nonce` is not empty, and a `script-src` of 'self' plus the
// script hashes and the page's own extra hashes. 'self' stays in `script-src`:
// a hash admits an external module script only together with an integrity
// attribute, which the built pages do not carry.
std::string served_policy(std::string_view base, std::span<const std::string> script_hashes,
                          std::span<const std::string> page_hashes, std::string_view nonce);

}  // namespace pelk::pages
