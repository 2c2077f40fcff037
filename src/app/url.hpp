// A URL parser after the WHATWG URL Standard, as far as links of the event
// "deep-link://new-url" need it: the scheme, an opaque host with userinfo and
// port, the path with its dot segments, the query and the fragment of a
// non-special URL, each percent-encoded with its own set. URLs of the special
// schemes (http, https, ws, wss, ftp, file) are only checked for the
// structural faults that make them invalid and are written back unchanged
// apart from the scheme's case; a bracketed (IPv6) host is refused.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelk {

// The URL written back in its normalised form (scheme lower-cased, characters
// outside each part's set percent-encoded), or why it is not a valid URL.
Result<std::string> normalise_url(std::string_view input);

}  // namespace pelk
