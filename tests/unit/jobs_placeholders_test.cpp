// Placeholder expansion and the quoting of inserted values.
#include <gtest/gtest.h>

#include <filesystem>

#include <map>
#include <string>
#include <vector>

#include "jobs/placeholders.hpp"
#include "jobs/screenshot.hpp"
#include "jobs/shell_quote.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "support/temp_dir.hpp"

namespace pelk {
namespace {

// Sets (or removes) an environment variable for one test.
using EnvGuard = testing_support::ScopedEnv;

// Runs `printf %s <word>` in bash and returns what bash printed.
std::string through_bash(const std::string& word) {
  os::SpawnOptions opts;
  opts.program = "/bin/bash";
  opts.args = {"-c", "printf %s " + word};
  auto out = os::run_capture(opts);
  return out ? out->out : "<" + out.error() + ">";
}

TEST(JobsQuote, BashWordsReachTheCommandUnchanged) {
  const char* values[] = {"",
                          "it's",
                          "''",
                          "two\nlines\n",
                          "$(touch /tmp/pelk-quote-pwned) `id` $HOME ; | & > <",
                          "\"double\" \\back\\slash",
                          "café ’ ✦ 🏁",
                          "-n",
                          "*"};
  for (const char* v : values) EXPECT_EQ(through_bash(bash_quote(v)), v) << v;
  EXPECT_EQ(bash_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(bash_quote(""), "''");
}

TEST(JobsQuote, PowerShellDoublesAllFiveQuoteMarks) {
  struct Row {
    const char* value;
    const char* quoted;
  } rows[] = {
      {"", "''"},
      {"it's", "'it''s'"},
      {"it\u2019s", "'it\u2019\u2019s'"},
      {"'\u2018\u2019\u201A\u201B", "'''\u2018\u2018\u2019\u2019\u201A\u201A\u201B\u201B'"},
      {"x\u2019;calc;\u2019", "'x\u2019\u2019;calc;\u2019\u2019'"},
      {"\u201C\u201F\"", "'\u201C\u201F\"'"},  // double marks are not string ends here
      {"a\nb", "'a\nb'"},
      {"\xE2\x80", "'\xE2\x80'"},  // a cut sequence is copied, never read past
      {"$env:PATH", "'$env:PATH'"},
  };
  for (const Row& r : rows) EXPECT_EQ(powershell_quote(r.value), r.quoted) << r.value;
}

TEST(JobsQuote, ShellQuoteReplacesOnlyTheAsciiQuote) {
  EXPECT_EQ(shell_quote("it's ’x’", "''"), "it''s ’x’");
  EXPECT_EQ(shell_quote("'", "'\\''"), "'\\''");
  EXPECT_EQ(shell_quote("", "X"), "");
}

// A value source that counts how often each placeholder is asked for.
struct FakeValues {
  std::map<Placeholder, std::string> values;
  std::map<Placeholder, int> asked;
  std::function<std::string(Placeholder)> fn() {
    return [this](Placeholder p) {
      ++asked[p];
      return values[p];
    };
  }
};

TEST(JobsPlaceholders, ScanTable) {
  struct Row {
    const char* text;
    const char* expected;
  } rows[] = {
      {"", ""},
      {"no braces at all", "no braces at all"},
      {"{ask}", "ANSWER"},
      {"{{ask}", "{ANSWER"},
      {"{Ask} {path} {ask", "{Ask} {path} {ask"},
      {"}{", "}{"},
      {"a{project}b{name}c", "a/p/appbappc"},
      {"{clipboard}", "clip {ask} {name}"},  // inserted values are not scanned again
      {"{selection}|{finder_selection}|{branch}", "sel|/a\n/b|main"},
      {"{screenshot} and {screenshot}", "/shot.png and /shot.png"},
      {"caf\xC3\xA9 {name} \xF0\x9F\x8F\x81", "caf\xC3\xA9 app \xF0\x9F\x8F\x81"},
      {"{name}{name}{", "appapp{"},
  };
  for (const Row& r : rows) {
    FakeValues f;
    f.values = {{Placeholder::Project, "/p/app"},
                {Placeholder::Name, "app"},
                {Placeholder::Branch, "main"},
                {Placeholder::Selection, "sel"},
                {Placeholder::Clipboard, "clip {ask} {name}"},
                {Placeholder::FinderSelection, "/a\n/b"},
                {Placeholder::Screenshot, "/shot.png"},
                {Placeholder::Ask, "ANSWER"}};
    EXPECT_EQ(*expand_template(r.text, QuoteStyle::None, f.fn()), r.expected) << r.text;
    for (auto& [p, n] : f.asked) EXPECT_EQ(n, 1) << r.text;
  }
}

TEST(JobsPlaceholders, ValuesAreComputedOnlyWhenNeededAndOnce) {
  FakeValues f;
  f.values[Placeholder::Screenshot] = "/s.png";
  EXPECT_EQ(*expand_template("{screenshot}{screenshot}{screenshot}", QuoteStyle::Bash, f.fn()),
            "'/s.png''/s.png''/s.png'");
  EXPECT_EQ(f.asked, (std::map<Placeholder, int>{{Placeholder::Screenshot, 1}}));

  FakeValues none;
  EXPECT_EQ(*expand_template("plain text { }", QuoteStyle::Bash, none.fn()), "plain text { }");
  EXPECT_TRUE(none.asked.empty());
}

TEST(JobsPlaceholders, OnlyInsertedValuesAreQuoted) {
  FakeValues f;
  f.values[Placeholder::Clipboard] = "it's";
  f.values[Placeholder::Ask] = "";
  EXPECT_EQ(*expand_template("echo '{clipboard}' {ask}", QuoteStyle::Bash, f.fn()), "echo 'it'\\''s' ''");
  EXPECT_EQ(*expand_template("echo {clipboard}", QuoteStyle::PowerShell, f.fn()), "echo 'it''s'");
  EXPECT_EQ(*expand_template("echo {clipboard}", QuoteStyle::None, f.fn()), "echo it's");
}

// Runs each script as a job runs its prompt, through eval, each in a subshell
// of one shell (bash, or `shell`) started in `dir`; returns what each printed
// on its standard output.
std::vector<std::string> each_through_bash(const std::vector<std::string>& scripts, const std::string& dir,
                                           const std::string& shell = "/bin/bash") {
  os::SpawnOptions opts;
  opts.program = shell;
  opts.args = {"-c", "for s; do (eval \"$s\") 2>/dev/null; printf '\\0'; done", "each"};
  opts.args.insert(opts.args.end(), scripts.begin(), scripts.end());
  opts.cwd = dir;
  auto out = os::run_capture(opts);
  std::vector<std::string> printed;
  if (!out) return printed;
  for (std::size_t at = 0, end; (end = out->out.find('\0', at)) != std::string::npos; at = end + 1)
    printed.push_back(out->out.substr(at, end - at));
  return printed;
}

// Values that run code, split words, end a quote, a substitution, a case
// clause, a test, a subscript or a here-document if read as script; each
// touches its own file ("@" stands for its path) when anything of it runs.
std::vector<std::string> hostile_values(const std::string& marker) {
  const char* shapes[] = {"",
                          "it's",
                          "$(touch @)",
                          "`touch @`",
                          "\"; touch @; \"",
                          "'; touch @; '",
                          "')\ntouch @\n('",
                          "\\\"\\$HOME\\",
                          "two\nlines",
                          "HOME",
                          "{x}(y)",
                          "$'\\x41' !! * ~",
                          "EOF\ntouch @\nEOF",
                          "A\ntouch @",
                          ") touch @; (",
                          "x;; *) touch @;; esac; case x in x",
                          "a[$(touch @)]",
                          "]]; touch @; [[ x",
                          "}; touch @; {",
                          "# x\ntouch @",
                          "x <<EOF\ntouch @\nEOF",
                          "\tEOF\ntouch @",
                          "1))\ntouch @\n((1"};
  std::vector<std::string> values;
  int n = 0;
  for (std::string v : shapes) {
    std::string path = marker + std::to_string(n++);
    for (std::size_t at; (at = v.find('@')) != std::string::npos;) v.replace(at, 1, path);
    values.push_back(v);
  }
  return values;
}

// Every quoting context a placeholder can stand in, run by a real bash with
// values that would run code or split words if they were read as script.
TEST(JobsPlaceholders, BashValuesAreLiteralInEveryQuotingContext) {
  testing_support::TempDir tmp("ph");
  const std::string& dir = tmp.path();
  std::string marker = dir + "/ran";
  const std::vector<std::string> values = hostile_values(marker);
  struct Row {
    const char* text;
    const char* before;  // what bash prints around the value
    const char* after;
  } rows[] = {
      {"printf %s {clipboard}", "", ""},
      {"printf %s \"a{clipboard}b\"", "a", "b"},
      {"printf %s 'a{clipboard}b'", "a", "b"},
      {"printf %s $'a{clipboard}b'", "a", "b"},
      {"printf %s \"($(printf %s {clipboard}; printf .))\"", "(", ".)"},
      {"printf %s \"$(printf %s \"{clipboard}\"; printf .)\"", "", "."},
      {"printf %s ${clipboard}", "$", ""},
      {"printf %s \"${clipboard}\"", "$", ""},
      {"printf %s $\\\n\\\n{clipboard}", "$", ""},  // a "$" and continued lines
      {"printf %s \"$\\\n{clipboard}\"", "$", ""},
      {"printf %s \\{clipboard}", "", ""},
      {"printf %s \"\\{clipboard}\"", "\\", ""},
      {"printf %s $'\\{clipboard}'", "\\", ""},
      {"x=$$'{clipboard}'; printf %s \"${x#$$}\"", "", ""},  // $$ is a parameter: no $'...' follows
      {"x=\"$$\" y=$$; printf %s \"(\"{clipboard}", "(", ""},
      {"# note {clipboard}\nprintf %s ok", "ok", ""},
      {"cat <<EOF\n<{clipboard}>\nEOF", "<", ">\n"},
      {"cat <<-EOF\n\t{clipboard}\n\tEOF", "", "\n"},
      {"cat <<'EOF'\n{clipboard}|\nEOF\nprintf %s $((1<<2))", "", "|\n4"},
      {"cat <<A; cat <<\"B\"\n{clipboard}\nA\n{clipboard}\nB", "", "\n"},  // the value twice, see below
      {"cat <<< {clipboard}", "", "\n"},
      {"cat <<X<<Y\nX\n{clipboard}\nY", "", "\n"},  // two here-documents, no space between
      // A case clause's ")" inside $( ) does not end the substitution.
      {"printf %s \"$(case a in a) printf %s {clipboard};; esac)\"", "", ""},
      {"printf %s \"$(case a in (b|a) printf %s \"{clipboard}\";& *) printf .; esac)\"", "", "."},
      // Here-documents inside ( ) and $( ), after a comment, and with a
      // line continued into what would have been the delimiter.
      {"(cat <<EOF\n{clipboard}\nEOF\n)", "", "\n"},
      {"printf %s \"$(cat <<EOF\n{clipboard}\nEOF\n)\"", "", ""},
      {"cat <<EOF # note\n{clipboard}\nEOF", "", "\n"},
      {"cat <<EOF\nx\\\nEOF\n{clipboard}\nEOF", "xEOF\n", "\n"},
      // "<<" that is a shift or part of a pattern, "#" that starts no comment.
      {"printf %s $[1<<2] $((1<<2)) {clipboard}", "44", ""},
      {"x=a; printf %s ${x//<<} {clipboard}", "a", ""},
      {"printf %s ${x:- #} {clipboard}", "#", ""},
      {"[[ a =~ (#) ]] || printf %s {clipboard}", "", ""},
      {"if [[ -n x ]]; then printf %s {clipboard}; fi", "", ""},
      {"[[ ! ( a == b || -z x ) && a<b ]] &&\n[[ a =~ ^(a|b)+$ ]] && printf %s {clipboard}", "", ""},
      {"(( 1 )) && printf %s {clipboard}", "", ""},
      // Lists, functions and patterns take a quoted word as anywhere else.
      {"a=({clipboard} b); printf %s \"${a[0]}\"", "", ""},
      // "name[" is a subscript where an assignment may stand, else a word's text.
      {"printf %s a[ #]'\nprintf %s {clipboard}", "a[", ""},
      {"a=1 b[ #]=2 printf %s {clipboard}", "", ""},
      {"f() { printf %s \"$1\"; }; f {clipboard}", "", ""},
      {"case {clipboard} in {clipboard}) printf %s ok;; esac", "ok", ""},
  };
  for (const Row& r : rows) {
    std::vector<std::string> scripts;
    for (const std::string& v : values) {
      FakeValues f;
      f.values[Placeholder::Clipboard] = v;
      Result<std::string> script = expand_template(r.text, QuoteStyle::Bash, f.fn());
      ASSERT_TRUE(script) << r.text << ": " << script.error();
      scripts.push_back(*script);
    }
    std::vector<std::string> printed = each_through_bash(scripts, dir);
    ASSERT_EQ(printed.size(), values.size()) << r.text;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string& v = values[i];
      std::string text = r.text;
      std::string expected = std::string(r.before) + (text.starts_with("#") || text.starts_with("case") ? "" : v) +
                             r.after;
      if (text.starts_with("cat <<A")) expected = v + "\n" + v + "\n";
      // A literal here-document cannot hold its own delimiter line: that line
      // gets a space, and nothing runs.
      if (text.starts_with("cat <<'EOF'") && v.ends_with("\nEOF")) expected = v + " |\n4";
      if (text.starts_with("cat <<'EOF'") && v.starts_with("EOF\n"))
        expected = "EOF \ntouch " + marker + "12\nEOF |\n4";
      EXPECT_EQ(printed[i], expected) << r.text << " with " << v << "\nscript: " << scripts[i];
      EXPECT_FALSE(std::filesystem::exists(marker + std::to_string(i))) << r.text << " ran " << v;
    }
    for (std::size_t i = 0; i < values.size(); ++i) std::filesystem::remove(marker + std::to_string(i));
  }
  // A bare placeholder keeps its plain single-quoted form.
  FakeValues f;
  f.values[Placeholder::Clipboard] = "it's";
  EXPECT_EQ(*expand_template("cat {clipboard}", QuoteStyle::Bash, f.fn()), "cat 'it'\\''s'");
}

// Without bash, jobs run in the system's sh, which knows neither $'...' nor
// $[ ]: there a "$" before a quoted string stays a "$", and "<<" inside $[ is
// a here-document.
TEST(JobsPlaceholders, ShValuesAreLiteralWhereShReadsThem) {
  testing_support::TempDir tmp("ph");
  const std::string& dir = tmp.path();
  std::string marker = dir + "/ran";
  const std::vector<std::string> values = hostile_values(marker);
  std::vector<std::string> scripts;
  for (const std::string& v : values) {
    FakeValues f;
    f.values[Placeholder::Clipboard] = v;
    Result<std::string> script = expand_template("printf %s $'a{clipboard}b' \"{clipboard}\"", QuoteStyle::Sh, f.fn());
    ASSERT_TRUE(script) << script.error();
    scripts.push_back(*script);
  }
  std::vector<std::string> printed = each_through_bash(scripts, dir, "/bin/sh");
  ASSERT_EQ(printed.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(printed[i], "$a" + values[i] + "b" + values[i]) << scripts[i];
    EXPECT_FALSE(std::filesystem::exists(marker + std::to_string(i))) << scripts[i];
  }
  FakeValues f;
  Result<std::string> shift = expand_template("echo $[1<<2]\n{clipboard}\n2]", QuoteStyle::Sh, f.fn());
  ASSERT_FALSE(shift);
  EXPECT_EQ(shift.error(),
            "Won't insert {clipboard}: the shell text before it can't be followed well enough to quote it.");
}

// Where bash reads a value as code or arithmetic whatever its quoting, the
// expansion is refused with a sentence naming the placeholder and the place,
// and the value is never computed.
TEST(JobsPlaceholders, BashContextsThatReadValuesAsCodeAreRefused) {
  const std::string backquotes =
      "Won't insert {clipboard} inside backquotes, where the shell could run it: use $( ) instead, with "
      "\"{clipboard}\".";
  const std::string parameter =
      "Won't insert {clipboard} inside ${ }, where the shell could run it: set a variable to \"{clipboard}\" first "
      "and use the variable.";
  const std::string arithmetic = "Won't insert {clipboard} inside arithmetic, where the shell could run it.";
  const std::string condition =
      "Won't insert {clipboard} inside [[ ]], where the shell could run it: use [ ] instead, with \"{clipboard}\".";
  const std::string subscript = "Won't insert {clipboard} inside an array subscript, where the shell could run it.";
  const std::string delimiter = "Won't insert {clipboard} as a here-document's delimiter.";
  const std::string nested =
      "Won't insert {clipboard} inside $( ) in a here-document: put it in the here-document's own text.";
  const std::string unclear =
      "Won't insert {clipboard}: the shell text before it can't be followed well enough to quote it.";
  struct Row {
    const char* text;
    const std::string& message;
  } rows[] = {
      {"x=`echo \"{clipboard}\"`", backquotes},
      {"printf %s \"`printf %s {clipboard}`\"", backquotes},
      {"cat <<EOF\n`printf %s {clipboard}`\nEOF", backquotes},
      {"printf %s \"${X:-\"{clipboard}\"}\"", parameter},
      {"echo ${a[{clipboard}]}", parameter},
      {"echo ${v:{clipboard}}", parameter},
      {"echo ${v:-$(printf %s {clipboard})}", parameter},
      {"cat <<EOF\n${v:-{clipboard}}\nEOF", parameter},
      {"echo $(( {clipboard} + 1 ))", arithmetic},
      {"(( n = {clipboard} ))", arithmetic},
      {"echo $[ {clipboard} ]", arithmetic},
      {"echo \"$(( \"{clipboard}\" ))\"", arithmetic},
      {"for (( i = {clipboard}; i < 2; i++ )); do :; done", arithmetic},
      {"[[ {clipboard} -eq 1 ]]", condition},
      {"if [[ \"{clipboard}\" == x ]]; then :; fi", condition},
      {"[[ x =~ ({clipboard}) ]]", condition},
      {"a[{clipboard}]=1", subscript},
      {"a=([{clipboard}]=1)", subscript},
      {"cat <<{clipboard}", delimiter},
      {"cat << \"{clipboard}\"", delimiter},
      {"cat <<EOF\n$(printf %s {clipboard})\nEOF", nested},
      {"echo $((echo a) )\necho {clipboard}", unclear},
      {"echo )\necho {clipboard}", unclear},
      {"f(x) { :; }; f {clipboard}", unclear},
      {"cat <<EOF\n$(echo\nEOF\necho {clipboard}", unclear},
      {"cat <<E<(a) x\nE\necho {clipboard}", unclear},  // bash's delimiter is "E<(a)"
      // Extended patterns need a shell option; without it bash stops here, or
      // inside name=( ) goes on at the next line, inside the value.
      {"echo @(a|{clipboard})", unclear},
      {"z=(a @(b|{clipboard}) c)", unclear},
      // A condition bash fails, after which it may read on over lines.
      {"[[ a || || z=( z=( ]] || echo '\n{clipboard}\n'", unclear},
      {"[[ a b ]] || echo {clipboard}", unclear},
      {"function g z=(echo {clipboard}case case echo {clipboard}case", unclear},
      // Inside quotes bash ends the string as if "$$(" opened $( ), and
      // expands "$$" then plain text.
      {"echo \"$${x:-\"{clipboard}\"}\"", unclear},
      {"echo \"$$(x \"{clipboard}\")\"", unclear},
  };
  for (const Row& r : rows) {
    FakeValues f;
    Result<std::string> script = expand_template(r.text, QuoteStyle::Bash, f.fn());
    ASSERT_FALSE(script) << r.text << " gave " << *script;
    EXPECT_EQ(script.error(), r.message) << r.text;
    EXPECT_TRUE(f.asked.empty()) << r.text;
  }
  // The first placeholder that cannot be written is named; those before it
  // were asked for, none after.
  FakeValues f;
  Result<std::string> script = expand_template("echo {ask} $(( {name} + {clipboard} ))", QuoteStyle::Bash, f.fn());
  ASSERT_FALSE(script);
  EXPECT_EQ(script.error(), "Won't insert {name} inside arithmetic, where the shell could run it.");
  EXPECT_EQ(f.asked, (std::map<Placeholder, int>{{Placeholder::Ask, 1}}));
  // Other agents get every value as it is, wherever it stands.
  EXPECT_EQ(*expand_template("echo `{ask}` $(( {ask} ))", QuoteStyle::None, f.fn()), "echo `` $((  ))");
  EXPECT_TRUE(check_placeholders("echo `{ask}`", "claude -p \"$PELK_PROMPT\""));
  EXPECT_EQ(check_placeholders("echo `{ask}`", "eval \"$PELK_PROMPT\"").error(),
            "Won't insert {ask} inside backquotes, where the shell could run it: use $( ) instead, with \"{ask}\".");
}

// An alias that ends inside an open quote moves where the shell reads every
// later line's quotes: a value quoted as a bare word then stands inside
// "...", and a real bash (with expand_aliases) or dash runs its $( ). A text
// that may define an alias, in any of the ways a shell takes the word, is
// refused with a sentence naming the placeholder, and the value is never
// asked for; texts that only hold the word inside another name are not.
TEST(JobsPlaceholders, TextsThatDefineAnAliasAreRefused) {
  testing_support::TempDir tmp("ph");
  const std::string& dir = tmp.path();
  const std::string marker = dir + "/ran";
  const std::string refused =
      "Won't insert {clipboard} into a text that defines an alias, where the shell could run it: use a function "
      "instead.";
  struct Shell {
    const char* program;
    QuoteStyle style;
  } shells[] = {{"/bin/bash", QuoteStyle::Bash}, {"/bin/dash", QuoteStyle::Sh}};
  struct Row {
    const char* text;  // after "shopt -s expand_aliases\n", which dash lacks and skips
    bool refused;
  } rows[] = {
      {"alias q='echo \"'\nq {clipboard}\"", true},
      {"command alias q='echo \"'\nq {clipboard}\"", true},
      {"builtin alias q='echo \"'\nq {clipboard}\"", true},
      {"\\alias q='echo \"'\nq {clipboard}\"", true},
      {"'al'ias q='echo \"'\nq {clipboard}\"", true},
      {"ali\\\nas q='echo \"'\nq {clipboard}\"", true},
      {"eval \"alias q='echo \\\"'\"\nq {clipboard}\"", true},
      {"BASH_ALIASES[q]='echo \"'\nq {clipboard}\"", true},
      {"q() { echo \"$@\"; }\nq {clipboard}\nalias q=echo", true},  // defined after the value: still refused
      {"unalias q 2>/dev/null; printf %s {clipboard}", false},
      {"my_alias=1; aliases=2; printf %s {clipboard}", false},
  };
  const std::string value = "$(touch " + marker + ")";
  for (const Shell& sh : shells) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(sh.program) + ": " + r.text);
      FakeValues f;
      f.values[Placeholder::Clipboard] = value;
      std::string text = std::string("shopt -s expand_aliases 2>/dev/null\n") + r.text;
      Result<std::string> script = expand_template(text, sh.style, f.fn());
      std::vector<std::string> printed;
      if (script) printed = each_through_bash({*script}, dir, sh.program);
      EXPECT_FALSE(std::filesystem::exists(marker)) << "the value ran: " << (script ? *script : script.error());
      std::filesystem::remove(marker);
      if (!r.refused) {
        ASSERT_TRUE(script) << script.error();
        EXPECT_EQ(printed, std::vector<std::string>{value});
        continue;
      }
      EXPECT_FALSE(script);
      if (!script) {
        EXPECT_EQ(script.error(), refused);
        EXPECT_TRUE(f.asked.empty());
      }
    }
  }
  // Other agents get the value as it is: no shell reads it.
  FakeValues f;
  EXPECT_TRUE(expand_template("alias q='echo \"'\nq {clipboard}\"", QuoteStyle::None, f.fn()));
  EXPECT_TRUE(check_placeholders("alias q=x; q {ask}", "claude -p \"$PELK_PROMPT\""));
  EXPECT_EQ(check_placeholders("alias q=x; q {ask}", "eval \"$PELK_PROMPT\"").error(),
            "Won't insert {ask} into a text that defines an alias, where the shell could run it: use a function "
            "instead.");
}

