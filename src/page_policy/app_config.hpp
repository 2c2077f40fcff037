// The shell configuration: identity, the two configured windows, the pages'
// security policy, the embedded page table, the link scheme, the updater
// setting and the default window icon.
#pragma once

#include "page_policy/shell_config.hpp"

namespace pelk {

// The embedded page table as the build made it.
struct PageTable {
  const shell::PageFile* (*find)(std::string_view path) = nullptr;
  std::vector<std::string> script_hashes;
  std::vector<shell::PageHashes> page_hashes;
};

// The page table compiled into the program.
PageTable embedded_page_table();

// Builds the shell configuration from the page table (runs on the
// configuration thread; no toolkit calls).
shell::Config build_app_config(const PageTable& table);

}  // namespace pelk
