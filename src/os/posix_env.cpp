// The process environment.
#include <cstdlib>

#include "os/os.hpp"

extern char** environ;

namespace pelk::os {

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

// The last argument of 1 replaces any value already set.
void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

std::vector<std::string> env_with(const std::vector<std::string>& base, std::initializer_list<EnvSetting> settings) {
  // An entry matches a setting only by its full name followed by '=', so "PATHX=1" does not match
  // "PATH".
  auto is_set = [&](std::string_view entry) {
    for (const EnvSetting& s : settings)
      if (entry.size() > s.name.size() && entry.starts_with(s.name) && entry[s.name.size()] == '=') return true;
    return false;
  };
  std::vector<std::string> env;
  env.reserve(base.size() + settings.size());
  for (const std::string& entry : base)
    if (!is_set(entry)) env.push_back(entry);
  for (const EnvSetting& s : settings) {
    std::string entry(s.name);
    entry += '=';
    entry += s.value;
    env.push_back(std::move(entry));
  }
  return env;
}

std::vector<std::string> environ_list() {
  std::vector<std::string> out;
  // environ may be null, and then the list is empty.
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace pelk::os