TEST(JobsPlaceholders, ShellCommandAgentIsTheExactEvalText) {
  EXPECT_TRUE(is_shell_command_agent("eval \"$PELK_PROMPT\""));
  EXPECT_TRUE(is_shell_command_agent("cd x && eval \"$PELK_PROMPT\" 2>&1"));
  EXPECT_FALSE(is_shell_command_agent("eval $PELK_PROMPT"));
  EXPECT_FALSE(is_shell_command_agent("EVAL \"$PELK_PROMPT\""));
  EXPECT_FALSE(is_shell_command_agent("claude -p \"$PELK_PROMPT\""));
}

class JobsExpand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    app_ = shell::headless::make_app();
    ctx_.project = Project{dir_ + "/proj", ProjectKind::Generic, "proj"};
    ctx_.dir = dir_ + "/wt";
    ASSERT_TRUE(os::create_dirs(ctx_.project.path));
    ASSERT_TRUE(os::create_dirs(ctx_.dir));
    ctx_.agent_command = "claude -p \"$PELK_PROMPT\"";
  }
  std::string expand(const std::string& run) {
    ctx_.run = run;
    return *expand_placeholders(*app_, ctx_);
  }
  testing_support::TempDir tmp_{"ph"};
  std::string dir_;
  std::shared_ptr<shell::App> app_;
  PlaceholderContext ctx_;
};

