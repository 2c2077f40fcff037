// The headless twin of the shell probe's `call` step: an app on the headless
// shell, set up as the program is, answers commands from the `wheel` window.
// Prints one line per command in the probe's form:
//   answer wheel NAME {"ok":true,"value":…} | {"ok":false,"error":"…"}
//   headless_call NAME ARGS-JSON [NAME ARGS-JSON ...]
//
// It also writes the page tests' fixtures, the core's real answers to the
// pages' state commands for a home with one node project made current and one
// finished job; the home folder written as /home/u, the job's id and times
// fixed:
//   headless_call --fixtures FILE           writes FILE
//   headless_call --fixtures FILE --check   fails when FILE differs
// The home is a fresh folder with PATH /usr/bin:/bin, so the answers do not
// depend on the machine's user.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/setup.hpp"
#include "commands/invoke.hpp"
#include "shell/headless/headless.hpp"
#include "shell/page_bridge.hpp"

using namespace pelk;
namespace fs = std::filesystem;

namespace {

int call_each(int argc, char** argv) {
  auto app = shell::headless::make_app();
  if (Status s = setup_app(*app); !s) {
    std::fprintf(stderr, "setup failed: %s\n", s.error().c_str());
    return 1;
  }
  shell::headless::set_command_handler(*app, invoke_handler);
  for (int i = 1; i + 1 < argc; i += 2) {
    auto r = shell::headless::invoke(*app, shell::CommandCall{argv[i], "wheel", false, argv[i + 1]});
    std::string envelope = r ? shell::ok_envelope(*r) : shell::error_envelope(r.error());
    std::printf("answer wheel %s %s\n", argv[i], envelope.c_str());
  }
  return 0;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The fixture file's text: one member per call, named for the call, whose
// value is the command's answer.
std::string fixture_text() {
  fs::path home = fs::temp_directory_path() / ("pelk-fixtures-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "src" / "shop");
  std::ofstream(home / "src" / "shop" / "package.json") << "{}\n";
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
    ::unsetenv(v);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("PATH", "/usr/bin:/bin", 1);

  auto app = shell::headless::make_app();
  if (Status s = setup_app(*app); !s) {
    std::fprintf(stderr, "setup failed: %s\n", s.error().c_str());
    std::exit(1);
  }
  shell::headless::set_command_handler(*app, invoke_handler);
  const std::string project = (home / "src" / "shop").string();
  struct Call {
    const char* key;  // the fixture's name for the answer
    const char* name;
    std::string args;
  };
  // A call's answer; a refusal ends the run.
  auto ok = [&](const char* name, const std::string& args) {
    auto r = shell::headless::invoke(*app, shell::CommandCall{name, "wheel", false, args});
    if (!r) {
      std::fprintf(stderr, "%s %s: %s\n", name, args.c_str(), r.error().c_str());
      std::exit(1);
    }
    return r->empty() ? std::string("null") : *r;
  };
  // The project made current, and one finished job, so that the rings and the
  // panel carry a job's records.
  ok("use_project", "{\"path\":\"" + project + "\"}");
  ok("run_recipe",
     R"({"recipe":{"name":"Tests","icon":"checkmark.seal","agent":"local","run":"echo all green"},"ask":null})");
  std::string job_id;
  for (int i = 0; i < 500 && job_id.empty(); ++i) {
    auto jobs = nlohmann::json::parse(ok("menu_state", "null"))["jobs"];
    if (!jobs.empty() && jobs[0]["status"] != "running")
      job_id = jobs[0]["id"].get<std::string>();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (job_id.empty()) {
    std::fprintf(stderr, "the fixtures' job did not end\n");
    std::exit(1);
  }
  const Call calls[] = {
      {"wheel_state", "wheel_state", "{\"ring\":null}"},
      {"ring project", "ring", "{\"kind\":\"project\"}"},
      {"ring agents", "ring", "{\"kind\":\"agents\"}"},
      {"ring git", "ring", "{\"kind\":\"git\"}"},
      {"ring utils", "ring", "{\"kind\":\"utils\"}"},
      {"ring jobs", "ring", "{\"kind\":\"jobs\"}"},
      {"served_ring of the job", "served_ring", "{\"id\":\"" + job_id + "\"}"},
      {"served_ring of no job", "served_ring", "{\"id\":\"00000000-0000-0000-0000-000000000000\"}"},
      {"menu_state", "menu_state", "null"},
  };
  std::string out = "{";
  for (const Call& c : calls) {
    out += out.size() > 1 ? ",\n" : "\n";
    out += "  \"" + std::string(c.key) + "\": " + ok(c.name, c.args);
  }
  out += "\n}\n";
  // What differs from run to run: the home folder (JSON strings hold it as it
  // is: none of its characters needs an escape), the job's id and its times.
  replace_all(out, home.string(), "/home/u");
  replace_all(out, job_id, "00000000-0000-4000-8000-000000000001");
  out = std::regex_replace(out, std::regex(R"re("(started|ended)":"[^"]*")re"), "\"$1\":\"2026-01-02T03:04:05Z\"");
  fs::remove_all(home);
  return out;
}

int fixtures(const char* file, bool check) {
  std::string text = fixture_text();
  if (!check) {
    std::ofstream f(file, std::ios::binary);
    f << text;
    return f.good() ? 0 : 1;
  }
  std::ifstream f(file, std::ios::binary);
  std::string have((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (have == text) return 0;
  std::fprintf(stderr,
               "%s no longer holds what the core answers; rewrite it with\n  %s --fixtures %s\n"
               "and update the page tests that rely on what changed. The core now answers:\n%s",
               file, "pelk_headless_call", file, text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--fixtures")
    return fixtures(argv[2], argc == 4 && std::string_view(argv[3]) == "--check");
  return call_each(argc, argv);
}
