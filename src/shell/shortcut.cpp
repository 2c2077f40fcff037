/*
 * Parses hot-key texts such as "Ctrl+Alt+Space" into a Shortcut, which holds a modifier mask and
 * one canonical key name. It also writes a Shortcut back as text and maps canonical key names to X
 * keysym names. parse_shortcut splits the text on "+" and matches each leading token against the
 * modifier table without regard to case. The last token goes to canonical_key, which accepts
 * single letters and digits, the "KeyZ" and "Digit5" forms, F1 to F24 and the aliases in the
 * named-key table. The same table gives x_keysym_name the keysym of each named key, so a row added
 * there can be both parsed and mapped.
 */
#include "shell/shortcut.hpp"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace pelk::shell {

namespace {

// Lowers only ASCII letters and does not depend on the locale, so the lowercase aliases and
// modifier names always match the same way.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct NamedKey {
  const char* name;    // canonical name
  const char* keysym;  // X keysym name
  // Up to three lowercase spellings; unused slots are nullptr and the lookup skips them.
  std::array<const char*, 3> aliases;
};

// Named keys; aliases are matched without regard to ASCII case.
constexpr NamedKey kNamed[] = {
    {"Space", "space", {"space", nullptr, nullptr}},
    {"Enter", "Return", {"enter", "return", nullptr}},
    {"Tab", "Tab", {"tab", nullptr, nullptr}},
    {"Escape", "Escape", {"escape", "esc", nullptr}},
    {"Backspace", "BackSpace", {"backspace", nullptr, nullptr}},
    {"Delete", "Delete", {"delete", "del", nullptr}},
    {"Insert", "Insert", {"insert", "ins", nullptr}},
    {"Home", "Home", {"home", nullptr, nullptr}},
    {"End", "End", {"end", nullptr, nullptr}},
    {"PageUp", "Prior", {"pageup", nullptr, nullptr}},
    {"PageDown", "Next", {"pagedown", nullptr, nullptr}},
    {"Up", "Up", {"up", "arrowup", nullptr}},
    {"Down", "Down", {"down", "arrowdown", nullptr}},
    {"Left", "Left", {"left", "arrowleft", nullptr}},
    {"Right", "Right", {"right", "arrowright", nullptr}},
    {"Minus", "minus", {"minus", "-", nullptr}},
    {"Equal", "equal", {"equal", "=", nullptr}},
    {"Plus", "plus", {"plus", "+", nullptr}},
    {"Comma", "comma", {"comma", ",", nullptr}},
    {"Period", "period", {"period", ".", nullptr}},
    {"Slash", "slash", {"slash", "/", nullptr}},
    {"Backslash", "backslash", {"backslash", "\\", nullptr}},
    {"Semicolon", "semicolon", {"semicolon", ";", nullptr}},
    {"Quote", "apostrophe", {"quote", "'", nullptr}},
    {"Backquote", "grave", {"backquote", "`", nullptr}},
    {"BracketLeft", "bracketleft", {"bracketleft", "[", nullptr}},
    {"BracketRight", "bracketright", {"bracketright", "]", nullptr}},
};

struct Mod {
  const char* name;
  unsigned mask;
};
// Several spellings share a mask, and masks are OR-ed, so "Ctrl+Control+A" gives the same Shortcut
// as "Ctrl+A".
constexpr Mod kMods[] = {
    {"ctrl", ModCtrl},   {"control", ModCtrl}, {"cmdorctrl", ModCtrl}, {"commandorcontrol", ModCtrl},
    {"shift", ModShift}, {"alt", ModAlt},      {"option", ModAlt},     {"super", ModSuper},
    {"meta", ModSuper},  {"cmd", ModSuper},    {"command", ModSuper},
};

