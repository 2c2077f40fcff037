#include "app/link_events.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/link_text.hpp"
#include "app/set_project.hpp"
#include "app/tray.hpp"
#include "app/url.hpp"
#include "app/wheel.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "config/paths.hpp"
#include "config/project_root.hpp"
#include "jobs/confirm.hpp"
#include "jobs/launch.hpp"
#include "page_records/slice_views.hpp"
#include "state/app_state.hpp"
#include "state/notify.hpp"

namespace pelk {

namespace {

// The stored recent project a link's path names: the path must be absolute,
// hold no "..", and equal a recent project component by component.
std::optional<std::string> recent_named_by(const std::string& path, const std::vector<std::string>& recents) {
  // Relative paths are refused here, including a "~/" path whose home folder could not be found.
  if (path.empty() || path[0] != '/') return std::nullopt;
  auto parts = path_components(path);
  // Any ".." component refuses the path before it is compared with a recent.
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return std::nullopt;
  for (const auto& r : recents)
    if (paths_equal(path, r)) return r;
  return std::nullopt;
}

// Makes the link's project current; false when the link is refused.
bool take_link_path(shell::App& app, AppState& state, const std::string& raw) {
  std::string path = raw;
  if (raw.compare(0, 2, "~/") == 0) {
    auto home = os::known_folder(os::KnownFolder::Home);
    // Without a home folder the prefix is dropped, leaving a relative path that recent_named_by
    // then refuses.
    path = home ? os::join(*home, raw.substr(2)) : raw.substr(2);
  }
  // The recents are copied out, so `prefs` is not held during the match.
  auto recents = with_prefs(state, [](Prefs& p) { return p.recents; });
  auto recent = recent_named_by(path, recents);
  if (!recent) {
    notify(app, "pelk ignored a link",
           "it only opens projects you've already used in pelk. open that folder from the tray first.");
    return false;
  }
  set_project(app, find_project_root(*recent), Capture{});
  return true;
}

void offer_slice(shell::App& app, AppState& state, const std::string& name) {
  struct Found {
    std::optional<Recipe> recipe;
    std::optional<std::string> project_name;
  };
  // The recipe and the project name are read in one call, so both come from the same session
  // state.
  Found found = with_inner(state, [&](WheelSession& in) {
    Found f;
    f.recipe = find_recipe(name, in.wheel_config.wheel);
    if (in.project) f.project_name = in.project->name;
    return f;
  });
  // A missing slice and having no current project give the same notification, with the asked name
  // as its body.
  if (!found.recipe || !found.project_name) {
    notify(app, "no slice called that", name);
    return;
  }
  Recipe recipe = std::move(*found.recipe);
  // Only a slice without children gets a question; the text adds the current project's name and
  // that the offer came from a link.
  if (!recipe.children || recipe.children->empty()) {
    std::string q = confirm_prompt(recipe).value_or(default_run_question(recipe.name));
    recipe.confirm = fmt::format("{} (in {}, from a link)", q, *found.project_name);
  }
  // The wheel is summoned first, and the slice view is then sent straight to its window. Nothing
  // is sent when there is no job runner or no direct payload.
  summon_wheel(app, false, Ring::Project);
  if (!state.jobs) return;
  auto direct = direct_payload(build_slice_views({recipe}, *state.jobs));
  if (!direct) return;
  shell::emit_to_window(app, "wheel", direct->first, direct->second);
}

}  // namespace

std::string default_run_question(std::string_view name) { return fmt::format("run {}?", to_lower(name)); }

void handle_deep_link(shell::App& app, const std::string& text) {
  auto link = parse_link(text);
  if (!link) return;
  auto state = shell::app_state(app);
  if (!state) return;

  // A refused path ends the link here, so no wheel or slice is shown for the project that was
  // current before.
  if (auto path = link->query.find("path"); path != link->query.end())
    if (!take_link_path(app, *state, path->second)) return;

  Ring ring = Ring::Project;
  // An unknown ring value keeps Ring::Project.
  if (auto r = link->query.find("ring"); r != link->query.end())
    if (auto parsed = parse_ring(r->second)) ring = *parsed;

  if (link->host == "wheel") {
    summon_wheel(app, false, ring);
  } else if (link->host == "run") {
    auto recipe = link->query.find("recipe");
    // A missing recipe key is passed on as an empty name.
    offer_slice(app, *state, recipe == link->query.end() ? std::string() : recipe->second);
  }
}

void on_deep_link_event(shell::App& app, const std::string& payload_json) {
  auto parsed = parse_json(payload_json);
  if (!parsed || !parsed->is_array()) return;
  std::vector<std::string> links;
  for (const auto& v : *parsed) {
    if (!v.is_string()) return;
    auto url = normalise_url(v.get<std::string>());
    if (!url) return;  // one invalid URL drops the whole event
    links.push_back(std::move(*url));
  }
  for (const auto& l : links) handle_deep_link(app, l);
}

namespace {

const std::string* first_link(const std::vector<std::string>& argv) {
  for (const auto& arg : argv)
    if (arg.size() >= kLinkPrefix.size() && arg.compare(0, kLinkPrefix.size(), kLinkPrefix) == 0) return &arg;
  return nullptr;
}

}  // namespace

void on_second_instance(shell::App& app, const std::vector<std::string>& argv, const std::string&) {
  if (const std::string* link = first_link(argv))
    handle_deep_link(app, *link);
  else
    toggle_tray_menu(app);
}

void on_first_start(shell::App& app, const std::vector<std::string>& argv) {
  if (const std::string* link = first_link(argv)) handle_deep_link(app, *link);
}

}  // namespace pelk
