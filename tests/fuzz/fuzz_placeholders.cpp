// Placeholder expansion of a run text with hostile values (a clipboard or a
// window title may hold "{ask}"): each value is asked at most once and
// inserted as it is, never expanded again. Checked against the same text
// expanded with plain markers that are swapped for the values afterwards.
// Quoted for bash, the clipboard value is run through a real bash in every
// quoting context (bare, "...", '...', $'...', $(...), case inside $(...),
// here-documents, also inside ( ) and after "<<" that is a shift) and must
// come out as it went in (a literal here-document cannot hold its own
// delimiter line, so a value with that word is left out of that check); in
// the contexts bash would read it as code whatever the quoting (backquotes,
// ${ }, arithmetic, [[ ]], subscripts) the expansion must be refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "jobs/placeholders.hpp"
#include "os/os.hpp"

namespace {

using pelk::Placeholder;

constexpr int kPlaceholders = 8;

// One script printing the value once per context, each copy ended by "|".
constexpr std::string_view kContexts =
    "printf '%s|' {clipboard} \"{clipboard}\" '{clipboard}' $'{clipboard}' "
    "\"$(printf %s {clipboard}; printf .)\" \"$(printf %s \"{clipboard}\"; printf .)\" "
    "\"$(case a in a) printf %s {clipboard};; esac; printf .)\" $[1<<1] ${x:- #} {clipboard}\n"
    "[[ a =~ (#) ]] || (cat <<PELK_END\n{clipboard}|\nPELK_END\n)\n"
    "cat <<-PELK_END\n\t{clipboard}|\n\tPELK_END\n"
    "cat <<'PELK_END'\n{clipboard}|\nPELK_END\n";

// Where the value would be read as code: each must be refused.
constexpr std::string_view kRefused[] = {
    "x=`echo \"{clipboard}\"`", "\"${X:-\"{clipboard}\"}\"", "$(( {clipboard} + 1 ))",  "(( n = {clipboard} ))",
    "${a[{clipboard}]}",        "${v:{clipboard}}",          "[[ {clipboard} -eq 1 ]]", "a[{clipboard}]=1",
};

std::string marker(int i) { return std::string("\x01") + static_cast<char>('0' + i) + "\x02"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The run text, then up to eight values, separated by NUL bytes.
  std::string_view text = input.substr(0, input.find('\0'));
  std::string values[kPlaceholders];
  std::size_t at = text.size();
  for (int i = 0; i < kPlaceholders; ++i) {
    if (at < input.size()) {
      std::size_t end = input.find('\0', at + 1);
      values[i] = std::string(input.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
      at = end == std::string_view::npos ? input.size() : end;
    } else {
      values[i] = "{ask}{project}";
    }
  }
  if (text.find('\x01') != std::string_view::npos) return -1;

  int asked[kPlaceholders] = {};
  auto expanded = pelk::expand_template(text, pelk::QuoteStyle::None, [&](Placeholder p) {
    ++asked[static_cast<int>(p)];
    return values[static_cast<int>(p)];
  });
  if (!expanded) std::abort();  // only bash refuses
  for (int n : asked)
    if (n > 1) std::abort();

  auto marked = pelk::expand_template(text, pelk::QuoteStyle::None,
                                      [&](Placeholder p) { return marker(static_cast<int>(p)); });
  if (!marked) std::abort();
  std::string rebuilt;
  for (std::size_t i = 0; i < marked->size(); ++i) {
    if ((*marked)[i] == '\x01' && i + 2 < marked->size() && (*marked)[i + 2] == '\x02') {
      rebuilt += values[(*marked)[i + 1] - '0'];
      i += 2;
    } else {
      rebuilt += (*marked)[i];
    }
  }
  if (rebuilt != *expanded) std::abort();

  // Quoted for the shells: never a crash, each value asked once.
  for (auto style : {pelk::QuoteStyle::Bash, pelk::QuoteStyle::PowerShell})
    (void)pelk::expand_template(text, style, [&](Placeholder p) { return values[static_cast<int>(p)]; });

  // Through bash, once per distinct clipboard value that holds a character
  // bash treats specially (a bash run costs far more than the rest).
  const std::string& clip = values[static_cast<int>(Placeholder::Clipboard)];
  for (std::string_view refused : kRefused)
    if (pelk::expand_template(refused, pelk::QuoteStyle::Bash,
                              [&](Placeholder p) { return values[static_cast<int>(p)]; }))
      std::abort();
  if (clip.find_first_of("'\"\\$`!(){}#\n") == std::string::npos) return 0;
  static std::unordered_set<std::string> tried;
  if (tried.size() > 100000) tried.clear();
  if (!tried.insert(clip).second) return 0;
  auto script = pelk::expand_template(kContexts, pelk::QuoteStyle::Bash,
                                      [&](Placeholder p) { return values[static_cast<int>(p)]; });
  if (!script) std::abort();
  pelk::os::SpawnOptions opts;
  opts.program = "/bin/bash";
  opts.args = {"--norc", "-c", *script};
  auto out = pelk::os::run_capture(opts);
  if (!out) return 0;
  std::string want = clip + "|" + clip + "|" + clip + "|" + clip + "|" + clip + ".|" + clip + ".|" + clip + ".|2|#|" +
                     clip + "|" + clip + "|\n" + clip + "|\n";
  if (clip.find("PELK_END") == std::string::npos) {
    want += clip + "|\n";
    if (out->out != want) std::abort();
  } else if (out->out.compare(0, want.size(), want) != 0) {
    std::abort();
  }
  return 0;
}
