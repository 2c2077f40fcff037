// What memory keeps of a job's output: its head and its newest part, each
// bounded, so a job that prints gigabytes costs a few MiB. The job's log file
// keeps everything; an output that fits both parts is kept whole, byte for
// byte. The newest part is a ring of fixed size once it is full: a flood
// writes over the same memory instead of growing, moving or zeroing any.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pelk {

class JobOutput {
 public:
  // The first bytes kept whole, and the newest bytes kept after them.
  static constexpr std::size_t kHeadBytes = std::size_t{1} << 20;
  static constexpr std::size_t kTailBytes = std::size_t{4} << 20;

  JobOutput() = default;
  JobOutput(const JobOutput&) = default;
  JobOutput& operator=(const JobOutput&) = default;
  // A moved-from output is empty.
  JobOutput(JobOutput&& other) noexcept
      : head_(std::move(other.head_)),
        tail_(std::move(other.tail_)),
        oldest_(std::exchange(other.oldest_, 0)),
        total_(std::exchange(other.total_, 0)) {
    other.head_.clear();
    other.tail_.clear();
  }
  JobOutput& operator=(JobOutput&& other) noexcept {
    head_ = std::move(other.head_);
    tail_ = std::move(other.tail_);
    oldest_ = std::exchange(other.oldest_, 0);
    total_ = std::exchange(other.total_, 0);
    other.head_.clear();
    other.tail_.clear();
    return *this;
  }
  JobOutput(std::string_view text) { append(text); }  // NOLINT: a text is an output
  JobOutput& operator=(std::string_view text) {
    *this = JobOutput(text);
    return *this;
  }

  void append(std::string_view text);

  // Bytes ever appended; none at all.
  std::size_t size() const { return total_; }
  bool empty() const { return total_ == 0; }
  // Bytes between the head and the newest part that memory no longer holds.
  std::size_t left_out() const;

  // The whole output when nothing was left out. Otherwise the head, a line
  // saying how much was left out (and, given the log's path, where the whole
  // output is), then the newest part; each cut falls between characters.
  std::string text(const std::optional<std::string>& log = std::nullopt) const;

 private:
  // The byte of the newest part at `i`, oldest first.
  char tail_at(std::size_t i) const { return tail_[(oldest_ + i) % tail_.size()]; }
  // Leading bytes of the newest part not shown: those of a character cut by
  // the ring (none while nothing was left out).
  std::size_t tail_skip() const;

  std::string head_;
  // The newest bytes after the head, at most kTailBytes. Until it is full they
  // are in order; once full it is a ring whose oldest byte is at `oldest_`.
  std::string tail_;
  std::size_t oldest_ = 0;
  std::size_t total_ = 0;
};

}  // namespace pelk
