// The job runner's pure pieces: names, heads, scripts, the terminal table,
// last steps, stream line cutting, recipe lookup and confirmations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/text.hpp"
#include "base/time.hpp"
#include "jobs/confirm.hpp"
#include "jobs/job_log.hpp"
#include "jobs/job_output.hpp"
#include "jobs/launch.hpp"
#include "jobs/output_capture.hpp"
#include "jobs/powershell_form.hpp"
#include "jobs/start_job.hpp"
#include "jobs/terminal.hpp"
#include "jobs/terminals_table.hpp"
#include "os/os.hpp"
#include "support/temp_dir.hpp"

namespace pelk {
namespace {

// Builds a SysTime from calendar fields through chrono's sys_days, so the fields are read as UTC
// with no time-zone shift; hours, minutes and seconds are added on top of midnight.
SysTime at(int y, unsigned m, unsigned d, int h, int min, int s) {
  using namespace std::chrono;
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

// recipe_slug lower-cases, turns each run of separators into hyphens per separator ("--a  b--"
// gives "a--b": the two spaces become two hyphens, the outer ones are dropped), falls back to
// "job" when nothing is left, and keeps 24 characters. log_slug drops the separators instead, is
// never cut here and may come out empty.
TEST(JobsTexts, Slugs) {
  struct Case {
    const char* name;
    const char* worktree;
    const char* log;
  };
  const Case cases[] = {
      {"Vibe check", "vibe-check", "vibecheck"},
      {"Fix!", "fix", "fix"},
      {"Café au lait", "café-au-lait", "caféaulait"},
      {"?!…", "job", ""},
      {"--a  b--", "a--b", "ab"},
      {"ΟΔΟΣ 2", "οδος-2", "οδος2"},  // full lower-casing, final sigma
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", "abcdefghijklmnopqrstuvwx",
       "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
      {"Fix the README", "fix-the-readme", "fixthereadme"},
      {"½ Ⅻ", "½-ⅻ", "½ⅻ"},  // No and Nl count as numbers
  };
  for (const Case& c : cases) {
    // Streaming the name labels which row failed.
    EXPECT_EQ(recipe_slug(c.name), c.worktree) << c.name;
    EXPECT_EQ(log_slug(c.name), c.log) << c.name;
  }
  // Lower-casing comes before the cut: "İ" lower-cases to two code points.
  EXPECT_EQ(recipe_slug(std::string(23, 'a') + "İx"), std::string(23, 'a') + "i");
}

// The log name is the time with hyphens in place of colons, a hyphen, then the log slug; an empty
// slug still leaves that hyphen before ".log".
TEST(JobsTexts, LogNameAndHead) {
  EXPECT_EQ(log_file_name(at(2025, 3, 7, 14, 5, 9), "Fix the README"), "2025-03-07T14-05-09-fixthereadme.log");
  EXPECT_EQ(log_file_name(at(2025, 3, 7, 14, 5, 9), "!!"), "2025-03-07T14-05-09-.log");
  EXPECT_EQ(log_folder(Project{"/w/app", ProjectKind::Generic, "app"}), "/w/app/.pelk/out/logs");
  EXPECT_EQ(log_head("claude -p \"$PELK_PROMPT\"", std::nullopt), "$ claude -p \"$PELK_PROMPT\"\n\n");
  // Only the third value, the branch, shows in the head line.
  Worktree wt{"/w/app", "/h/.pelk/worktrees/app/fix-abc123", "pelk/fix-abc123", "c0ffee"};
  EXPECT_EQ(log_head("x", wt),
            "$ x\n(in its own worktree on pelk/fix-abc123: uncommitted edits in your checkout aren't in it)\n\n");
}

// create_log never overwrites: each clash gets "-2", "-3" inserted before the extension, and each
// file holds only its own first text.
TEST(JobsTexts, LogNamesNeverCollide) {
  testing_support::TempDir tmp("log");
  const std::string& dir = tmp.path();
  CreatedLog a = create_log(dir, "t-x.log", "A");
  CreatedLog b = create_log(dir, "t-x.log", "B");
  CreatedLog c = create_log(dir, "t-x.log", "C");
  EXPECT_EQ(a.path, dir + "/t-x.log");
  EXPECT_EQ(b.path, dir + "/t-x-2.log");
  EXPECT_EQ(c.path, dir + "/t-x-3.log");
  EXPECT_TRUE(a.created && b.created && c.created);
  EXPECT_EQ(*os::read_file(a.path), "A") << "never overwritten";
  EXPECT_EQ(*os::read_file(c.path), "C");
  // A folder that cannot be written to: the first name, nothing created, and
  // nothing to append to.
  CreatedLog none = create_log(dir + "/missing", "t-x.log", "D");
  EXPECT_EQ(none.path, dir + "/missing/t-x.log");
  EXPECT_FALSE(none.created);
  EXPECT_EQ(open_log(none.path), nullptr);
}

// Each quoted "$PELK_PROMPT" and each $PELK_PROJECT becomes its $env: form and eval becomes
// Invoke-Expression, however many times they appear; an unquoted $PELK_PROMPT is left as is.
TEST(JobsTexts, PowerShellPromptForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"eval \"$PELK_PROMPT\"", "Invoke-Expression $env:PELK_PROMPT"},
      {"claude -p \"$PELK_PROMPT\" --x \"$PELK_PROMPT\"", "claude -p $env:PELK_PROMPT --x $env:PELK_PROMPT"},
      {"cd $PELK_PROJECT && eval \"$PELK_PROMPT\"", "cd $env:PELK_PROJECT && Invoke-Expression $env:PELK_PROMPT"},
      {"echo $PELK_PROMPT", "echo $PELK_PROMPT"},  // a bare one stays
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(powershell_prompt_form(in), out) << in;
}

TEST(JobsTexts, StreamCommandsAndEnvironment) {
  // Any occurrence of "stream-json" counts, even inside a shell comment.
  EXPECT_TRUE(is_stream_command("claude -p --output-format stream-json"));
  EXPECT_TRUE(is_stream_command("x # stream-json later"));
  EXPECT_FALSE(is_stream_command("claude -p --output-format json"));

  std::vector<std::string> base = {"HOME=/h",          "PATH=/old", "PELK_PROMPT=stale", "PATHX=keep",
                                   "PELK_PROJECT=old", "PATH=/dup", "PELK_JOB=inherited"};
  // Every PATH, PELK_PROMPT, PELK_PROJECT and PELK_JOB entry is dropped, duplicates included,
  // while names that only start alike (PATHX) stay in order. The three new values follow in a
  // fixed order, and the prompt is kept byte for byte, newline included.
  EXPECT_EQ(job_environment(base, "/tools:/usr/bin", "it's\nmulti", "/w/app"),
            (std::vector<std::string>{"HOME=/h", "PATHX=keep", "PATH=/tools:/usr/bin", "PELK_PROMPT=it's\nmulti",
                                      "PELK_PROJECT=/w/app"}));
  // The job's marker comes first, where the tree kill reads it; an inherited
  // one never survives.
  EXPECT_EQ(job_environment(base, "/t", "p", "/w", "PELK_JOB=run/job"),
            (std::vector<std::string>{"PELK_JOB=run/job", "HOME=/h", "PATHX=keep", "PATH=/t", "PELK_PROMPT=p",
                                      "PELK_PROJECT=/w"}));
}

// A symlinked folder yields both its own path and its target, each with a trailing slash, so
// stream paths under either spelling match; a path that does not exist yields only itself.
TEST(JobsTexts, StreamPrefixesEndInASlash) {
  testing_support::TempDir tmp("pfx");
  std::string real = tmp.at("real");
  std::string link = tmp.at("link");
  ASSERT_TRUE(os::create_dirs(real));
  // Needs a file system where POSIX symlinks can be made.
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(stream_prefixes(link), (std::vector<std::string>{link + "/", real + "/"}));
  EXPECT_EQ(stream_prefixes(real + "/gone"), (std::vector<std::string>{real + "/gone/"}));
}

TEST(JobsTexts, CookingNotice) {
  // The title lower-cases the job name; the body joins the project's display name and the command
  // with " · ".
  Job job = new_job("Fix IT", "claude", Project{"/w/app", ProjectKind::Node, "App"}, "/w/app", "p", AgentSpec{});
  EXPECT_EQ(cooking_title(job), "fix it is cooking");
  EXPECT_EQ(cooking_body(job), "App · claude · watch it on the jobs ring");
  // Any worktree value, even a default one, adds the "own worktree" part.
  job.worktree = Worktree{};
  EXPECT_EQ(cooking_body(job), "App · claude · own worktree · watch it on the jobs ring");
}

// last_step_of takes the last line that is not blank, trims it, and keeps 90 code points, not
// bytes; past that it keeps 90 and adds "…". So 89 "a" plus "éé" (91 code points) gives 89 "a",
// one "é" and "…". Invalid bytes count as one U+FFFD each, and only white space gives no step.
TEST(JobsTexts, LastStep) {
  std::string ninety(90, 'a');
  struct Case {
    std::string text;
    std::optional<std::string> step;
  };
  const Case cases[] = {
      {"hello\n", "hello"},
      {"one\ntwo\n  \n\t\n", "two"},
      {"  \n \r\n", std::nullopt},
      {"", std::nullopt},
      {"done\r\n", "done"},
      {"  indented  ", "indented"},
      {"x\n\u00a0\u2003\n", "x"},  // Unicode white space is blank
      {ninety, ninety},
      {ninety + "é", ninety + "…"},
      {std::string(89, 'a') + "éé", std::string(89, 'a') + "é…"},
      {"step\n" + std::string(8000, '\n'), "step"},
      {"x\n \v\f\t\r\n", "x"},
      {std::string(8000, 'b'), std::string(90, 'b') + "…"},
      {std::string(89, 'a') + "\xFF\xFE", std::string(89, 'a') + "\uFFFD…"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_step_of(c.text), c.step) << c.text;
}

// Lines are held per pipe until their LF; an assistant text line prints its text and a blank line.
TEST(JobsTexts, StreamLinesAreCutAtLineFeedsAcrossReads) {
  JobStream s;
  s.stream = true;
  std::string line1 = R"({"type":"assistant","message":{"content":[{"type":"text","text":"hi"}]}})";
  // A read that ends inside a line gives only the complete lines.
  EXPECT_EQ(take_stream_lines(s, Pipe::Out, line1 + "\n{\"type\":\"sys"), "hi\n\n");
  EXPECT_EQ(s.rest(Pipe::Out).bytes, "{\"type\":\"sys");
  // The system line adds no text but records its session id, the CR before the LF is dropped, a
  // non-JSON line passes through as is, and an empty line prints nothing.
  EXPECT_EQ(take_stream_lines(s, Pipe::Out, "tem\",\"session_id\":\"s1\"}\r\nplain text\n\n"), "plain text\n");
  EXPECT_EQ(s.state.session_id, "s1");
  EXPECT_TRUE(s.rest(Pipe::Out).bytes.empty());

  // A line far longer than a read is summarised once, when its LF arrives.
  std::string big = std::string(R"({"type":"assistant","message":{"content":[{"type":"text","text":")") +
                    std::string(20000, 'z') + "\"}]}}";
  std::string got;
  // Feeding 8192-byte slices: nothing comes out until the LF, so the line is parsed once, whole.
  for (std::size_t i = 0; i < big.size(); i += 8192) got += take_stream_lines(s, Pipe::Out, big.substr(i, 8192));
  EXPECT_EQ(got, "");
  EXPECT_EQ(take_stream_lines(s, Pipe::Out, "\n"), std::string(20000, 'z') + "\n\n");
}

// Each pipe has its own unfinished-line buffer, so standard error text is emitted at once and
// never joins the half-read result line on standard output.
TEST(JobsTexts, StandardErrorNeverSplicesIntoAStreamLine) {
  JobStream s;
  s.stream = true;
  std::string result = R"({"type":"result","subtype":"success","session_id":"s9","result":")" + std::string(9000, 'r') +
                       "\"}";
  // Standard error writes a warning while the result line is half read.
  EXPECT_EQ(take_stream_lines(s, Pipe::Out, result.substr(0, 8192)), "");
  EXPECT_EQ(take_stream_lines(s, Pipe::Err, "warning: low disk\n"), "warning: low disk\n");
  EXPECT_EQ(take_stream_lines(s, Pipe::Err, "half a warn"), "");
  // A result line prints its result after "✦ " and sets both result_ok and the session id.
  EXPECT_EQ(take_stream_lines(s, Pipe::Out, result.substr(8192) + "\n"), "✦ " + std::string(9000, 'r') + "\n");
  EXPECT_EQ(s.state.result_ok, true);
  EXPECT_EQ(s.state.session_id, "s9");
  // Each pipe's unfinished line is flushed on its own at the end.
  EXPECT_EQ(take_pipe_rest(s, Pipe::Out), "");
  EXPECT_EQ(take_pipe_rest(s, Pipe::Err), "half a warn\n");
}

// take_plain_text holds back an incomplete UTF-8 tail per pipe, at most 3 bytes, and joins it to
// the next read of the same pipe.
TEST(JobsTexts, PlainTextKeepsCharactersSplitBetweenReads) {
  const std::string text = "aé€𝄞z";  // 1, 2, 3 and 4 bytes
  // Every cut of the text into two reads gives the text back.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    JobStream s;
    std::string out = take_plain_text(s, Pipe::Out, std::string_view(text).substr(0, cut));
    EXPECT_LE(s.rest(Pipe::Out).bytes.size(), 3u);
    // The other pipe's reads never meet this one's cut sequence.
    EXPECT_EQ(take_plain_text(s, Pipe::Err, "!"), "!");
    out += take_plain_text(s, Pipe::Out, std::string_view(text).substr(cut));
    // take_pipe_rest hands out what is still held, so the last cut is not lost.
    out += take_pipe_rest(s, Pipe::Out);
    EXPECT_EQ(out, text) << cut;
  }
  // Invalid bytes are still replaced, and a sequence cut by the pipe's end
  // becomes U+FFFD then.
  struct Case {
    std::vector<std::string> reads;
    std::string text;
  } cases[] = {
      {{"a\xFF", "b"}, "a\uFFFDb"},
      {{"a\xE2\x82"}, "a\uFFFD"},
      {{"a\xE2", "\x82x"}, "a\uFFFDx"},
      {{"\xC3", "\xC3", "\xA9"}, "\uFFFDé"},
      {{"\xF0\x9D\x84", "\x9E"}, "𝄞"},
      // Long ASCII runs are checked a word at a time: a bad byte anywhere in
      // or after one is still found.
      {{std::string(40, 'a') + "\xFF" + std::string(40, 'b')}, std::string(40, 'a') + "\uFFFD" + std::string(40, 'b')},
      {{std::string(64, 'a') + "é\x80"}, std::string(64, 'a') + "é\uFFFD"},
      {{std::string(31, 'a') + "\xC3", "\xA9" + std::string(33, 'b')},
       std::string(31, 'a') + "é" + std::string(33, 'b')},
  };
  for (const Case& c : cases) {
    JobStream s;
    std::string got;
    for (const std::string& r : c.reads) got += take_plain_text(s, Pipe::Out, r);
    got += take_pipe_rest(s, Pipe::Out);
    EXPECT_EQ(got, c.text) << c.reads.size();
  }
}

// Memory keeps a job's head and newest part: whole, byte for byte, while
// they hold everything; past that the head, one line on what was left out
// and where it all is, and the newest bytes, cut between characters.
TEST(JobsTexts, OutputKeepsItsHeadAndNewestPartWithinBounds) {
  constexpr std::size_t kHead = JobOutput::kHeadBytes, kTail = JobOutput::kTailBytes;
  // Reads of varying sizes, 1 + (i·7919 mod 8192) bytes capped at what is left, each a single
  // letter that cycles through the alphabet.
  auto fill = [](JobOutput& out, std::string& all, std::size_t bytes) {
    for (std::size_t i = 0; all.size() < bytes; ++i) {
      std::string read(std::min(1 + (i * 7919) % 8192, bytes - all.size()), static_cast<char>('a' + i % 26));
      out.append(read);
      all += read;
    }
  };
  // Sizes up to kHead + kTail, the last one exactly at the limit, are kept whole with nothing left
  // out.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, kHead + kTail - 1, kHead + kTail}) {
    JobOutput out;
    std::string all;
    fill(out, all, size);
    EXPECT_EQ(out.size(), all.size());
    EXPECT_EQ(out.left_out(), 0u);
    EXPECT_TRUE(out.text("/logs/x.log") == all) << "kept whole at " << all.size() << " bytes";
  }

