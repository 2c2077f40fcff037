/*
 * Tests how log lines are built and written. format_log_line turns a level, a place and a text
 * into one line of the form "pelk: level: where: what\n": it escapes control bytes and malformed
 * UTF-8, and it cuts long text to kMaxLogLine. log, log_error, log_if_failed and caught_exception
 * send their lines through that format, and LogCapture collects what they write. A consecutive
 * repeat is counted instead of written again. The last test points standard error at a file and
 * checks that lines written from many threads arrive whole.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "os/log.hpp"
#include "os/os.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace pelk::os {
namespace {

using testing_support::LogCapture;

// One table row: the level, place and text passed in, and the exact line expected back, newline
// included. The name only labels the case.
struct FormatCase {
  const char* name;
  LogLevel level;
  std::string where;
  std::string what;
  std::string line;
  // gtest calls PrintTo when it prints a parameter, so a failure shows the case name instead of
  // the raw bytes of every field.
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class LogFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(LogFormat, WritesOneEscapedLine) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(format_log_line(c.level, c.where, c.what), c.line);
}

// Newline, carriage return, tab and backslash become two-character escapes. Other control bytes
// become a backslash-x with two lowercase hex digits. Well-formed UTF-8 passes through unchanged,
// while each byte of a malformed sequence is escaped on its own. The place gets the same escaping
// as the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFormat,
    testing::Values(
        FormatCase{"plain", LogLevel::Warning, "prefs", "saving failed", "pelk: warning: prefs: saving failed\n"},
        FormatCase{"levels", LogLevel::Info, "start", "ready", "pelk: info: start: ready\n"},
        FormatCase{"error_level", LogLevel::Error, "jobs", "x", "pelk: error: jobs: x\n"},
        FormatCase{"line_breaks", LogLevel::Warning, "git", "fatal: a\nhint: b\r\n",
                   "pelk: warning: git: fatal: a\\nhint: b\\r\\n\n"},
        FormatCase{"tab_and_backslash", LogLevel::Warning, "w", "a\tb\\n", "pelk: warning: w: a\\tb\\\\n\n"},
        FormatCase{"control_bytes_and_colours", LogLevel::Warning, "w", std::string("\x1b[31mred\0", 9),
                   "pelk: warning: w: \\x1b[31mred\\x00\n"},
        FormatCase{"utf8_kept", LogLevel::Warning, "w", "caf\xC3\xA9 \xE2\x9C\x93",
                   "pelk: warning: w: caf\xC3\xA9 \xE2\x9C\x93\n"},
        FormatCase{"malformed_utf8_escaped", LogLevel::Warning, "w", "a\xC3(\xED\xA0\x80",
                   "pelk: warning: w: a\\xc3(\\xed\\xa0\\x80\n"},
        FormatCase{"where_escaped_too", LogLevel::Warning, "a\nb", "c", "pelk: warning: a\\nb: c\n"}));

// Long texts are cut to the bound on a whole unit: never inside a UTF-8
// character or an escape.
TEST(LogBound, CutsLongLinesOnAWholeUnit) {
  // The units are one plain byte, two multi-byte UTF-8 characters, a byte that escapes to two
  // characters and one that escapes to four. Three thousand of any of them is far past the bound,
  // so every run is cut.
  for (std::string unit : {std::string("x"), std::string("\xC3\xA9"), std::string("\xE2\x9C\x93"), std::string("\n"),
                           std::string("\x01")}) {
    std::string what;
    for (int i = 0; i < 3000; ++i) what += unit;
    std::string line = format_log_line(LogLevel::Warning, "w", what);
    EXPECT_LE(line.size(), kMaxLogLine);
    EXPECT_GE(line.size(), kMaxLogLine - 8);
    // A cut line ends with a fixed four-byte marker and then the newline, so the body is
    // everything before those four bytes.
    ASSERT_EQ(line.substr(line.size() - 4), "\xE2\x80\xA6\n") << line;
    std::string body = line.substr(0, line.size() - 4);
    EXPECT_TRUE(is_valid_utf8(body));
    EXPECT_EQ(body.find('\n'), std::string::npos);
    // Counts the backslashes at the end of the body. An odd count means a two-character escape
    // lost its second half at the cut.
    std::size_t slashes = body.size() - body.find_last_not_of('\\') - 1;
    EXPECT_EQ(slashes % 2, 0u) << "an escape cut in two";
    if (unit == "\x01") {
      // The prefix "pelk: warning: w: " is 18 bytes, and each 0x01 byte becomes four bytes, so a
      // cut on whole escapes leaves a multiple of 4 after the prefix.
      EXPECT_EQ((body.size() - std::string("pelk: warning: w: ").size()) % 4, 0u);
    }
  }
  // Text under the bound is written whole, with no marker.
  std::string fits(200, 'y');
  EXPECT_EQ(format_log_line(LogLevel::Info, "w", fits), "pelk: info: w: " + fits + "\n");
}

TEST(LogError, NamesTheKindUnlessGeneral) {
  LogCapture log;
  // An Io error gets its kind appended as "(io)". A fail with no kind is general and gets no
  // suffix. An empty context is dropped together with its colon, and log_if_failed writes nothing
  // for an OK Status.
  log_error("prefs", "saving /p", fail("No space left on device", ErrorKind::Io));
  log_error("reveal", "", fail("no file manager"));
  log_if_failed("x", "never", Status{});
  log_if_failed("clipboard", "copying", Status{fail("no display")});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "pelk: warning: prefs: saving /p: No space left on device (io)\n",
                             "pelk: warning: reveal: no file manager\n",
                             "pelk: warning: clipboard: copying: no display\n",
                         }));
}

TEST(LogCaught, TurnsTheExceptionIntoAnErrorOfItsKind) {
  LogCapture log;
  Error oom, broken, other;
  try {
    throw std::bad_alloc();
  } catch (...) {
    // caught_exception reads the exception being handled, so each call has to sit inside its catch
    // block.
    oom = caught_exception("worker");
  }
  try {
    throw std::runtime_error("bad\nstate");
  } catch (...) {
    broken = caught_exception("command", "open_wheel");
  }
  try {
    throw 5;
  } catch (...) {
    other = caught_exception("thread");
  }
  // Running out of memory is logged plainly, with no "exception:" prefix and no kind suffix. The
  // returned Error keeps the raw text, newline and all, while the log line escapes it. A second
  // argument joins the place after a space.
  EXPECT_EQ(oom.kind, ErrorKind::OutOfMemory);
  EXPECT_EQ(oom.text, "out of memory");
  EXPECT_EQ(broken.kind, ErrorKind::Internal);
  EXPECT_EQ(broken.text, "bad\nstate");
  EXPECT_EQ(other.kind, ErrorKind::Internal);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "pelk: error: worker: out of memory\n",
                             "pelk: error: command open_wheel: exception: bad\\nstate (internal)\n",
                             "pelk: error: thread: exception: unknown exception (internal)\n",
                         }));
}

// A flood of one failure (a log on a full disk) is one line and a count.
TEST(LogRepeats, CountsALineThatComesAgainInsteadOfWritingIt) {
  LogCapture caught;
  // Only back-to-back repeats are counted. The three identical lines give one written line and
  // then "came again 2 times", which appears once a different line arrives. The final x is written
  // again even though it came two lines earlier, and a single repeat reads "1 time".
  for (int i = 0; i < 3; ++i) log(LogLevel::Warning, "job log", "writing: No space left on device");
  log(LogLevel::Warning, "prefs", "x");
  log(LogLevel::Warning, "prefs", "y");
  log(LogLevel::Warning, "prefs", "y");
  log(LogLevel::Warning, "prefs", "x");
  EXPECT_EQ(caught.lines(), (std::vector<std::string>{
                                "pelk: warning: job log: writing: No space left on device\n",
                                "pelk: info: log: the line before came again 2 times\n",
                                "pelk: warning: prefs: x\n",
                                "pelk: warning: prefs: y\n",
                                "pelk: info: log: the line before came again 1 time\n",
                                "pelk: warning: prefs: x\n",
                            }));
}

// Standard error shared by many threads: each line arrives whole.
TEST(LogStderr, ConcurrentWritersNeverMixWithinALine) {
  testing_support::TempDir dir("log");
  std::string path = dir.path() + "/stderr";
  int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  // Keeps the real standard error, points descriptor 2 at the file and closes the extra
  // descriptor. Standard error is restored only after every thread has joined.
  int saved = ::dup(2);
  ASSERT_GE(::dup2(file, 2), 0);
  ::close(file);

  constexpr int kThreads = 8, kLines = 200;
  // Each thread has its own letter and its own length, from 300 up to 650 characters, plus an
  // index. A line with mixed-in bytes from another thread therefore matches no expected line.
  auto what = [](int t, int i) { return std::string(300 + t * 50, static_cast<char>('a' + t)) + std::to_string(i); };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, what] {
      for (int i = 0; i < kLines; ++i) log(LogLevel::Info, "t" + std::to_string(t), what(t, i));
    });
  for (auto& th : threads) th.join();
  ::dup2(saved, 2);
  ::close(saved);

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) {
      std::string line = format_log_line(LogLevel::Info, "t" + std::to_string(t), what(t, i));
      // getline strips the newline, so the expected lines drop their last character.
      expected.insert(line.substr(0, line.size() - 1));
    }
  auto text = read_file(path);
  ASSERT_TRUE(text.ok());
  std::istringstream in(*text);
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) ASSERT_TRUE(expected.count(line)) << line;
  // 8 threads times 200 lines gives 1600: none lost and none merged.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace pelk::os
