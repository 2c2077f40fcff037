#include "page_policy/csp.hpp"

namespace pelk::pages {

std::string served_policy(std::string_view base, std::span<const std::string> script_hashes,
                          std::span<const std::string> page_hashes, std::string_view nonce) {
  std::string out(base);
  if (!nonce.empty()) {
    constexpr std::string_view style = "style-src ";
    auto at = out.find(style);
    std::string source = "'nonce-" + std::string(nonce) + "'";
    if (at == std::string::npos) {
      out += "; style-src " + source;
    } else {
      auto end = out.find(';', at);
      out.insert(end == std::string::npos ? out.size() : end, " " + source);
    }
  }
  out += "; script-src 'self'";
  for (const auto& h : script_hashes) out += " " + h;
  for (const auto& h : page_hashes) out += " " + h;
  return out;
}

}  // namespace pelk::pages