  JobOutput big;
  std::string all = "$ head\n\n";
  big.append(all);
  fill(big, all, 3 * (kHead + kTail) + 12345);
  std::string text = big.text("/p/.pelk/out/logs/x.log");
  // The bytes between the head and the newest part, which the note reports.
  std::size_t gap = all.size() - kHead - kTail;
  EXPECT_EQ(big.size(), all.size());
  EXPECT_EQ(big.left_out(), gap);
  std::string digits = std::to_string(gap);
  // Puts a comma before every third digit from the right: 1234567 becomes "1,234,567".
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  std::string note = "\n\n[… " + digits + " bytes left out here; the whole output is in /p/.pelk/out/logs/x.log]\n\n";
  EXPECT_TRUE(text == all.substr(0, kHead) + note + all.substr(all.size() - kTail)) << text.substr(kHead, 200);
  // Without a log path the note omits the "whole output is in" clause.
  EXPECT_EQ(big.text().find("whole output"), std::string::npos) << "no log, no place named";

  // Three-byte characters across both cuts: the text stays valid UTF-8.
  JobOutput wide;
  std::string euro = "\xE2\x82\xAC";
  // Enough three-byte characters that both the head cut and the ring cut can land inside one; the
  // size bound allows for the note and the trimmed bytes.
  for (std::size_t n = 0; n < (kHead + 2 * kTail) / 3 + 7; ++n) wide.append(euro);
  EXPECT_TRUE(is_valid_utf8(wide.text()));
  EXPECT_LE(wide.text().size(), kHead + kTail + 200);
}

