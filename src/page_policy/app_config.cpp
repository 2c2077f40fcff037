/*
 * Builds the shell configuration from compile-time constants and the embedded page table.
 * embedded_page_table fills a PageTable with the generated lookup function and script hashes.
 * build_app_config then copies that table into a shell::Config, together with the identity, both
 * window definitions, the base policy, the link scheme, the inactive updater and the icon bytes.
 * The icon is copied out of a linked-in array into a vector that the Config holds.
 */
#include "page_policy/app_config.hpp"

#include <cstddef>

#include "page_policy/app_identity.hpp"
#include "page_policy/csp.hpp"
#include "page_policy/page_table.hpp"

extern const unsigned char pelk_icon_png[];
extern const std::size_t pelk_icon_png_size;

namespace pelk {

namespace {

// The two windows differ in page, size and shadow only.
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
  t.find = &pages::find_embedded_page;
  for (auto h : pages::embedded_script_hashes()) t.script_hashes.emplace_back(h);
  // The three HTML pages are listed with no extra hashes. serve_page compares these keys exactly
  // with the request path after the query is cut, so each key must be written as a page asks for
  // it.
  t.page_hashes = {{"/index.html", {}}, {"/viewer.html", {}}, {"/menu.html", {}}};
  return t;
}

shell::Config build_app_config(const PageTable& table) {
  shell::Config c;
  c.product_name = pages::kProductName;
  c.identifier = pages::kIdentifier;
  c.version = pages::kVersion;
  // Both windows start hidden, undecorated, transparent and always on top. "wheel" (460 by 516)
  // has no shadow and "menu" (340 by 560) has one. Both labels match kWindowPatterns, which is
  // what gives their pages the shell-command grant.
  c.windows = {window("wheel", "index.html", 460, 516, false), window("menu", "menu.html", 340, 560, true)};
  c.csp = pages::kBasePolicy;
  c.find_page = table.find;
  c.script_hashes = table.script_hashes;
  c.page_hashes = table.page_hashes;
  c.link_schemes = {std::string(pages::kLinkScheme)};
  // The updater carries an endpoint and a key but stays switched off.
  c.updater.active = false;
  c.updater.endpoints = {std::string(pages::kUpdaterEndpoint)};
  c.updater.pubkey = pages::kUpdaterPublicKey;
  c.default_icon = std::vector<unsigned char>(pelk_icon_png, pelk_icon_png + pelk_icon_png_size);
  return c;
}

}  // namespace pelk
