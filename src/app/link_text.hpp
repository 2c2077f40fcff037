// The text of a pelk:// link: its host and its query.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelk {

inline constexpr std::string_view kLinkPrefix = "pelk://";

struct Link {
  std::string host;                          // trailing "/" removed
  std::map<std::string, std::string> query;  // key as written -> decoded value
};

// None unless the text begins with "pelk://" exactly. The host is the text up
// to the first "?"; the query's pairs are split at "&" and each at its first
// "=" (a pair without one is ignored); the last pair of a key wins.
std::optional<Link> parse_link(std::string_view text);

// A query value: "+" becomes a space, then %XX that byte, then the bytes are
// read as UTF-8 with U+FFFD for what is not.
std::string decode_query_value(std::string_view raw);

}  // namespace pelk
