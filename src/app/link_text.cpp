#include "app/link_text.hpp"

#include "app/percent_decode.hpp"
#include "base/text.hpp"

namespace pelk {

std::string decode_query_value(std::string_view raw) {
  std::string spaced(raw);
  for (char& c : spaced)
    if (c == '+') c = ' ';
  return to_valid_utf8(percent_decode(spaced));
}

std::optional<Link> parse_link(std::string_view text) {
  if (text.size() < kLinkPrefix.size() || text.substr(0, kLinkPrefix.size()) != kLinkPrefix) return std::nullopt;
  std::string_view rest = text.substr(kLinkPrefix.size());
  std::size_t q = rest.find('?');
  std::string_view host = rest.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);

  Link link;
  link.host = std::string(host);
  std::size_t from = 0;
  // For "run?recipe=a+b&x", the host is "run" and recipe maps to "a b". The pair "x" has no "="
  // and is dropped. An empty query skips the loop.
  while (from <= query.size() && !query.empty()) {
    std::size_t amp = query.find('&', from);
    std::string_view pair = query.substr(from, amp == std::string_view::npos ? std::string_view::npos : amp - from);
    if (auto eq = pair.find('='); eq != std::string_view::npos)
      link.query[std::string(pair.substr(0, eq))] = decode_query_value(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    from = amp + 1;
  }
  return link;
}

}  // namespace pelk