// The newest part is a ring: whatever the sizes of the reads (one larger than
// the ring, reads that wrap it, one character), the text is the same.
TEST(JobsTexts, OutputTextDoesNotDependOnTheReadSizes) {
  constexpr std::size_t kHead = JobOutput::kHeadBytes, kTail = JobOutput::kTailBytes;
  std::string all;
  for (std::size_t i = 0; all.size() < 2 * kHead + kTail + 77; ++i) all += "line " + std::to_string(i) + " é\n";
  // Reads end between characters, as the capture hands them on.
  auto made = [&](std::size_t read) {
    JobOutput out;
    for (std::size_t at = 0, end; at < all.size(); at = end) {
      end = std::min(at + read, all.size());
      while (end < all.size() && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80) ++end;
      out.append(std::string_view(all).substr(at, end - at));
    }
    return out;
  };
  JobOutput whole = made(all.size());
  std::string want = whole.text("/x.log");
  // One byte is spared at each cut because cutting between characters may drop part of a character
  // there.
  EXPECT_TRUE(want.starts_with(all.substr(0, kHead - 1))) << "the head";
  EXPECT_TRUE(want.ends_with(all.substr(all.size() - kTail + 1))) << "the newest part";
  // At least the plain gap, since trimming to character boundaries may leave out a few bytes more.
  EXPECT_GE(whole.left_out(), all.size() - kHead - kTail);
  // Sizes just over and under the ring, larger than the whole tail, an odd size and single bytes
  // must all give the same left-out count and text as one whole read.
  for (std::size_t read : {kTail + 1, kTail - 1, std::size_t{65536}, std::size_t{8191}, std::size_t{1}}) {
    JobOutput out = made(read);
    EXPECT_EQ(out.size(), all.size());
    EXPECT_EQ(out.left_out(), whole.left_out()) << read;
    EXPECT_TRUE(out.text("/x.log") == want) << read;
  }
}

