// A value or an error. Errors are plain values in this program: they carry
// the text a user or a page will see and a kind the program itself reads (the
// log, the catch boundaries), never an exception.
//
// PELK_TRY(expr) and PELK_ASSIGN_OR_RETURN(var, expr) hand an error on to the
// caller unchanged, text and kind alike.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace pelk {

// What went wrong, for the program (the text is for people). Most errors are
// made where the system, git or outside input refuses; the rest keep Failed.
enum class ErrorKind : unsigned char {
  Failed,       // refused or failed, no finer kind given
  Invalid,      // outside input rejected: an argument, a file's text, a link
  NotFound,     // a file, folder, program or record that is not there
  Exists,       // a file that was to be made new is there already
  Io,           // the system refused a read, a write or a call
  Denied,       // the system refused it for want of permission
  Git,          // git could not be run or answered with an error
  Process,      // a process could not be started or waited for
  OutOfMemory,  // an allocation failed (std::bad_alloc)
  Internal,     // any other exception: a broken invariant
};

constexpr std::string_view kind_name(ErrorKind k) {
  switch (k) {
    case ErrorKind::Failed:
      return "failed";
    case ErrorKind::Invalid:
      return "invalid";
    case ErrorKind::NotFound:
      return "not found";
    case ErrorKind::Exists:
      return "exists";
    case ErrorKind::Io:
      return "io";
    case ErrorKind::Denied:
      return "denied";
    case ErrorKind::Git:
      return "git";
    case ErrorKind::Process:
      return "process";
    case ErrorKind::OutOfMemory:
      return "out of memory";
    case ErrorKind::Internal:
      return "internal";
  }
  return "failed";
}

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Failed;
};

inline Error fail(std::string text, ErrorKind kind = ErrorKind::Failed) { return Error{std::move(text), kind}; }
// Outside input rejected (an argument, a file's text, a link).
inline Error invalid(std::string text) { return Error{std::move(text), ErrorKind::Invalid}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  ErrorKind error_kind() const { return std::get<1>(v_).kind; }
  // The whole error, to hand on.
  const Error& failure() const& { return std::get<1>(v_); }
  Error&& failure() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : err_(std::move(e)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return err_.text; }
  ErrorKind error_kind() const { return err_.kind; }
  const Error& failure() const& { return err_; }
  Error&& failure() && { return std::move(err_); }

 private:
  Error err_;
  bool failed_ = false;
};

using Status = Result<void>;

namespace result_detail {
// The error of a result the macros hold: moved out of a temporary, copied
// from one the caller still owns.
template <class R>
Error take_failure(R&& r) {
  return std::forward<R>(r).failure();
}
template <class R>
decltype(auto) take_value(R&& r) {
  return std::forward<R>(r).value();
}
}  // namespace result_detail

}  // namespace pelk

#define PELK_RESULT_CONCAT_INNER_(a, b) a##b
#define PELK_RESULT_CONCAT_(a, b) PELK_RESULT_CONCAT_INNER_(a, b)

// Evaluates a Result or Status; on an error, returns that error from the
// enclosing function (which returns some Result or Status).
#define PELK_TRY(...)                                                                                         \
  do {                                                                                                        \
    auto&& pelk_try_result_ = (__VA_ARGS__);                                                                  \
    if (!pelk_try_result_.ok())                                                                               \
      return ::pelk::result_detail::take_failure(std::forward<decltype(pelk_try_result_)>(pelk_try_result_)); \
  } while (false)

// `var` is a declaration (`auto x`, `std::string name`) or a variable: it
// receives the value of the Result `expr`; on an error, the enclosing function
// returns that error.
#define PELK_ASSIGN_OR_RETURN(var, ...) \
  PELK_ASSIGN_OR_RETURN_IMPL_(PELK_RESULT_CONCAT_(pelk_result_, __LINE__), var, __VA_ARGS__)
#define PELK_ASSIGN_OR_RETURN_IMPL_(tmp, var, ...)                                             \
  auto&& tmp = (__VA_ARGS__);                                                                  \
  if (!tmp.ok()) return ::pelk::result_detail::take_failure(std::forward<decltype(tmp)>(tmp)); \
  var = ::pelk::result_detail::take_value(std::forward<decltype(tmp)>(tmp))
