/*
 * Builds Content-Security-Policy strings by editing the text of a base policy. served_policy adds
 * a style nonce and then a script-src list. with_connect_source adds one source to connect-src.
 * Both insert new text just before the directive's closing ';', or at the end when the directive
 * is last.
 */
#include "page_policy/csp.hpp"

namespace pelk::pages {

std::string served_policy(std::string_view base, std::span<const std::string> script_hashes,
                          std::span<const std::string> page_hashes, std::string_view nonce) {
  std::string out(base);
  if (!nonce.empty()) {
    constexpr std::string_view style = "style-src ";
    // This is a plain substring search for the first occurrence. With kBasePolicy and nonce "abc",
    // the result reads "style-src 'self' 'unsafe-inline' 'nonce-abc'".
    auto at = out.find(style);
    std::string source = "'nonce-" + std::string(nonce) + "'";
    if (at == std::string::npos) {
      out += "; style-src " + source;
    } else {
      auto end = out.find(';', at);
      out.insert(end == std::string::npos ? out.size() : end, " " + source);
    }
  }
  // script-src is always appended as a new directive. It is never merged into one that `base` may
  // already hold.
  out += "; script-src 'self'";
  for (const auto& h : script_hashes) out += " " + h;
  for (const auto& h : page_hashes) out += " " + h;
  return out;
}

std::string with_connect_source(std::string policy, std::string_view source) {
  constexpr std::string_view connect = "connect-src";
  std::size_t at = 0;
  // The directive's name at the policy's start or after a ";" and spaces.
  for (at = policy.find(connect); at != std::string::npos; at = policy.find(connect, at + 1)) {
    // This rejects hits inside another token, such as "xconnect-src" or "connect-srcx". The last
    // non-space character before the match must be ';' (or the match starts the policy), and the
    // next character must be a space, ';' or the end.
    std::size_t before = policy.find_last_not_of(' ', at == 0 ? std::string::npos : at - 1);
    bool starts = at == 0 || before == std::string::npos || policy[before] == ';';
    std::size_t after = at + connect.size();
    if (starts && (after == policy.size() || policy[after] == ' ' || policy[after] == ';')) break;
  }
  if (at == std::string::npos) return policy + "; connect-src " + std::string(source);
  std::size_t end = policy.find(';', at);
  policy.insert(end == std::string::npos ? policy.size() : end, " " + std::string(source));
  return policy;
}

}  // namespace pelk::pages
