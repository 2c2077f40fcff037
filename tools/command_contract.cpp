// Writes the command table (src/page_policy/command_table.hpp) as the pages' module
// web/src/bridge/commands.js, or checks that the committed module still says
// what the table says:
//   pelk_command_contract --write web/src/bridge/commands.js
//   pelk_command_contract --check web/src/bridge/commands.js
// The pages import their command names from that module, so a command renamed
// or removed here fails the test, and then the page build; the page tests'
// fake refuses calls that do not follow the contract.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "page_policy/command_table.hpp"

using namespace pelk::pages;

namespace {

std::string upper(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '.' ? '_' : (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  return out;
}

std::string page_list(unsigned pages) {
  std::string out = "[";
  const std::pair<unsigned, const char*> names[] = {{kWheelPage, "wheel"}, {kMenuPage, "menu"}, {kViewerPage, "viewer"}};
  for (auto [bit, name] : names) {
    if (!(pages & bit)) continue;
    if (out.size() > 1) out += ", ";
    out += "'" + std::string(name) + "'";
  }
  return out + "]";
}

std::string_view answers_name(Answers a) {
  switch (a) {
    case Answers::Now: return "now";
    case Answers::Worker: return "worker";
    case Answers::ByVerb: return "by verb";
    case Answers::AfterProject: return "after project";
  }
  return "";
}

std::string module_text() {
  std::ostringstream js;
  js << "// The commands the pages send, as the core declares them (src/page_policy/command_table.hpp).\n"
        "// Written by tools/command_contract.cpp: do not edit. After a change of the table,\n"
        "//   build/pelk_command_contract --write web/src/bridge/commands.js\n"
        "// rewrites it; the test page_contract fails while it differs.\n"
        "\n"
        "// The names, for sendCommand: a page that imports a name the core no longer\n"
        "// has does not build.\n";
  for (const PageCommand& c : kPageCommands) js << "export const " << upper(c.name) << " = '" << c.name << "';\n";
  for (const PageShellCommand& c : kPageShellCommands) {
    std::string name = std::string(c.module) + "." + std::string(c.command);
    js << "export const " << upper(name) << " = '" << name << "';\n";
  }
  js << "\n"
        "// Each command's arguments, in the order the core reads them, with their types\n"
        "// (`?`: null or absent is none); the pages that send it; what it answers; when\n"
        "// the answer comes (now, from the worker, by the action's verb, or once the\n"
        "// project being made current is). The window shell's own commands carry\n"
        "// `shell: true` and no declared arguments. For the page tests: the pages'\n"
        "// bundles leave it out.\n"
        "export const commandContract = {\n";
  for (const PageCommand& c : kPageCommands) {
    js << "  " << c.name << ": { args: [";
    for (std::size_t i = 0; i < c.args.size(); ++i)
      js << (i ? ", " : "") << "['" << c.args[i].name << "', '" << arg_type_name(c.args[i].type) << "']";
    js << "], pages: " << page_list(c.pages) << ", answer: '" << c.answer << "', answers: '" << answers_name(c.answers)
       << "' },\n";
  }
  for (const PageShellCommand& c : kPageShellCommands)
    js << "  '" << c.module << "." << c.command << "': { shell: true, pages: " << page_list(c.pages) << " },\n";
  js << "};\n";
  return js.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "--write" && mode != "--check") {
    std::fprintf(stderr, "usage: %s --write|--check web/src/bridge/commands.js\n", argv[0]);
    return 2;
  }
  const std::string want = module_text();
  if (mode == "--write") {
    std::ofstream out(argv[2], std::ios::binary);
    out << want;
    return out.good() ? 0 : 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (have == want) return 0;
  std::fprintf(stderr, "%s does not match the command table; rewrite it with\n  %s --write %s\n", argv[2], argv[0],
               argv[2]);
  return 1;
}