TEST(JobsTexts, AnUnendedStreamLineIsCappedAndPassedOnAsText) {
  JobStream s;
  s.stream = true;
  const std::string chunk(8192, 'x');
  std::string got;
  std::size_t fed = 0;
  // Feeds past kLineCap plus one chunk, so the cap must kick in at least once.
  while (fed <= kLineCap + chunk.size()) {
    got += take_stream_lines(s, Pipe::Out, chunk);
    fed += chunk.size();
    // The held rest never grows beyond the cap plus one read.
    ASSERT_LE(s.rest(Pipe::Out).bytes.size(), kLineCap + chunk.size());
  }
  EXPECT_GE(got.size(), kLineCap);
  EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
  // The rest of the overlong line up to its LF is text as well; a JSON value
  // after it is not parsed from the middle of that line.
  got += take_stream_lines(s, Pipe::Out,
                           R"(x{"type":"result","subtype":"success"})"
                           "\n");
  EXPECT_FALSE(s.state.result_ok);
  // Every fed byte comes out as text: the trailing 38 characters plus the LF add 39.
  EXPECT_EQ(got.size(), fed + 39);
  EXPECT_TRUE(got.ends_with(R"(x{"type":"result","subtype":"success"})"
                            "\n"));
  // The next line is read as a stream line again.
  EXPECT_EQ(take_stream_lines(s, Pipe::Out,
                              R"({"type":"result","subtype":"success"})"
                              "\n"),
            "✦ success\n");
  EXPECT_TRUE(s.rest(Pipe::Out).bytes.empty());
}

