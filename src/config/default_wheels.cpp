/*
 * Builds the built-in slices and the default wheel of each project kind. Each private helper
 * returns one fixed recipe made with make_recipe, except tests and fix, which take the run text
 * that differs by kind. default_wheel lists the slices for the kind in a fixed order and then
 * always appends the Ask slice, giving six slices for apple and eight for node, python and
 * generic. Every call builds new recipes; nothing is shared between calls.
 */
#include "config/default_wheels.hpp"

#include <utility>

namespace pelk {

// Each text is moved in, so all four are set (an empty string counts as set) and every other field
// keeps its default.
Recipe make_recipe(std::string name, std::string icon, std::string agent, std::string run) {
  Recipe r;
  r.name = std::move(name);
  r.icon = std::move(icon);
  r.agent = std::move(agent);
  r.run = std::move(run);
  return r;
}

// Unlike make_recipe, run is left unset here, not set to an empty text.
Recipe ask_recipe() {
  Recipe r;
  r.name = "Ask";
  r.icon = "text.bubble";
  r.agent = "ask";
  return r;
}

namespace {

// The run text keeps the {name} placeholder as written.
Recipe launch_vid() {
  return make_recipe("Launch vid", "film", "ghostty", "/sorvel-cut make a short launch video for {name}");
}

Recipe store_copy() {
  return make_recipe("Store copy", "text.quote", "claude",
                     "Draft App Store metadata for {name}: subtitle, 100-character keyword field, "
                     "promotional text, and description. Base it on the actual features in the code. "
                     "Save to .pelk/out/store-copy.md.");
}

Recipe vibe_check() {
  return make_recipe("Vibe check", "checklist", "claude",
                     "Review the uncommitted changes in this repo for bugs and risky edge cases. "
                     "Write the findings to .pelk/out/review.md.");
}

Recipe explain_it() {
  return make_recipe("Explain it", "lightbulb", "claude",
                     "Explain how this project is put together and write it to .pelk/out/overview.md.");
}

Recipe commit() {
  return make_recipe("Commit", "arrow.triangle.branch", "ghostty",
                     "Look at the uncommitted changes, group them into sensible commits, "
                     "and show me the messages before committing.");
}

Recipe dev_server() { return make_recipe("Dev server", "play", "terminal", "npm run dev"); }

// The command comes from default_wheel, because it differs between the node and python wheels.
Recipe tests(std::string run) { return make_recipe("Tests", "checkmark.seal", "local", std::move(run)); }

// Node, python and generic each pass their own instruction text.
Recipe fix(std::string run) { return make_recipe("Fix", "wrench.and.screwdriver", "codex", std::move(run)); }

Recipe ship_it() {
  Recipe r = make_recipe("Ship it", "icloud.and.arrow.up", "ghostty",
                         "Deploy this project the way it is already set up to deploy. "
                         "Ask me before anything goes live.");
  // The only built-in slice with a confirm, and it uses the text alternative of Confirm rather
  // than true or false.
  r.confirm = Confirm{std::string("ship it live?")};
  return r;
}

Recipe speed_check() {
  return make_recipe("Speed check", "speedometer", "claude",
                     "Audit this web app for load-time and bundle-size problems "
                     "and write the top fixes to .pelk/out/perf.md.");
}

// 2>&1 folds error output into the pipe, and tail keeps only its last 60 lines.
Recipe lint() { return make_recipe("Lint", "sparkles", "local", "ruff check . 2>&1 | tail -60"); }

Recipe docs() {
  return make_recipe("Docs", "doc.text", "claude",
                     "Update the README so it matches what the code actually does today.");
}

Recipe readme() {
  return make_recipe("README", "doc.text", "claude", "Write or refresh the README for this project based on the code.");
}

// Run is present but empty, unlike Ask, whose run is absent.
Recipe shell() { return make_recipe("Shell", "terminal", "terminal", ""); }

}  // namespace

std::vector<Recipe> default_wheel(ProjectKind kind) {
  std::vector<Recipe> w;
  // The switch has no default: a kind outside these four cases gets a wheel holding Ask alone.
  switch (kind) {
    case ProjectKind::Apple:
      w.push_back(launch_vid());
      w.push_back(store_copy());
      w.push_back(vibe_check());
      w.push_back(explain_it());
      w.push_back(commit());
      break;
    case ProjectKind::Node:
      w.push_back(dev_server());
      w.push_back(tests("npm test 2>&1 | tail -60"));
      w.push_back(fix("Run the build and tests, fix whatever fails, and repeat until both pass."));
      w.push_back(vibe_check());
      w.push_back(ship_it());
      w.push_back(launch_vid());
      w.push_back(speed_check());
      break;
    case ProjectKind::Python:
      w.push_back(tests("python -m pytest -q 2>&1 | tail -60"));
      w.push_back(fix("Run the tests, fix whatever fails, and repeat until they pass."));
      w.push_back(vibe_check());
      w.push_back(lint());
      w.push_back(docs());
      w.push_back(launch_vid());
      w.push_back(shell());
      break;
    case ProjectKind::Generic:
      w.push_back(vibe_check());
      w.push_back(explain_it());
      w.push_back(commit());
      w.push_back(readme());
      w.push_back(fix("Find and fix whatever is currently broken in this project."));
      w.push_back(launch_vid());
      w.push_back(shell());
      break;
  }
  // Appended after whichever case ran, so Ask is always the last slice.
  w.push_back(ask_recipe());
  return w;
}

}  // namespace pelk