// The canonical name of a key token, or empty.
std::string canonical_key(std::string_view token) {
  std::string l = lower(token);
  // "z" becomes "Z" and "5" stays "5"; any other single character, such as "-", falls through to
  // the alias table.
  if (token.size() == 1) {
    char c = token[0];
    if (std::isalpha(static_cast<unsigned char>(c))) return std::string(1, static_cast<char>(std::toupper(c)));
    if (std::isdigit(static_cast<unsigned char>(c))) return std::string(1, c);
  }
  if (l.size() == 4 && l.rfind("key", 0) == 0 && std::isalpha(static_cast<unsigned char>(l[3])))
    return std::string(1, static_cast<char>(std::toupper(l[3])));  // "KeyZ"
  if (l.size() == 6 && l.rfind("digit", 0) == 0 && std::isdigit(static_cast<unsigned char>(l[5])))
    return std::string(1, l[5]);  // "Digit5"
  // A lone "f" was already taken as the letter F above. Here "f5" gives F5 and "f24" gives F24,
  // while "f25", "f0", "f05" and "fx" give empty.
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < l.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(l[i]))) return {};
      n = n * 10 + (l[i] - '0');
    }
    if (n >= 1 && n <= 24 && l[1] != '0') return fmt::format("F{}", n);
    return {};
  }
  for (const auto& k : kNamed)
    for (const char* a : k.aliases)
      if (a && l == a) return k.name;
  return {};
}

}  // namespace

std::string shortcut_text(const Shortcut& s) {
  std::string out;
  // Modifiers are always written in the order Ctrl, Alt, Shift, Super, so "Shift+Ctrl+A" is
  // written back as "Ctrl+Shift+A".
  for (auto [mask, name] : {std::pair{ModCtrl, "Ctrl+"}, std::pair{ModAlt, "Alt+"}, std::pair{ModShift, "Shift+"},
                            std::pair{ModSuper, "Super+"}})
    if (s.mods & mask) out += name;
  return out + s.key;
}

Result<Shortcut> parse_shortcut(std::string_view text) {
  if (text.empty()) return fail("the hotkey is empty");
  // "Ctrl++" names the "+" key; otherwise "+" only separates.
  std::string_view key_token;
  std::string_view mods = text;
  // For "Ctrl++" the key is "+" and the modifiers are "Ctrl". For "++" the modifier part is empty,
  // so a bare "+" key is accepted.
  bool plus_key = text.size() >= 2 && text.substr(text.size() - 2) == "++";
  if (plus_key) {
    key_token = "+";
    mods = text.substr(0, text.size() - 2);
  }
  std::vector<std::string_view> parts;
  // Skipped only for a bare "++"; otherwise splitting always yields at least one part, so
  // parts.back() below has something to take.
  if (!mods.empty() || !plus_key) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= mods.size(); ++i)
      if (i == mods.size() || mods[i] == '+') {
        parts.push_back(mods.substr(start, i - start));
        start = i + 1;
      }
  }
  if (!plus_key) {
    key_token = parts.back();
    parts.pop_back();
  }
  Shortcut s;
  for (std::string_view t : parts) {
    // Catches "Ctrl++A" (split into "Ctrl", "" and "A") and a leading "+"; a trailing "+", as in
    // "Ctrl+", leaves the key empty instead.
    if (t.empty()) return fail("the hotkey has an empty part");
    std::string l = lower(t);
    bool found = false;
    for (const auto& m : kMods)
      if (l == m.name) {
        s.mods |= m.mask;
        found = true;
      }
    if (!found) return fail(fmt::format("unknown modifier `{}`", t));
  }
  if (key_token.empty()) return fail("the hotkey has no key");
  s.key = canonical_key(key_token);
  // Checks whether the last token was a modifier, so that "Ctrl+Shift" reports a missing key
  // rather than an unknown one.
  if (s.key.empty()) {
    std::string l = lower(key_token);
    for (const auto& m : kMods)
      if (l == m.name) return fail("the hotkey has no key, only modifiers");
    return fail(fmt::format("unknown key `{}`", key_token));
  }
  return s;
}

// Expects canonical names: a lowercase "z" or an unknown name gives empty.
std::string x_keysym_name(std::string_view key) {
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
    if (c >= '0' && c <= '9') return std::string(1, c);
    return {};
  }
  // X names the function keys as they are written here, so "F5" passes through unchanged.
  if (key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1]))) return std::string(key);
  for (const auto& k : kNamed)
    if (key == k.name) return k.keysym;
  return {};
}

}  // namespace pelk::shell
