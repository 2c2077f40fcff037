/*
 * These tests check how known_folder picks the home, config and data folders from environment
 * variables. An absolute variable is taken as it stands. An unset, empty or relative XDG variable
 * falls back to its default under HOME, and a HOME of that kind falls back to the password entry.
 * The fixture records each variable's old value the first time a test changes it and restores it
 * in TearDown, so the tests don't leak changes into each other.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "os/os.hpp"

namespace pelk::os {
namespace {

// Sets environment variables for one test and puts the old values back.
class OsKnownFolders : public ::testing::Test {
 protected:
  // Each touched variable goes back to its value before the test, and one that was absent is unset
  // again.
  void TearDown() override {
    for (const auto& [name, old] : saved_) {
      if (old)
        set_env(name, *old);
      else
        unset_env(name);
    }
  }
  void put(const std::string& name, std::optional<std::string> value) {
    // Only the first put of a name records the original, so later puts in the same test cannot
    // overwrite it with a value the test set.
    if (!saved_.count(name)) saved_[name] = get_env(name);
    if (value)
      set_env(name, *value);
    else
      unset_env(name);
  }
  // This is the home of the effective user's password entry, or nullopt when the entry or its
  // folder is missing or empty. It serves as the expected fallback.
  static std::optional<std::string> passwd_home() {
    passwd* pw = ::getpwuid(::geteuid());
    if (!pw || !pw->pw_dir || !*pw->pw_dir) return std::nullopt;
    return std::string(pw->pw_dir);
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(OsKnownFolders, AbsoluteVariablesWin) {
  put("HOME", "/home/someone");
  put("XDG_CONFIG_HOME", "/cfg");
  put("XDG_DATA_HOME", "/data/x");
  EXPECT_EQ(known_folder(KnownFolder::Home), "/home/someone");
  EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), "/cfg");
  EXPECT_EQ(known_folder(KnownFolder::LocalAppData), "/data/x");
}

TEST_F(OsKnownFolders, XdgDefaultsUnderHome) {
  put("HOME", "/home/someone");
  // Unset, empty and relative values are each ignored, and both folders drop to their defaults
  // under HOME.
  for (std::optional<std::string> v :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/cfg")}) {
    put("XDG_CONFIG_HOME", v);
    put("XDG_DATA_HOME", v);
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), "/home/someone/.config");
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData), "/home/someone/.local/share");
  }
}

TEST_F(OsKnownFolders, RelativeOrMissingHomeFallsBackToPasswd) {
  put("XDG_CONFIG_HOME", std::nullopt);
  put("XDG_DATA_HOME", std::nullopt);
  auto pw = passwd_home();
  // A relative, empty or unset HOME each fall back to the password entry. With no entry, Home is
  // expected to be nullopt.
  for (std::optional<std::string> h :
       {std::optional<std::string>("relative/home"), std::optional<std::string>(""), std::optional<std::string>()}) {
    put("HOME", h);
    EXPECT_EQ(known_folder(KnownFolder::Home), pw);
    // The config folder is checked only when there is a password home to build it from.
    if (pw) {
      EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), *pw + "/.config");
    }
  }
}

}  // namespace
}  // namespace pelk::os
