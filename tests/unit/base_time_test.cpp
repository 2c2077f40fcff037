/*
 * Checks the UTC formatters against fixed instants built from seconds plus nanoseconds since the
 * epoch, and checks that utc_now reads the system clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/time.hpp"

namespace pelk {
namespace {

SysTime at(long long secs, long long nanos) {
  return SysTime(std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos));
}

// The fraction uses 0, 3, 6 or 9 digits, the fewest that hold it exactly: 1'500'000 ns needs six
// digits (.001500), and 500'000'000 needs three (.500).
TEST(BaseTime, Rfc3339FractionDigits) {
  const long long t = 1772373909;  // 2026-03-01T14:05:09Z
  struct Case {
    long long secs, nanos;
    const char* want;
  } cases[] = {
      {t, 0, "2026-03-01T14:05:09Z"},
      {t, 500'000'000, "2026-03-01T14:05:09.500Z"},
      {t, 1'000'000, "2026-03-01T14:05:09.001Z"},
      {t, 1'500'000, "2026-03-01T14:05:09.001500Z"},
      {t, 120'000, "2026-03-01T14:05:09.000120Z"},
      {t, 1, "2026-03-01T14:05:09.000000001Z"},
      {t, 123'456'789, "2026-03-01T14:05:09.123456789Z"},
      {t, 999'999'999, "2026-03-01T14:05:09.999999999Z"},
      {0, 0, "1970-01-01T00:00:00Z"},
      {-1, 250'000'000, "1969-12-31T23:59:59.250Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
  };
  // The -1 second case shows that an instant before the epoch still prints its positive fraction
  // after the earlier second.
  for (const auto& c : cases) EXPECT_EQ(rfc3339(at(c.secs, c.nanos)), c.want) << c.secs << "+" << c.nanos;
}

TEST(BaseTime, FileStampHasNoColons) {
  // file_stamp drops the fraction and puts hyphens where the time had colons.
  EXPECT_EQ(file_stamp(at(1772373909, 987'654'321)), "2026-03-01T14-05-09");
  EXPECT_EQ(file_stamp(at(0, 0)), "1970-01-01T00-00-00");
}

TEST(BaseTime, UtcNowFollowsTheSystemClock) {
  // Reading the system clock on both sides bounds the value utc_now may return.
  auto before = std::chrono::system_clock::now();
  SysTime now = utc_now();
  auto after = std::chrono::system_clock::now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace pelk
