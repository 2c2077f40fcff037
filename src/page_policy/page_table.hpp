// The embedded page table: the files of the page build, each stored as a
// Brotli stream under the exact path by which a page asks for it, and the
// SHA-256 sources of the page scripts for the pages' security policy. The data
// is generated at build time (tools/embed_pages.cpp); this header is its
// interface.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "page_policy/shell_config.hpp"

namespace pelk::pages {

// Every embedded file, sorted by path (generated).
std::span<const shell::PageFile> embedded_page_files();

// One "'sha256-…'" source per script file, in the order of the files (generated).
std::span<const std::string_view> embedded_script_hashes();

// The file stored under exactly this path in a table sorted by path, or null.
// No other form of the path is looked up: no query, no "/" for "/index.html".
const shell::PageFile* find_page_in(std::span<const shell::PageFile> files, std::string_view path);

// The same over the embedded table; fits PageTable::find.
const shell::PageFile* find_embedded_page(std::string_view path);

// Decompresses one stored file. A stream that is not valid Brotli, or whose
// decoded length differs from the recorded one, is an error, never a crash.
Result<std::string> decode_page(const shell::PageFile& file);

}  // namespace pelk::pages
