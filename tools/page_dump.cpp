// Writes every embedded page as the program serves it, for the browser tests:
//
//   pelk_page_dump <folder> [--nonce <text>]
//
// Each file goes to <folder><path>; <folder>/served.json maps each path to the
// Content-Type and the Content-Security-Policy it is served with. The nonce
// (default "test") stands in for the fresh one the shell makes per request.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "page_policy/app_config.hpp"
#include "page_policy/page_table.hpp"
#include "page_policy/serve_page.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string nonce = "test";
  if (argc == 4 && std::string(argv[2]) == "--nonce") {
    nonce = argv[3];
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: pelk_page_dump <folder> [--nonce <text>]\n");
    return 2;
  }
  fs::path root = argv[1];
  auto config = pelk::build_app_config(pelk::embedded_page_table());
  nlohmann::ordered_json index = nlohmann::ordered_json::object();
  for (const auto& file : pelk::pages::embedded_page_files()) {
    auto served = pelk::pages::serve_page(config, file.path, nonce);
    if (!served) {
      std::fprintf(stderr, "pelk_page_dump: %s\n", served.error().c_str());
      return 1;
    }
    fs::path out = root / fs::path(std::string(file.path.substr(1)));
    fs::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary | std::ios::trunc) << served->body;
    index[std::string(file.path)] = {{"type", served->mime}, {"csp", served->csp}};
  }
  std::ofstream(root / "served.json", std::ios::trunc) << index.dump(2) << "\n";
  return 0;
}
