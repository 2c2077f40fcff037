/*
 * These tests check how UniqueFd owns a raw descriptor and how start_thread sets up a thread.
 * Moving a UniqueFd passes ownership without closing anything. The last owner closes the
 * descriptor when it goes out of scope. Assigning over a handle closes the descriptor it held, and
 * release hands the descriptor back unclosed. start_thread is checked for the thread's name and
 * its stack size.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <string>

#include "os/os.hpp"

namespace pelk::os {
namespace {

// F_GETFD returns -1 only when the descriptor is not open, so this probes openness without
// changing the descriptor.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(OsUniqueFd, OneOwnerClosesOnce) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  UniqueFd read_end(p[0]);
  {
    UniqueFd write_end(p[1]);
    UniqueFd moved = std::move(write_end);
    // A moved-from handle reports itself invalid, so its destructor has nothing to close.
    EXPECT_FALSE(write_end.valid());
    EXPECT_TRUE(is_open(p[1])) << "moving is no closing";
    ASSERT_TRUE(write_all(moved.get(), "x"));
  }
  EXPECT_FALSE(is_open(p[1])) << "the last owner closes";

  // Assigning over a handle closes the descriptor it held.
  int q[2];
  ASSERT_EQ(::pipe(q), 0);
  UniqueFd other(q[0]);
  read_end = std::move(other);
  EXPECT_FALSE(is_open(p[0]));
  EXPECT_EQ(read_end.get(), q[0]);

  // Released: ours to close, the handle forgets it.
  int raw = read_end.release();
  EXPECT_FALSE(read_end.valid());
  EXPECT_TRUE(is_open(raw));
  ::close(raw);
  UniqueFd write_q(q[1]);
  // An explicit close reports success, and the descriptor is shut at once rather than when the
  // handle is destroyed.
  EXPECT_TRUE(write_q.close());
  EXPECT_FALSE(is_open(q[1]));
}

TEST(OsThread, RunsWithItsNameAndStack) {
  struct Case {
    std::string name, seen_as;
  } cases[] = {{"pelk-gen-config", "pelk-gen-config"}, {"a-name-longer-than-fifteen", "a-name-longer-t"}};
  for (const auto& c : cases) {
    std::string name;
    std::size_t stack = 0;
    auto t = start_thread(c.name, 8u << 20, [&] {
      char buf[16] = {};
      ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
      name = buf;
      pthread_attr_t attr;
      ::pthread_getattr_np(::pthread_self(), &attr);
      ::pthread_attr_getstacksize(&attr, &stack);
      ::pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(t) << t.error();
    t->join();
    EXPECT_EQ(name, c.seen_as);
    // The stack is checked to be at least the 8 MiB requested (8u << 20), not exactly that size.
    EXPECT_GE(stack, 8u << 20);
  }
}

}  // namespace
}  // namespace pelk::os