// find_recipe matches the whole name under ASCII case folding, searching depth first so a child
// comes before the next sibling, and gives an empty result on no match.
TEST(JobsTexts, FindRecipeAndFollowUpSteps) {
  auto r = [](std::string name) {
    Recipe x;
    x.name = std::move(name);
    return x;
  };
  Recipe parent = r("Git");
  Recipe deploy = r("deploy");
  deploy.run = "inner";
  parent.children = std::vector<Recipe>{r("Push"), deploy};
  Recipe later = r("Deploy");
  later.run = "outer";
  std::vector<Recipe> tree = {r("Fix"), parent, later};

  EXPECT_EQ(find_recipe("DEPLOY", tree)->run, "inner") << "children come before the next sibling";
  EXPECT_EQ(find_recipe("git", tree)->children->size(), 2u) << "a copy with its children";
  EXPECT_FALSE(find_recipe("Pus", tree));
  Recipe accented = r("é");
  EXPECT_FALSE(find_recipe("É", {accented})) << "ASCII case folding only";

  Recipe chain = r("Build");
  chain.then = std::vector<ChainStep>{ChainStep{std::string("push")}, ChainStep{std::string("missing")},
                                      ChainStep{Box<Recipe>(r("Inline"))}, ChainStep{std::string("Deploy")}};
  // follow_up_steps resolves named steps with find_recipe, skips names that match nothing, keeps
  // inline recipes as given, and keeps the order.
  std::vector<Recipe> steps = follow_up_steps(chain, tree);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].name, "Push");
  EXPECT_EQ(steps[1].name, "Inline");
  EXPECT_EQ(steps[2].run, "inner");
  EXPECT_TRUE(follow_up_steps(r("none"), tree).empty());
}

