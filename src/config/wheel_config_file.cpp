#include "config/wheel_config_file.hpp"

#include <new>

#include "base/text.hpp"
#include "config/default_wheels.hpp"
#include "config/recipe_yaml.hpp"
#include "config/yaml_reader.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

WheelConfigRead default_config(ProjectKind kind, std::optional<std::string> alert) {
  WheelConfigRead out;
  out.wheel_config.wheel = default_wheel(kind);
  out.alert = std::move(alert);
  return out;
}

// The whole text of an outside configuration file, or none.
std::optional<std::string> read_config_text(const std::string& path) {
  auto text = os::read_file(path, kMaxConfigFileBytes, /*regular_only=*/true);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The two readings of the text; `why`, when given, receives the reader's
// message (with its line and column) for the form the text has: a list's for a
// top-level sequence, the mapping's otherwise.
WheelConfigRead read_wheel_text(std::string_view text, ProjectKind kind, std::optional<Error>* why) {
  auto file = yaml_read_pelk_file(text);
  if (file) return WheelConfigRead{std::move(*file), std::nullopt};
  auto list = yaml_read_recipe_list(text);
  if (list) {
    WheelConfigRead out;
    out.wheel_config.wheel = std::move(*list);
    return out;
  }
  if (why) {
    auto doc = yaml::parse_document(text);
    bool as_list = doc && doc->node(doc->root()).kind == yaml::NodeKind::Sequence;
    *why = as_list ? list.failure() : file.failure();
  }
  return default_config(kind, std::string(kWheelTypoAlert));
}

}  // namespace

WheelConfigRead wheel_config_from_text(std::string_view text, ProjectKind kind) {
  return read_wheel_text(text, kind, nullptr);
}

WheelConfigRead read_wheel_config(const Project& project) {
  try {
    auto text = read_config_text(os::join(project.path, ".pelk.yml"));
    if (!text) return default_config(project.kind, std::nullopt);
    std::optional<Error> why;
    WheelConfigRead read = read_wheel_text(*text, project.kind, &why);
    if (why) os::log_error(".pelk.yml", os::join(project.path, ".pelk.yml"), *why);
    return read;
  } catch (...) {
    // Out of memory while reading: the file counts as unreadable.
    os::caught_exception(".pelk.yml", project.path);
    return default_config(project.kind, std::nullopt);
  }
}

std::optional<AgentTable> read_user_agents() try {
  auto home = os::known_folder(os::KnownFolder::Home);
  std::string path = home ? os::join(*home, ".pelk/agents.yml") : std::string(".pelk/agents.yml");
  auto text = read_config_text(path);
  if (!text) return std::nullopt;
  auto table = yaml_read_agent_map(*text);
  if (!table) return std::nullopt;
  return std::move(*table);
} catch (...) {
  os::caught_exception("agents.yml");
  return std::nullopt;  // unreadable, as when the file cannot be read
}

}  // namespace pelk
