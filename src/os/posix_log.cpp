// The log (os/log.hpp) on POSIX: each line is made in a buffer on the stack,
// so logging allocates nothing and still works when memory has run out, then
// written to standard error with one write under a lock.
#include "os/log.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "os/os.hpp"

namespace pelk::os {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// A line being made: appends whole units (an escaped byte, a UTF-8 character)
// only, and remembers when one did not fit.
class LineBuffer {
 public:
  // Room for the ellipsis and the line feed stays free to the end.
  bool put(std::string_view unit) {
    if (cut_ || size_ + unit.size() > kMaxLogLine - kEllipsis.size() - 1) {
      cut_ = true;
      return false;
    }
    for (char c : unit) buf_[size_++] = c;
    return true;
  }
  bool cut() const { return cut_; }
  std::string_view finish() {
    if (cut_)
      for (char c : kEllipsis) buf_[size_++] = c;
    buf_[size_++] = '\n';
    return {buf_, size_};
  }

 private:
  char buf_[kMaxLogLine];
  std::size_t size_ = 0;
  bool cut_ = false;
};

// The length of the well-formed UTF-8 character at the start of `s`, or 0.
std::size_t utf8_length(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c == 0xE0)
    n = 3, lo = 0xA0;
  else if (c == 0xED)
    n = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF)
    n = 3;
  else if (c == 0xF0)
    n = 4, lo = 0x90;
  else if (c == 0xF4)
    n = 4, hi = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3)
    n = 4;
  else
    return 0;
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

// Copies `text` with control characters, backslashes and malformed UTF-8
// escaped, so that it stays on one line and reads back unambiguously.
void put_escaped(LineBuffer& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size() && !line.cut();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      line.put(text.substr(i, 1));
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (std::size_t n = utf8_length(text.substr(i))) {
        line.put(text.substr(i, n));
        i += n;
        continue;
      }
    }
    char esc[4] = {'\\', 0, 0, 0};
    std::size_t len = 2;
    switch (c) {
      case '\n':
        esc[1] = 'n';
        break;
      case '\r':
        esc[1] = 'r';
        break;
      case '\t':
        esc[1] = 't';
        break;
      case '\\':
        esc[1] = '\\';
        break;
      default:
        esc[1] = 'x';
        esc[2] = kHex[c >> 4];
        esc[3] = kHex[c & 0xF];
        len = 4;
    }
    line.put(std::string_view(esc, len));
    ++i;
  }
}

std::string_view level_word(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "error";
}

std::string_view syslog_priority(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "<6>";
    case LogLevel::Warning:
      return "<4>";
    case LogLevel::Error:
      return "<3>";
  }
  return "<3>";
}

// Whether standard error is the journal's stream: JOURNAL_STREAM holds the
// device and inode of the stream the journal gave the program.
bool stderr_is_journal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  unsigned long long dev = 0, ino = 0;
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st {};
  if (::fstat(2, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == dev && static_cast<unsigned long long>(st.st_ino) == ino;
}

void make_line(LineBuffer& line, LogLevel level, std::string_view where, std::string_view what, bool journal,
               std::string_view subject = {}) {
  if (journal) line.put(syslog_priority(level));
  line.put("pelk: ");
  line.put(level_word(level));
  line.put(": ");
  put_escaped(line, where);
  if (!subject.empty()) {
    line.put(" ");
    put_escaped(line, subject);
  }
  line.put(": ");
  put_escaped(line, what);
}

struct LogDoor {
  std::mutex m;
  std::function<void(std::string_view)> sink;
  // The line written last and how often it came again since, unwritten.
  char last[kMaxLogLine];
  std::size_t last_size = 0;
  unsigned long repeats = 0;
};

// Under the door's lock.
void emit(LogDoor& d, std::string_view text) noexcept {
  if (d.sink) {
    try {
      d.sink(text);
    } catch (...) {
    }  // a test's sink; nothing further to tell
    return;
  }
  // Standard error is the last place to tell anything: a failure here has none.
  (void)write_all(2, text);
}

LogDoor& door() {
  static LogDoor* d = new LogDoor;  // never destroyed: threads may log while the program exits
  return *d;
}

void write_line(LogLevel level, std::string_view where, std::string_view first, std::string_view second,
                std::string_view kind, std::string_view subject = {}) noexcept {
  static const bool journal = stderr_is_journal();
  LineBuffer line;
  make_line(line, level, where, first, journal, subject);
  if (!second.empty()) {
    if (!first.empty()) line.put(": ");
    put_escaped(line, second);
  }
  if (!kind.empty()) {
    line.put(" (");
    line.put(kind);
    line.put(")");
  }
  std::string_view text = line.finish();
  LogDoor& d = door();
  std::lock_guard g(d.m);
  // A line that repeats the one before (a log write failing on a full disk,
  // chunk after chunk) is counted, and the count told before the next other line.
  if (text == std::string_view(d.last, d.last_size)) {
    ++d.repeats;
    return;
  }
  if (d.repeats > 0) {
    char count[24];
    int n = std::snprintf(count, sizeof count, "%lu", d.repeats);
    LineBuffer note;
    make_line(note, LogLevel::Info, "log", "the line before came again ", journal);
    note.put(std::string_view(count, n > 0 ? static_cast<std::size_t>(n) : 0));
    note.put(d.repeats == 1 ? " time" : " times");
    emit(d, note.finish());
    d.repeats = 0;
  }
  std::memcpy(d.last, text.data(), text.size());
  d.last_size = text.size();
  emit(d, text);
}

}  // namespace

void log(LogLevel level, std::string_view where, std::string_view what) { write_line(level, where, what, {}, {}); }

void log_error(std::string_view where, std::string_view what, const Error& error) {
  write_line(LogLevel::Warning, where, what, error.text,
             error.kind == ErrorKind::Failed ? std::string_view() : kind_name(error.kind));
}

Error caught_exception(std::string_view where, std::string_view subject) noexcept {
  Error e;
  e.kind = ErrorKind::Internal;
  const char* what = "unknown exception";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    e.kind = ErrorKind::OutOfMemory;
    what = "out of memory";
  } catch (const std::exception& x) {
    what = x.what();
  } catch (...) {
  }
  if (e.kind == ErrorKind::OutOfMemory)
    write_line(LogLevel::Error, where, what, {}, {}, subject);
  else
    write_line(LogLevel::Error, where, "exception", what, kind_name(e.kind), subject);
  try {
    e.text = what;
  } catch (...) {
    e.kind = ErrorKind::OutOfMemory;
    e.text = "out of memory";  // short enough to need no allocation
  }
  return e;
}

std::string format_log_line(LogLevel level, std::string_view where, std::string_view what) {
  LineBuffer line;
  make_line(line, level, where, what, false);
  return std::string(line.finish());
}

void set_log_sink(std::function<void(std::string_view line)> sink) {
  LogDoor& d = door();
  std::lock_guard g(d.m);
  d.sink = std::move(sink);
  d.last_size = 0;
  d.repeats = 0;
}

}  // namespace pelk::os
