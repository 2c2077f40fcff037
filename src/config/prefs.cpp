#include "config/prefs.hpp"

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "base/text.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// Reads the two accepted forms with a SAX pass, so that a repeated key is
// seen (a DOM would keep only the last one) and nothing is built for the
// values that are skipped.
class PrefsReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Prefs result;

  bool null() override { return value(Kind::Scalar); }
  bool boolean(bool) override { return value(Kind::Scalar); }
  bool number_integer(number_integer_t) override { return value(Kind::Scalar); }
  bool number_unsigned(number_unsigned_t) override { return value(Kind::Scalar); }
  bool number_float(number_float_t, const string_t&) override { return value(Kind::Scalar); }
  bool binary(binary_t&) override { return false; }
  bool string(string_t& s) override {
    if (!value(Kind::String)) return false;
    if (depth_ == 1 && slot_ == Slot::Hotkey) result.hotkey = s;
    if (depth_ == 2 && slot_ == Slot::Recents) result.recents.push_back(s);
    return true;
  }
  bool start_object(std::size_t) override {
    if (!value(Kind::Object)) return false;
    if (depth_ == 0) top_ = Top::Object;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (!value(Kind::Array)) return false;
    if (depth_ == 0) top_ = Top::Array;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ != 1) return true;
    if (k == "recents") {
      if (seen_recents_) return false;
      seen_recents_ = true;
      next_ = Slot::Recents;
    } else if (k == "hotkey") {
      if (seen_hotkey_) return false;
      seen_hotkey_ = true;
      next_ = Slot::Hotkey;
    } else {
      next_ = Slot::Skip;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { Scalar, String, Object, Array };
  enum class Top { None, Object, Array };
  enum class Slot { Skip, Recents, Hotkey };

  // Checks a value starting at the current depth against what may stand there.
  bool value(Kind kind) {
    if (depth_ == 0) return kind == Kind::Object || kind == Kind::Array;
    if (depth_ == 1) {
      if (top_ == Top::Object) {
        slot_ = next_;
      } else {
        slot_ = index_ == 0 ? Slot::Recents : Slot::Hotkey;
        if (++index_ > 2) return false;
      }
      if (slot_ == Slot::Recents) return kind == Kind::Array;
      if (slot_ == Slot::Hotkey) return kind == Kind::String;
      return true;
    }
    if (depth_ == 2 && slot_ == Slot::Recents) return kind == Kind::String;
    return true;
  }

  int depth_ = 0;
  Top top_ = Top::None;
  Slot slot_ = Slot::Skip;
  Slot next_ = Slot::Skip;
  int index_ = 0;
  bool seen_recents_ = false;
  bool seen_hotkey_ = false;
};

}  // namespace

std::string prefs_path() {
  auto home = os::known_folder(os::KnownFolder::Home);
  if (!home) return ".pelk/windows.json";
  return os::join(os::join(*home, ".pelk"), "windows.json");
}

Prefs parse_prefs(std::string_view text) {
  // JSON whitespace is only blank, tab, line feed and carriage return: a
  // byte-order mark is an error (the JSON reader would skip it).
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return Prefs{};
  if (!is_valid_utf8(text)) return Prefs{};
  PrefsReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true,
                                   false);
  } catch (...) {
    os::caught_exception("prefs");
    ok = false;
  }
  return ok ? reader.result : Prefs{};
}

Prefs read_prefs() {
  auto text = os::read_file(prefs_path(), 16 * 1024 * 1024);
  if (!text) return Prefs{};
  return parse_prefs(*text);
}

std::string render_prefs(const Prefs& p) {
  std::string out = "{\n";
  if (p.recents.empty()) {
    out += "  \"recents\": [],\n";
  } else {
    out += "  \"recents\": [\n";
    for (std::size_t i = 0; i < p.recents.size(); ++i) {
      out += "    ";
      out += json_quote(p.recents[i]);
      out += i + 1 < p.recents.size() ? ",\n" : "\n";
    }
    out += "  ],\n";
  }
  out += "  \"hotkey\": ";
  out += json_quote(p.hotkey);
  out += "\n}";
  return out;
}

void save_prefs(const Prefs& p) {
  std::string path = prefs_path();
  auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string folder = path.substr(0, slash);
    os::log_if_failed("prefs", "making " + folder, os::create_dirs(folder));
  }
  std::string text = render_prefs(p);
  // Most saves (every hot-key press) change nothing: the disk is left alone.
  auto old = os::read_file(path, text.size() + 1, true);
  if (old && *old == text) return;
  // Written beside the file and renamed over it, so a crash or a full disk
  // never leaves a half-written file that would lose both values.
  os::log_if_failed("prefs", "saving " + path, os::write_file_atomic(path, text));
}

std::vector<std::string> existing_recents(const std::vector<std::string>& recents) {
  std::vector<std::string> out;
  for (const auto& r : recents)
    if (os::exists(r)) out.push_back(r);
  return out;
}

}  // namespace pelk