// Confirm false or absent asks nothing; true, or a yes/true/on word in any case with Unicode white
// space trimmed, asks the default question built from the lower-cased name.
TEST(JobsTexts, ConfirmPrompt) {
  auto with = [](std::optional<Confirm> c) {
    Recipe x;
    x.name = "Ship IT";
    x.confirm = std::move(c);
    return confirm_prompt(x);
  };
  const std::optional<std::string> asks = "ship it? fr?";
  EXPECT_EQ(with(std::nullopt), std::nullopt);
  EXPECT_EQ(with(Confirm{false}), std::nullopt);
  EXPECT_EQ(with(Confirm{true}), asks);
  for (const char* yes : {"yes", "Yes", " TRUE ", "on", "\u00a0On\t"})
    EXPECT_EQ(with(Confirm{std::string(yes)}), asks) << yes;
  // Empty, blank and no/off/false words ask nothing.
  for (const char* no : {"", "   ", "no", "No", "OFF", "false"})
    EXPECT_EQ(with(Confirm{std::string(no)}), std::nullopt) << no;
  // Any other text becomes the question itself, trimmed.
  EXPECT_EQ(with(Confirm{std::string("  Really Push?  ")}), "Really Push?");
}

TEST(JobsTexts, FirstWordAndInstalledCheck) {
  EXPECT_EQ(first_word("  claude -p x"), "claude");
  // First words end at Unicode white space, no-break space included.
  EXPECT_EQ(first_word("gemini\u00a0-p"), "gemini");
  EXPECT_EQ(first_word(" \t"), "");
  // A blank command has no program to check and counts as installed.
  EXPECT_TRUE(is_installed(""));
  EXPECT_TRUE(is_installed("   "));
  EXPECT_TRUE(is_installed("eval \"$PELK_PROMPT\""));
  EXPECT_FALSE(is_installed("Eval \"$PELK_PROMPT\"")) << "eval is matched exactly";
  // Otherwise the first word is looked up as a program; this relies on sh existing on the
  // machine's path and as /bin/sh.
  EXPECT_FALSE(is_installed("surely-not-a-program-here --x"));
  EXPECT_TRUE(is_installed("sh -c true"));
  EXPECT_TRUE(is_installed("/bin/sh -c true"));
  EXPECT_FALSE(is_installed("/tmp -c true")) << "a folder is no program";
}

