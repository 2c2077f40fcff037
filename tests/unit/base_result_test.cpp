/*
 * Tests Status and Result<T>. fail builds an error from text and an ErrorKind, which is Failed
 * when none is given. PELK_TRY returns early with that error, even from a function whose Result
 * type differs from the tried one. PELK_ASSIGN_OR_RETURN either binds the value or returns the
 * error. Small helpers that return fixed values or errors drive each macro, and the tests check
 * the text, the kind and how often the guarded expression ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/result.hpp"

namespace pelk {
namespace {

// fail gives an error that converts to Status here and to Result<int> in number below.
Status refuse(ErrorKind kind) { return fail("refused", kind); }
Result<int> number(bool ok) {
  if (!ok) return fail("no number", ErrorKind::NotFound);
  return 41;
}

// Counts how often the tried expression runs: a macro must run it once.
Status twice_guarded(int& calls, bool ok) {
  // The comma expression bumps calls before yielding the Status; a macro that evaluated its
  // argument twice would leave calls at 2.
  PELK_TRY((++calls, ok ? Status{} : refuse(ErrorKind::Io)));
  PELK_TRY(Status{});
  return {};
}

TEST(ResultTry, HandsTheErrorOnWithItsKindAndRunsTheExpressionOnce) {
  int calls = 0;
  // With ok false, the first PELK_TRY returns, so the second never runs and the Io kind from
  // refuse must reach the caller.
  Status failed = twice_guarded(calls, false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "refused");
  EXPECT_EQ(failed.error_kind(), ErrorKind::Io);
  EXPECT_EQ(calls, 1);

  calls = 0;
  EXPECT_TRUE(twice_guarded(calls, true).ok());
  EXPECT_EQ(calls, 1);
}

// PELK_TRY on a Result<T> inside a function returning another Result.
Result<std::string> describe(bool ok) {
  // The error from Result<int> has to convert into Result<std::string> with its text and kind
  // kept.
  PELK_TRY(number(ok));
  return std::string("fine");
}

TEST(ResultTry, CrossesResultTypes) {
  EXPECT_EQ(*describe(true), "fine");
  Result<std::string> r = describe(false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no number");
  EXPECT_EQ(r.error_kind(), ErrorKind::NotFound);
}

Result<int> plus_one(bool ok) {
  PELK_ASSIGN_OR_RETURN(int n, number(ok));
  return n + 1;
}

Result<std::unique_ptr<int>> boxed(bool ok) {
  if (!ok) return fail("no box", ErrorKind::OutOfMemory);
  return std::make_unique<int>(7);
}

// A move-only value, into a declaration and into a variable declared before.
Result<int> unbox(bool first, bool second) {
  // unique_ptr cannot be copied, so this compiles only if the macro moves the value out of the
  // temporary result.
  PELK_ASSIGN_OR_RETURN(auto a, boxed(first));
  std::unique_ptr<int> b;
  PELK_ASSIGN_OR_RETURN(b, boxed(second));
  return *a + *b;
}

TEST(ResultAssignOrReturn, GivesTheValueOrLeavesWithTheError) {
  EXPECT_EQ(*plus_one(true), 42);
  EXPECT_EQ(plus_one(false).error_kind(), ErrorKind::NotFound);

  // Each box holds 7, so two successes give 7 + 7 = 14.
  EXPECT_EQ(*unbox(true, true), 14);
  Result<int> r = unbox(true, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no box");
  EXPECT_EQ(r.error_kind(), ErrorKind::OutOfMemory);
}

// A result the caller keeps is copied from, never moved out of.
Result<std::string> echo(const Result<std::string>& kept) {
  // kept is a const reference, so the macro must copy the string; moving from it would empty the
  // caller's value.
  PELK_ASSIGN_OR_RETURN(std::string s, kept);
  return s;
}

TEST(ResultAssignOrReturn, LeavesALastingResultWhole) {
  Result<std::string> value = std::string("kept");
  EXPECT_EQ(*echo(value), "kept");
  EXPECT_EQ(*value, "kept");

  Result<std::string> error = fail("still here", ErrorKind::Git);
  EXPECT_EQ(echo(error).error(), "still here");
  EXPECT_EQ(error.error(), "still here");
  EXPECT_EQ(error.error_kind(), ErrorKind::Git);
}

TEST(ResultError, TextAloneKeepsTheGeneralKind) {
  // An Error built from text alone converts to a Status whose kind is Failed.
  Status s = Error{"plain"};
  EXPECT_EQ(s.error(), "plain");
  EXPECT_EQ(s.error_kind(), ErrorKind::Failed);
  EXPECT_EQ(fail("x").kind, ErrorKind::Failed);
}

}  // namespace
}  // namespace pelk
