/*
 * Writes a PelkFile as YAML text through libyaml's event emitter. The Emitter wraps one libyaml
 * emitter whose output is appended to a string; after its first failed step, every later step does
 * nothing. write_pelk_file_yaml sends the stream, document and top mapping events in order.
 * emit_recipes and emit_recipe call each other for children and inline chain steps, and
 * Emitter::text styles each text so it reads back unchanged. ok() is checked only after the last
 * event, and then the closing document marker is trimmed.
 */
#include "config/pelk_file_yaml.hpp"

#include <yaml.h>

#include "config/yaml_scalar.hpp"

namespace pelk {

// Quotes are needed when the text is empty, or when yaml::core_type reads it as something other
// than a string. After one leading sign is dropped, a 0b, 0x or 0o prefix followed only by digits
// of that base also needs them: "0x1F" and "-0o17" do, "0x" and "0xg" do not.
bool yaml_text_needs_quotes(std::string_view t) {
  if (t.empty()) return true;
  if (yaml::core_type(t) != yaml::CoreType::String) return true;
  std::string_view u = t;
  if (!u.empty() && (u[0] == '+' || u[0] == '-')) u.remove_prefix(1);
  auto all = [](std::string_view s, auto pred) {
    if (s.empty()) return false;
    for (char c : s)
      if (!pred(c)) return false;
    return true;
  };
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  if (u.starts_with("0b")) return all(u.substr(2), [](char c) { return c == '0' || c == '1'; });
  if (u.starts_with("0x")) return all(u.substr(2), hex);
  if (u.starts_with("0o")) return all(u.substr(2), [](char c) { return c >= '0' && c <= '7'; });
  return false;
}

namespace {

// libyaml's write handler: each chunk is appended to the std::string passed as data, and 1 is
// returned, which libyaml reads as success.
int append_output(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

// Finds CR, or the UTF-8 form of any of the other breaks named in Emitter::text.
bool has_other_break(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find("\xC2\x85") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos || s.find("\xE2\x80\xA9") != std::string_view::npos;
}

class Emitter {
 public:
  Emitter() {
    // initialized_ is kept apart from ok_ so that the destructor deletes an emitter that was set
    // up, even after a later step failed.
    initialized_ = yaml_emitter_initialize(&e_) != 0;
    ok_ = initialized_;
    if (!ok_) return;
    yaml_emitter_set_output(&e_, append_output, &out_);
    yaml_emitter_set_encoding(&e_, YAML_UTF8_ENCODING);
    yaml_emitter_set_unicode(&e_, 1);
    // A negative width turns line folding off, so long run texts stay on one line.
    yaml_emitter_set_width(&e_, -1);
    yaml_emitter_set_indent(&e_, 2);
    yaml_emitter_set_break(&e_, YAML_LN_BREAK);
  }
  ~Emitter() {
    if (initialized_) yaml_emitter_delete(&e_);
  }
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  bool ok() const { return ok_; }
  std::string& out() { return out_; }

  // Each step initialises one event and hands it to the emitter, which takes
  // it over. The first failure sticks.
  void emit(int initialised, yaml_event_t& ev) {
    // After an earlier failure, an event that was set up is still deleted, because no emitter took
    // it over.
    if (!ok_) {
      if (initialised) yaml_event_delete(&ev);
      return;
    }
    if (!initialised) {
      ok_ = false;
      return;
    }
    // Once handed to yaml_emitter_emit, the event is owned by libyaml whether or not the call
    // succeeds, so it is not deleted here.
    if (!yaml_emitter_emit(&e_, &ev)) ok_ = false;
  }

  void stream_start() {
    yaml_event_t ev;
    emit(yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING), ev);
  }
  void stream_end() {
    yaml_event_t ev;
    emit(yaml_stream_end_event_initialize(&ev), ev);
  }
  void document_start() {
    yaml_event_t ev;
    // The final 1 makes the document start implicit, so no "---" is written.
    emit(yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1), ev);
  }
  void document_end() {
    yaml_event_t ev;
    emit(yaml_document_end_event_initialize(&ev, 1), ev);
  }
  void mapping_start() {
    yaml_event_t ev;
    emit(yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE), ev);
  }
  void mapping_end() {
    yaml_event_t ev;
    emit(yaml_mapping_end_event_initialize(&ev), ev);
  }
  void sequence_start() {
    yaml_event_t ev;
    emit(yaml_sequence_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE), ev);
  }
  void sequence_end() {
    yaml_event_t ev;
    emit(yaml_sequence_end_event_initialize(&ev), ev);
  }
  // A key or a value of fixed form (true, false, a key word), written plain.
  void plain(std::string_view s) { scalar(s, YAML_ANY_SCALAR_STYLE); }
  // A text value, styled so that it reads back as the same text.
  void text(std::string_view s) {
    yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
    // Breaks other than LF (CR, NEL, U+2028, U+2029) would be written raw in
    // a block and can end it with a document marker or without a final LF:
    // such a text is double quoted, where they are escaped.
    if (has_other_break(s))
      style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    else if (s.find('\n') != std::string_view::npos)
      style = YAML_LITERAL_SCALAR_STYLE;
    else if (yaml_text_needs_quotes(s))
      style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
    scalar(s, style);
  }

 private:
  void scalar(std::string_view s, yaml_scalar_style_t style) {
    yaml_event_t ev;
    // libyaml's initializer takes a non-const pointer but copies the value. It also refuses text
    // that is not valid UTF-8, and that refusal leads to the message write_pelk_file_yaml returns.
    auto* value = reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.data()));
    // Both implicit flags are 1, so no tag is written in any style.
    emit(yaml_scalar_event_initialize(&ev, nullptr, nullptr, value, static_cast<int>(s.size()), 1, 1, style), ev);
  }

  yaml_emitter_t e_{};
  std::string out_;
  bool initialized_ = false;
  bool ok_ = false;  // no step has failed yet
};