// Every value is single-quoted, each embedded ' written as '\'', so nothing in it expands, $HOME
// in PATH included. The script deletes itself, sets the window title with an OSC 0 sequence, runs
// the command only when the prompt is not empty, and then execs a login shell of the given name.
TEST(JobsTexts, ShellRunScript) {
  Project p{"/w/it's app", ProjectKind::Generic, "It's App"};
  // PATH is the tool path's value itself: a `"$PATH"` here would export what
  // the login profile left.
  EXPECT_EQ(shell_run_script("bash", "claude \"$PELK_PROMPT\"", "fix it's\nsecond line", p, "/w/it's app/sub",
                             "/h/.pelk/run/x.sh", "/h/.local/bin:/o'k/bin:$HOME/bin"),
            "cd '/w/it'\\''s app/sub'\n"
            "export PATH='/h/.local/bin:/o'\\''k/bin:$HOME/bin'\n"
            "export PELK_PROJECT='/w/it'\\''s app'\n"
            "export PELK_PROMPT='fix it'\\''s\nsecond line'\n"
            "rm -f '/h/.pelk/run/x.sh'\n"
            "printf '\\033]0;%s\\007' 'Pelk · It'\\''s App'\n"
            "[ -n \"$PELK_PROMPT\" ] && claude \"$PELK_PROMPT\"\n"
            "exec bash -l\n");
  // An empty prompt still gets an export, as an empty quoted value.
  EXPECT_NE(shell_run_script("bash", "x", "", p, "/d", "/s", "/p").find("export PELK_PROMPT=''\n"), std::string::npos);
  // A typographic apostrophe needs nothing in a POSIX shell.
  EXPECT_NE(shell_run_script("bash", "x", "it’s", p, "/d", "/s", "/p").find("export PELK_PROMPT='it’s'\n"),
            std::string::npos);
  // The final exec uses the shell name passed first.
  EXPECT_TRUE(shell_run_script("sh", "x", "", p, "/d", "/s", "/p").ends_with("\nexec sh -l\n"));
}

