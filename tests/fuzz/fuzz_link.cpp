// pelk:// links from any web page or program, and the URLs a link event
// carries: parsed or refused; a normalised URL is normalised already.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/link_text.hpp"
#include "app/url.hpp"
#include "base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto link = pelk::parse_link(text)) {
    for (const auto& [key, value] : link->query)
      if (!pelk::is_valid_utf8(value)) std::abort();
  }
  if (!pelk::is_valid_utf8(pelk::decode_query_value(text))) std::abort();
  if (auto url = pelk::normalise_url(text)) {
    auto again = pelk::normalise_url(*url);
    if (!again || *again != *url) std::abort();
  }
  return 0;
}