TEST_F(JobsExpand, CaptureValues) {
  ctx_.capture.finder_selection = {"/a b", "/c"};
  EXPECT_EQ(expand("[{selection}][{clipboard}][{ask}][{finder_selection}]"), "[][][][/a b\n/c]");

  ctx_.capture.clipboard = "clip";
  ctx_.ask = "why";
  EXPECT_EQ(expand("[{selection}][{clipboard}][{ask}][{name}][{project}]"),
            "[clip][clip][why][proj][" + dir_ + "/proj]");

  ctx_.capture.selection = "";  // present but empty wins over the clipboard
  EXPECT_EQ(expand("[{selection}]"), "[]");
}

TEST_F(JobsExpand, ShellAgentQuotesForBashWhenBashIsFound) {
  EnvGuard var("CLAUDE_CODE_GIT_BASH_PATH", std::nullopt);
  ctx_.capture.clipboard = "it's";
  EXPECT_EQ(expand("say {clipboard}"), "say it's");  // claude: raw
  ctx_.agent_command = "eval \"$PELK_PROMPT\"";
  ASSERT_TRUE(os::find_program("bash"));
  EXPECT_EQ(expand("say {clipboard}"), "say 'it'\\''s'");
}

TEST_F(JobsExpand, ShellAgentQuotesForShWithoutBash) {
  EnvGuard var("CLAUDE_CODE_GIT_BASH_PATH", std::nullopt);
  EnvGuard path("PATH", dir_ + "/empty");
  ctx_.agent_command = "eval \"$PELK_PROMPT\"";
  ctx_.capture.clipboard = "it\u2019s it's";
  EXPECT_EQ(expand("say {clipboard}"), "say 'it\u2019s it'\\''s'");
  EXPECT_EQ(expand("say $'{clipboard}'"), "say $'it\u2019s it'\\''s'") << "sh has no $'...'";
}