// Declared ahead because emit_recipes and emit_recipe call each other for children.
void emit_recipe(Emitter& e, const Recipe& r);

void emit_recipes(Emitter& e, const std::vector<Recipe>& list) {
  e.sequence_start();
  for (const Recipe& r : list) emit_recipe(e, r);
  e.sequence_end();
}

void emit_recipe(Emitter& e, const Recipe& r) {
  e.mapping_start();
  e.plain("name");
  e.text(r.name);
  // Only the fields that are present are written, in a fixed key order; name is always written.
  if (r.icon) {
    e.plain("icon");
    e.text(*r.icon);
  }
  if (r.agent) {
    e.plain("agent");
    e.text(*r.agent);
  }
  if (r.run) {
    e.plain("run");
    e.text(*r.run);
  }
  if (r.children) {
    e.plain("children");
    emit_recipes(e, *r.children);
  }
  if (r.ask) {
    e.plain("ask");
    e.text(*r.ask);
  }
  if (r.worktree) {
    e.plain("worktree");
    // The outer if tests the optional worktree for presence; its value then picks the key word.
    e.plain(*r.worktree ? "true" : "false");
  }
  if (r.then) {
    e.plain("then");
    e.sequence_start();
    for (const ChainStep& s : *r.then) {
      // A named step is written as a text item, and an inline one as a nested mapping.
      if (s.is_named())
        e.text(s.named());
      else
        emit_recipe(e, s.inline_recipe());
    }
    e.sequence_end();
  }
  if (r.confirm) {
    e.plain("confirm");
    // Confirm's first alternative is a bool, written as a key word; the second is a question text.
    if (r.confirm->index() == 0)
      e.plain(std::get<0>(*r.confirm) ? "true" : "false");
    else
      e.text(std::get<1>(*r.confirm));
  }
  e.mapping_end();
}

}  // namespace

Result<std::string> write_pelk_file_yaml(const PelkFile& file) {
  Emitter e;
  e.stream_start();
  e.document_start();
  e.mapping_start();
  e.plain("wheel");
  emit_recipes(e, file.wheel);
  if (file.agents) {
    e.plain("agents");
    e.mapping_start();
    for (const auto& [name, agent_spec] : *file.agents) {
      e.text(name);
      e.mapping_start();
      e.plain("command");
      e.text(agent_spec.command);
      e.plain("mode");
      // Any mode other than Terminal is written as background.
      e.plain(agent_spec.mode == AgentMode::Terminal ? "terminal" : "background");
      e.mapping_end();
    }
    e.mapping_end();
  }
  if (file.race) {
    e.plain("race");
    e.sequence_start();
    for (const std::string& name : *file.race) e.text(name);
    e.sequence_end();
  }
  if (file.test) {
    e.plain("test");
    e.text(*file.test);
  }
  e.mapping_end();
  e.document_end();
  e.stream_end();
  // A failed step anywhere, setting up the emitter included, ends in this one message.
  if (!e.ok()) return fail("the wheel file text could not be written: a text is not valid UTF-8");

  std::string out = std::move(e.out());
  // A keep-chomped block ("|+") as the last value makes libyaml close the
  // document with "..."; the file carries no document markers.
  if (out.ends_with("\n...\n")) out.resize(out.size() - 4);
  return out;
}

}  // namespace pelk
