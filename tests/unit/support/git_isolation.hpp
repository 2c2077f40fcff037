// Test helper: git that sees nothing of the machine's setup, for the length of
// a scope. With a folder it becomes HOME (its .gitconfig is then the only
// global configuration); the system configuration is skipped, and the
// variables that would point git at another repository, index, identity or
// configuration are removed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace pelk::testing_support {

class GitIsolation {
 public:
  explicit GitIsolation(const std::optional<std::string>& home = std::nullopt) {
    if (home) set("HOME", *home);
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL",
                             "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_COUNT",
                             "GIT_CONFIG_PARAMETERS", "XDG_CONFIG_HOME"})
      set(name, std::nullopt);
    set("GIT_CONFIG_NOSYSTEM", "1");
  }
  ~GitIsolation() {
    // Back in the reverse order, so a variable set twice ends as it began.
    while (!env_.empty()) env_.pop_back();
  }
  GitIsolation(const GitIsolation&) = delete;
  GitIsolation& operator=(const GitIsolation&) = delete;

 private:
  void set(const char* name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace pelk::testing_support