TEST_F(JobsExpand, ScreenshotGoesToTheJobFolderAndSaysWhenUnavailable) {
  // The headless shell takes no pictures.
  EXPECT_EQ(expand("look: {screenshot} {screenshot}"), "look: (screenshot unavailable) (screenshot unavailable)");
  EXPECT_TRUE(os::is_dir(dir_ + "/wt/.pelk/out/shots"));
  EXPECT_FALSE(os::exists(dir_ + "/proj/.pelk"));

  ASSERT_TRUE(os::write_file_atomic(dir_ + "/file", "x"));
  EXPECT_EQ(take_prompt_screenshot(*app_, dir_ + "/file", Capture{}), kScreenshotUnavailable);
  // A job folder that is gone is made again, with its parents.
  (void)take_prompt_screenshot(*app_, dir_ + "/gone/wt", Capture{});
  EXPECT_TRUE(os::is_dir(dir_ + "/gone/wt/.pelk/out/shots"));
}

TEST_F(JobsExpand, ScreenshotWithoutAWindowTakesThePrimaryScreen) {
  shell::Monitor side{{-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1000}, 1.0};
  shell::Monitor main{{0, 0, 2560, 1440}, {0, 32, 2560, 1408}, 2.0};
  shell::headless::set_monitors(*app_, {side, main}, 1);
  struct Case {
    std::optional<WindowRect> rect;
    const char* region;
  } cases[] = {
      {std::nullopt, "0,0 2560x1440"},
      {WindowRect{10, 20, 0, 300}, "0,0 2560x1440"},
      {WindowRect{10, 20, -4, 300}, "0,0 2560x1440"},
      {WindowRect{-100, 20, 640, 480}, "-100,20 640x480"},
  };
  for (const Case& c : cases) {
    shell::headless::clear_log(*app_);
    Capture capture;
    capture.window_rect = c.rect;
    (void)take_prompt_screenshot(*app_, dir_ + "/wt", capture);
    auto shots = shell::headless::log_of(*app_, "screenshot");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].args.at(0), c.region);
  }
}

