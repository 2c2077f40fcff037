// The fixed configuration handed to the window shell at start: the program's
// identity, its configured windows, the pages' security policy and the
// embedded page files. Plain records, below the shell: the shell reads them,
// the page table and the configuration builder fill them in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk::shell {

// One configured window, created hidden when the loop is ready.
struct WindowConfig {
  std::string label;
  std::string page;  // e.g. "index.html"
  std::string title;
  double width = 0, height = 0;  // logical pixels
  bool visible = false;
  bool decorations = false;
  bool transparent = true;
  bool resizable = false;
  bool always_on_top = true;
  bool skip_taskbar = true;
  bool focus = true;
  bool shadow = false;
};

// One embedded page file, stored Brotli-compressed.
struct PageFile {
  std::string_view path;  // request path, e.g. "/index.html"
  std::string_view mime;  // Content-Type
  const unsigned char* data = nullptr;
  std::size_t size = 0;           // compressed
  std::size_t original_size = 0;  // decompressed
};

struct PageHashes {
  std::string page;                 // "/index.html"
  std::vector<std::string> hashes;  // further CSP hash sources
};

struct UpdaterConfig {
  bool active = false;  // present, never used: nothing starts an update
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct Config {
  std::string product_name;
  std::string identifier;
  std::string version;
  std::vector<WindowConfig> windows;
  std::string csp;
  // Looks a page file up by its exact request path.
  const PageFile* (*find_page)(std::string_view path) = nullptr;
  std::vector<std::string> script_hashes;  // "'sha256-…'" sources
  std::vector<PageHashes> page_hashes;
  std::vector<std::string> link_schemes;  // {"pelk"}
  UpdaterConfig updater;
  std::optional<std::vector<unsigned char>> default_icon;  // PNG bytes
};

}  // namespace pelk::shell
