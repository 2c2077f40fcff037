/*
 * Records a YAML text as a flat Document, then reads it under limits through Walker.
 * parse_document pulls libyaml events one at a time through Parser and appends a Node for each
 * scalar, alias, sequence and mapping of the first document. Scalar text and tags are copied into
 * one pool, and each node addresses its part by offset and length. Collections are patched with
 * their end index when they close, and aliases are resolved to their anchor's index during the
 * parse. Walker holds a reference to the Document, which must outlive it, and counts visits, alias
 * jumps, bytes and depth as a reader moves through it.
 */
#include "config/yaml_reader.hpp"

#include <yaml.h>

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace pelk::yaml {

// Sequences, mappings and aliases keep text_len 0, so for them this returns an empty view.
std::string_view Document::text(std::size_t i) const {
  const Node& n = nodes_[i];
  return std::string_view(pool_).substr(n.text_at, n.text_len);
}

// has_tag separates "no tag" from a tag whose text is empty.
std::optional<std::string_view> Document::tag(std::size_t i) const {
  const Node& n = nodes_[i];
  if (!n.has_tag) return std::nullopt;
  return std::string_view(pool_).substr(n.tag_at, n.tag_len);
}

// The text size times 8, clamped to the range 1 MiB to 64 MiB. For example, 10 KB gives 80 KB,
// which is raised to 1 MiB; 4 MiB gives 32 MiB; 10 MiB gives 80 MiB, which is lowered to 64 MiB.
std::size_t text_budget(std::size_t text_bytes) {
  constexpr std::size_t kFloor = 1u << 20, kCeiling = 64u << 20, kFactor = 8;
  return std::min(std::max(text_bytes * kFactor, kFloor), kCeiling);
}

Error error_at(const Mark& mark, std::string_view message) {
  return invalid(fmt::format("{} at line {} column {}", message, mark.line, mark.column));
}

namespace {

Error over_budget(const Mark& mark, std::size_t budget) {
  return error_at(mark, fmt::format("the text this document makes exceeds {} bytes", budget));
}

constexpr std::string_view kMoreThanOneDocument =
    "deserializing from YAML containing more than one document is not supported";

// libyaml counts lines and columns from 0, while Mark counts from 1.
Mark mark_of(const yaml_mark_t& m) {
  return Mark{static_cast<std::uint32_t>(m.line + 1), static_cast<std::uint32_t>(m.column + 1)};
}

// libyaml's own message: the problem with its position, then what it was
// reading at the time.
std::string parser_message(const yaml_parser_t& p) {
  // Reader errors (bad encoding) carry only a byte offset and no line mark, so they return early
  // without a context part.
  std::string msg = p.problem ? p.problem : "the YAML text cannot be read";
  if (p.error == YAML_READER_ERROR) {
    msg += fmt::format(" at byte {}", p.problem_offset);
    return msg;
  }
  msg += fmt::format(" at line {} column {}", p.problem_mark.line + 1, p.problem_mark.column + 1);
  if (p.context) {
    msg += fmt::format(", {} at line {} column {}", p.context, p.context_mark.line + 1, p.context_mark.column + 1);
  }
  return msg;
}

// Owns one libyaml parser. It deletes the parser only if initialisation succeeded, and it cannot
// be copied because a copy would delete the same parser twice. libyaml reads the input string in
// place, so the text must outlive the Parser.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    ok_ = yaml_parser_initialize(&p_) != 0;
    if (!ok_) return;
    yaml_parser_set_input_string(&p_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_parser_set_encoding(&p_, YAML_UTF8_ENCODING);
  }
  ~Parser() {
    if (ok_) yaml_parser_delete(&p_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool ok() const { return ok_; }
  bool next(yaml_event_t& ev) { return yaml_parser_parse(&p_, &ev) != 0; }
  std::string message() const { return parser_message(p_); }

 private:
  yaml_parser_t p_{};
  bool ok_ = false;
};

// Frees each event on every path out of the loop body, including the early returns inside the
// switch.
struct EventGuard {
  yaml_event_t& ev;
  ~EventGuard() { yaml_event_delete(&ev); }
};

}  // namespace

Result<Document> parse_document(std::string_view text) {
  if (text.size() > kMaxTextBytes) return invalid("the YAML text is too large");
  Parser parser(text);
  if (!parser.ok()) return invalid("the YAML reader could not start");

  Document doc;
  doc.budget_ = text_budget(text.size());
  doc.pool_.reserve(text.size());  // most documents keep less text than they are
  bool over = false;               // the pool would pass the budget
  int documents = 0;
  bool recording = false;
  std::vector<std::size_t> open;  // indices of the open collections
  std::unordered_map<std::string, std::uint32_t> anchors;

  // The test is written as a subtraction because the pool never grows past the budget, so it
  // cannot wrap. On overflow it only sets `over`, and the loop refuses after the current event.
  // For example, with 1,048,576 bytes of budget and 1,048,000 used, a 600-byte scalar is refused.
  auto put_text = [&](const unsigned char* s, std::size_t n, std::uint32_t& at, std::uint32_t& len) {
    if (n > doc.budget_ - doc.pool_.size()) {
      over = true;
      return;
    }
    at = static_cast<std::uint32_t>(doc.pool_.size());
    len = static_cast<std::uint32_t>(n);
    doc.pool_.append(reinterpret_cast<const char*>(s), n);
  };
  auto put_tag = [&](Node& n, const yaml_char_t* tag) {
    if (!tag) return;
    n.has_tag = true;
    put_text(tag, std::char_traits<char>::length(reinterpret_cast<const char*>(tag)), n.tag_at, n.tag_len);
  };
  // Called before the node is pushed, so nodes_.size() is the index that node is about to take. A
  // repeated anchor name overwrites the earlier one, and later aliases point to the newest node.
  auto put_anchor = [&](const yaml_char_t* anchor) {
    if (anchor) anchors[reinterpret_cast<const char*>(anchor)] = static_cast<std::uint32_t>(doc.nodes_.size());
  };

  for (;;) {
    yaml_event_t ev;
    // A failed parse leaves no event to free, so this return comes before the guard.
    if (!parser.next(ev)) return invalid(parser.message());
    EventGuard guard{ev};
    const Mark mark = mark_of(ev.start_mark);

    switch (ev.type) {
      case YAML_STREAM_END_EVENT:
        // More documents are refused only at stream end, so later documents are still checked for
        // syntax first.
        if (documents > 1) return invalid(std::string(kMoreThanOneDocument));
        if (documents == 0) {
          // No document at all: one document holding the empty value.
          doc.nodes_.push_back(Node{});
          doc.events_ = 1;
        }
        return doc;
      case YAML_DOCUMENT_START_EVENT:
        ++documents;
        // Only the first document is recorded; the rest are parsed but add no nodes.
        recording = documents == 1;
        // Anchors belong to one document and cannot be used from the next.
        anchors.clear();
        break;
      case YAML_SCALAR_EVENT:
        if (recording) {
          Node n;
          n.kind = NodeKind::Scalar;
          switch (ev.data.scalar.style) {
            case YAML_SINGLE_QUOTED_SCALAR_STYLE:
              n.style = Style::SingleQuoted;
              break;
            case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
              n.style = Style::DoubleQuoted;
              break;
            case YAML_LITERAL_SCALAR_STYLE:
              n.style = Style::Literal;
              break;
            case YAML_FOLDED_SCALAR_STYLE:
              n.style = Style::Folded;
              break;
            default:
              n.style = Style::Plain;
              break;
          }
          n.mark = mark;
          put_text(ev.data.scalar.value, ev.data.scalar.length, n.text_at, n.text_len);
          put_tag(n, ev.data.scalar.tag);
          put_anchor(ev.data.scalar.anchor);
          doc.nodes_.push_back(n);
          doc.events_ += 1;
        }
        break;
      case YAML_ALIAS_EVENT:
        if (recording) {
          // An alias stores no text, only the index of its anchored node. Anchors are recorded
          // only on scalars and collections, so that index never points to another alias.
          auto found = anchors.find(reinterpret_cast<const char*>(ev.data.alias.anchor));
          if (found == anchors.end()) return error_at(mark, "found undefined alias");
          Node n;
          n.kind = NodeKind::Alias;
          n.mark = mark;
          n.link = found->second;
          doc.nodes_.push_back(n);
          doc.events_ += 1;
        }
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (recording) {
          // `open` holds exactly the collections not yet closed, so with 128 already open the next
          // one is refused.
          if (open.size() >= static_cast<std::size_t>(kMaxDepth)) return error_at(mark, "recursion limit exceeded");
          Node n;
          bool seq = ev.type == YAML_SEQUENCE_START_EVENT;
          n.kind = seq ? NodeKind::Sequence : NodeKind::Mapping;
          n.mark = mark;
          put_tag(n, seq ? ev.data.sequence_start.tag : ev.data.mapping_start.tag);
          // Registered at the start, so an alias inside the node to its own
          // anchor resolves (and is then stopped by the depth limit).
          put_anchor(seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor);
          open.push_back(doc.nodes_.size());
          doc.nodes_.push_back(n);
          // Each collection counts two events, its start and its end, in event_count.
          doc.events_ += 2;
        }
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        if (recording) {
          // Sets link to the index just past the last descendant; for example, a mapping at 0 with
          // a key at 1 and a value at 2 gets link 3.
          doc.nodes_[open.back()].link = static_cast<std::uint32_t>(doc.nodes_.size());
          open.pop_back();
        }
        break;
      default:
        break;
    }
    if (over) return over_budget(mark, doc.budget_);
  }
}

Walker::Walker(const Document& doc) : doc_(doc) {
  // For example, 12 events and 10 nodes allow 1,200 alias jumps and 250,010 visits.
  jump_limit_ = doc.event_count() * 100;
  visit_limit_ = doc.size() + kMaxAliasedNodes;
}

// Each call counts one visit, counts one jump if the node is an alias, and charges the target's
// text and tag bytes. Because targets are never aliases, a single hop is enough.
Result<std::size_t> Walker::resolve(std::size_t i) {
  if (++visits_ > visit_limit_) return invalid("repetition limit exceeded");
  const Node& n = doc_.node(i);
  std::size_t target = i;
  if (n.kind == NodeKind::Alias) {
    if (++jumps_ > jump_limit_) return invalid("repetition limit exceeded");
    target = n.link;
  }
  // Whatever a reader does with the node, it takes no more than its text.
  const Node& t = doc_.node(target);
  std::size_t bytes = std::size_t{t.text_len} + t.tag_len;
  // Reuses the subtraction form because bytes_ never exceeds the budget. The error is reported at
  // the node being read, which is the alias itself when one was followed.
  if (bytes > doc_.budget() - bytes_) return over_budget(n.mark, doc_.budget());
  bytes_ += bytes;
  return target;
}

Status Walker::enter(std::size_t i) {
  // This depth is counted separately from the parse-time check, so an alias that reaches a
  // collection nests again here. Each success must be paired with leave, which Nesting does.
  if (depth_ >= kMaxDepth) return error_at(doc_.node(i).mark, "recursion limit exceeded");
  ++depth_;
  return {};
}

}  // namespace pelk::yaml