TEST_F(JobsExpand, ScreenshotsAreNeverWrittenThroughALinkedFolder) {
  ASSERT_TRUE(os::create_dirs(dir_ + "/elsewhere"));
  ASSERT_TRUE(os::create_dirs(dir_ + "/wt/.pelk/out"));
  ASSERT_EQ(::symlink((dir_ + "/elsewhere").c_str(), (dir_ + "/wt/.pelk/out/shots").c_str()), 0);
  shell::headless::set_monitors(*app_, {shell::Monitor{{0, 0, 800, 600}, {0, 0, 800, 600}, 1.0}}, 0);
  EXPECT_EQ(take_prompt_screenshot(*app_, dir_ + "/wt", Capture{}), kScreenshotUnavailable);
  EXPECT_TRUE(shell::headless::log_of(*app_, "screenshot").empty()) << "no picture is even taken";
}

TEST(JobsScreenshot, PowerShellScriptText) {
  EXPECT_EQ(powershell_screenshot_script(-5, 10, 800, 600, "C:\\shots\\x\u2019;calc;'.png"),
            "Add-Type -AssemblyName System.Windows.Forms,System.Drawing;"
            "Add-Type -Name D -Namespace Z -MemberDefinition '[DllImport(\"user32.dll\")] public static extern bool "
            "SetProcessDPIAware();';"
            "[Z.D]::SetProcessDPIAware() | Out-Null;"
            "$b = if (800 -gt 0) { New-Object Drawing.Rectangle -5,10,800,600 } else { "
            "[Windows.Forms.Screen]::PrimaryScreen.Bounds };"
            "$bmp = New-Object Drawing.Bitmap $b.Width,$b.Height;"
            "$g = [Drawing.Graphics]::FromImage($bmp); $g.CopyFromScreen($b.Location,[Drawing.Point]::Empty,$b.Size);"
            "$bmp.Save('C:\\shots\\x\u2019\u2019;calc;''.png', [Drawing.Imaging.ImageFormat]::Png)");
  EXPECT_NE(
      powershell_screenshot_script(0, 0, 0, 0, "p").find("$b = if (0 -gt 0) { New-Object Drawing.Rectangle 0,0,0,0 }"),
      std::string::npos);
}

}  // namespace
}  // namespace pelk