// The typographic ’ is doubled like the ASCII ', since PowerShell takes both as single quotes; the
// command goes through powershell_prompt_form, and no PATH line is written.
TEST(JobsTexts, PowerShellRunScript) {
  Project p{"C:\\w\\app", ProjectKind::Generic, "app"};
  EXPECT_EQ(powershell_run_script("claude \"$PELK_PROMPT\"", "it's it’s\nnext", p, "C:\\w\\app",
                                  "C:\\h\\.pelk\\run\\x’;calc;’.ps1"),
            "Set-Location -LiteralPath 'C:\\w\\app'\n"
            "$env:PELK_PROJECT = 'C:\\w\\app'\n"
            "$env:PELK_PROMPT = 'it''s it’’s\nnext'\n"
            "Remove-Item -LiteralPath 'C:\\h\\.pelk\\run\\x’’;calc;’’.ps1' -ErrorAction SilentlyContinue\n"
            "$Host.UI.RawUI.WindowTitle = 'Pelk · app'\n"
            "if ($env:PELK_PROMPT) { claude $env:PELK_PROMPT }\n");
}

TEST(JobsTexts, TerminalTable) {
  TerminalWindow w{"Pelk · app", "/w/app", {"/bin/bash", "-l", "/h/.pelk/run/x.sh"}};
  using V = std::vector<std::string>;
  const std::pair<const char*, V> cases[] = {
      {"x-terminal-emulator", {"-T", "Pelk · app", "-e", "/bin/bash", "-l", "/h/.pelk/run/x.sh"}},
      {"gnome-terminal", {"--working-directory=/w/app", "--", "/bin/bash", "-l", "/h/.pelk/run/x.sh"}},
      {"konsole", {"--workdir", "/w/app", "-e", "/bin/bash", "-l", "/h/.pelk/run/x.sh"}},
      {"xfce4-terminal",
       {"--title", "Pelk · app", "--working-directory", "/w/app", "-x", "/bin/bash", "-l", "/h/.pelk/run/x.sh"}},
      {"kitty", {"--title", "Pelk · app", "--directory", "/w/app", "/bin/bash", "-l", "/h/.pelk/run/x.sh"}},
      {"alacritty",
       {"--title", "Pelk · app", "--working-directory", "/w/app", "-e", "/bin/bash", "-l", "/h/.pelk/run/x.sh"}},
      {"xterm", {"-T", "Pelk · app", "-e", "/bin/bash", "-l", "/h/.pelk/run/x.sh"}},
  };
  // The table's order and count are fixed, with the names listed in the same order as the rows.
  ASSERT_EQ(terminal_names().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(terminal_names()[i], cases[i].first) << "table order";
    EXPECT_EQ(terminal_args(cases[i].first, w), cases[i].second) << cases[i].first;
  }
  // A name the table does not know yields an empty result.
  EXPECT_FALSE(terminal_args("wt", w));
}

}  // namespace
}  // namespace pelk
