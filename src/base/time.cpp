// UTC clock readings and their RFC 3339 and file-name texts.
#include "base/time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace pelk {

namespace {

// Whole seconds (floored) and the nanoseconds past them, so times before 1970
// still give a fraction in [0, 1e9).
void split(SysTime t, std::time_t& secs, long long& nanos) {
  auto ns = t.time_since_epoch().count();
  long long s = ns / 1'000'000'000;
  long long r = ns % 1'000'000'000;
  if (r < 0) {
    r += 1'000'000'000;
    s -= 1;
  }
  secs = static_cast<std::time_t>(s);
  nanos = r;
}

}  // namespace

SysTime utc_now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

std::string rfc3339(SysTime t) {
  std::time_t secs;
  long long nanos;
  split(t, secs, nanos);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0)
      out += fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0)
      out += fmt::format(".{:06}", nanos / 1'000);
    else
      out += fmt::format(".{:09}", nanos);
  }
  out += 'Z';
  return out;
}

std::string file_stamp(SysTime t) {
  std::time_t secs;
  long long nanos;
  split(t, secs, nanos);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H-%M-%S", &tm);
  return std::string(buf, n);
}

}  // namespace pelk
