// The wheel-file writer with any texts: the file has no document markers and
// ends with a line feed, and reads back as the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "config/pelk_file_yaml.hpp"
#include "config/recipe_yaml.hpp"

namespace {

using pelk::Recipe;

// Texts taken one after another from the input, split at NUL bytes.
struct Texts {
  std::string_view rest;
  bool more() const { return !rest.empty(); }
  std::string next() {
    std::size_t end = rest.find('\0');
    std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return pelk::to_valid_utf8(piece);
  }
  // A text's first byte picks a shape; 0 when there is none.
  unsigned pick() { return rest.empty() ? 0 : static_cast<unsigned char>(rest.front()); }
};

Recipe recipe(Texts& t, int depth) {
  unsigned shape = t.pick();
  Recipe r;
  r.name = t.next();
  if (shape & 1) r.icon = t.next();
  if (shape & 2) r.agent = t.next();
  if (shape & 4) r.run = t.next();
  if (shape & 8) r.ask = t.next();
  if (shape & 16) r.worktree = (shape & 32) != 0;
  if (shape & 64) r.confirm = pelk::Confirm{t.next()};
  if ((shape & 128) && depth < 3) {
    r.children = std::vector<Recipe>{recipe(t, depth + 1)};
    r.then = std::vector<pelk::ChainStep>{pelk::ChainStep{t.next()},
                                          pelk::ChainStep{pelk::Box<Recipe>(recipe(t, depth + 1))}};
  }
  return r;
}

bool has_document_marker(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string_view line = std::string_view(text).substr(at, end == std::string::npos ? end : end - at);
    if (line.starts_with("---") || line.starts_with("...")) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Texts t{std::string_view(reinterpret_cast<const char*>(data), size)};
  pelk::PelkFile file;
  while (t.more() && file.wheel.size() < 8) file.wheel.push_back(recipe(t, 0));
  if (t.more()) {
    std::string name = t.next();
    file.agents = pelk::AgentTable{{name, pelk::AgentSpec{t.next(), pelk::AgentMode::Terminal}}};
  }
  if (t.more()) file.race = std::vector<std::string>{t.next(), t.next()};
  if (t.more()) file.test = t.next();

  auto text = pelk::write_pelk_file_yaml(file);
  if (!text) std::abort();  // every text is valid UTF-8 here
  if (text->empty() || text->back() != '\n' || has_document_marker(*text)) std::abort();
  auto back = pelk::yaml_read_pelk_file(*text);
  if (!back || !(*back == file)) std::abort();
  return 0;
}
