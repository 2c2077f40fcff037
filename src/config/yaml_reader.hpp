// A YAML document recorded whole from the libyaml parser, and a walker that
// reads it under the document limits.
//
// The text is parsed to its end before anything is read, so a syntax error
// after a complete value still refuses the text. Exactly one document is
// accepted; an empty text (or one of comments only) is one document holding
// the empty value. Mappings and sequences nest at most 128 deep, counted both
// as written and while aliases are followed; following aliases is capped so
// that an alias bomb ends in microseconds with "repetition limit exceeded",
// and the bytes of text a document makes are capped by text_budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pelk::yaml {

inline constexpr int kMaxDepth = 128;
// Nodes read through aliases, on top of the document's own: bounds the work
// and memory an alias bomb can cause where the jump count alone does not.
inline constexpr std::uint64_t kMaxAliasedNodes = 250'000;
// Larger texts are refused before parsing.
inline constexpr std::size_t kMaxTextBytes = 64u << 20;

// The bytes of text a document may make, counted twice: once for what the
// parser keeps (scalars and expanded tags) and once for what a reader takes
// (every node read, aliased ones again each time). A small multiple of the
// text's size, so a short file of aliases to one long text or of tags with a
// long prefix is refused instead of filling the memory. 1 MiB at least,
// 64 MiB at most.
std::size_t text_budget(std::size_t text_bytes);

enum class NodeKind : std::uint8_t { Scalar, Alias, Sequence, Mapping };
enum class Style : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Mark {
  std::uint32_t line = 1;  // 1-based
  std::uint32_t column = 1;
};

// One node in document order. A sequence or mapping is followed by all of its
// descendants; `link` is then the index just past them. For an alias, `link`
// is the index of the node its anchor marks.
struct Node {
  NodeKind kind = NodeKind::Scalar;
  Style style = Style::Plain;
  bool has_tag = false;
  std::uint32_t text_at = 0, text_len = 0;
  std::uint32_t tag_at = 0, tag_len = 0;
  std::uint32_t link = 0;
  Mark mark;
};

class Document {
 public:
  std::size_t root() const { return 0; }
  const Node& node(std::size_t i) const { return nodes_[i]; }
  std::string_view text(std::size_t i) const;
  // The tag as libyaml resolved it ("!terminal", "tag:yaml.org,2002:null"),
  // or none.
  std::optional<std::string_view> tag(std::size_t i) const;
  bool is_plain(std::size_t i) const { return nodes_[i].style == Style::Plain; }
  bool is_collection(std::size_t i) const {
    return nodes_[i].kind == NodeKind::Sequence || nodes_[i].kind == NodeKind::Mapping;
  }
  // The index of the node after node i and all of its descendants.
  std::size_t after(std::size_t i) const { return is_collection(i) ? nodes_[i].link : i + 1; }
  // Direct children of a collection: first at `first_child`, the next at
  // `after` of the previous one, ending at `end_of`.
  std::size_t first_child(std::size_t i) const { return i + 1; }
  std::size_t end_of(std::size_t i) const { return nodes_[i].link; }
  // The bytes of text this document may make (text_budget of its source).
  std::size_t budget() const { return budget_; }
  // Parse events as the limits count them: one per scalar or alias, two per
  // sequence or mapping.
  std::uint64_t event_count() const { return events_; }
  std::size_t size() const { return nodes_.size(); }

 private:
  friend Result<Document> parse_document(std::string_view text);
  std::vector<Node> nodes_;
  std::string pool_;
  std::uint64_t events_ = 0;
  std::size_t budget_ = 0;
};

// Parses the whole text. Refusals: libyaml's own message with its position,
// "found undefined alias", "recursion limit exceeded", the text budget and
// "deserializing from YAML containing more than one document is not supported".
Result<Document> parse_document(std::string_view text);

// "{message} at line {line} column {column}".
Error error_at(const Mark& mark, std::string_view message);

// Reads a document: follows aliases and tracks the nesting, refusing past the
// limits. Every node read goes through `resolve` exactly once.
class Walker {
 public:
  explicit Walker(const Document& doc);

  const Document& doc() const { return doc_; }

  // The node that index i stands for: the node itself, or an alias's target.
  Result<std::size_t> resolve(std::size_t i);

  // Enters the sequence or mapping at i; pair each success with `leave`.
  Status enter(std::size_t i);
  void leave() { --depth_; }

 private:
  const Document& doc_;
  int depth_ = 0;
  std::uint64_t jumps_ = 0;
  std::uint64_t jump_limit_ = 0;
  std::uint64_t visits_ = 0;
  std::uint64_t visit_limit_ = 0;
  std::size_t bytes_ = 0;  // text of the nodes read so far
};

// Enters a collection for the scope of a block.
class Nesting {
 public:
  Nesting(Walker& w, std::size_t i) : w_(w), status_(w.enter(i)) {}
  ~Nesting() {
    if (status_.ok()) w_.leave();
  }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  const Status& status() const { return status_; }

 private:
  Walker& w_;
  Status status_;
};

}  // namespace pelk::yaml
