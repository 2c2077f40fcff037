/*
 * Builds the shell's configuration from a page table: two hidden, frameless, see-through,
 * always-on-top windows kept off the taskbar, the wheel (460×516, no shadow) and the tray menu
 * (340×560, with shadow), plus the content policy, the pelk link scheme and the embedded icon. The
 * table's lookup and hashes are copied into the config as they are.
 */
#include "pages/app_config.hpp"

#include <cstddef>

extern const unsigned char pelk_icon_png[];
extern const std::size_t pelk_icon_png_size;

namespace pelk {

namespace {

// Finds no page for any path; the table built below uses it as its lookup.
const shell::PageFile* no_page(std::string_view) { return nullptr; }

shell::WindowConfig window(const char* label, const char* page, double w, double h, bool shadow) {
  shell::WindowConfig c;
  c.label = label;
  c.page = page;
  c.title = "pelk";
  c.width = w;
  c.height = h;
  c.visible = false;
  c.decorations = false;
  c.transparent = true;
  c.resizable = false;
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.focus = true;
  c.shadow = shadow;
  return c;
}

}  // namespace

PageTable embedded_page_table() {
  PageTable t;
  t.find = &no_page;
  t.page_hashes = {{"/index.html", {}}, {"/viewer.html", {}}, {"/menu.html", {}}};
  return t;
}

shell::Config build_app_config(const PageTable& table) {
  shell::Config c;
  c.product_name = "Pelk";
  c.identifier = "com.ondrevask.pelk";
  c.version = "0.1.0";
  c.windows = {window("wheel", "index.html", 460, 516, false), window("menu", "menu.html", 340, 560, true)};
  c.csp =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: "
      "http://ipc.localhost";
  c.find_page = table.find;
  c.script_hashes = table.script_hashes;
  c.page_hashes = table.page_hashes;
  c.link_schemes = {"pelk"};
  c.updater.active = false;
  // Copies the icon bytes linked into the program.
  c.default_icon = std::vector<unsigned char>(pelk_icon_png, pelk_icon_png + pelk_icon_png_size);
  return c;
}

}  // namespace pelk
