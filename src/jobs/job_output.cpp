#include "jobs/job_output.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace pelk {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of `text` of at most `max` bytes that ends between
// characters.
std::size_t char_cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text.size();
  std::size_t cut = max;
  // A UTF-8 character has at most three continuation bytes.
  for (int i = 0; i < 3 && cut > 0 && continuation(text[cut]); ++i) --cut;
  return cut;
}

// Groups of three digits: "1,073,741,824".
std::string with_commas(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

void JobOutput::append(std::string_view text) {
  total_ += text.size();
  if (tail_.empty() && head_.size() < kHeadBytes) {
    std::size_t take = char_cut(text, kHeadBytes - head_.size());
    head_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (text.empty()) return;
  }
  // Past the bound the buffer takes its final size at once, instead of
  // doubling through sizes the allocator keeps afterwards.
  std::size_t need = tail_.size() + text.size();
  if (need > tail_.capacity() && need > kTailBytes) tail_.reserve(std::max(need, 2 * kTailBytes));
  tail_.append(text);
  // Trimmed only once it holds twice the bound: each byte is moved about
  // once, and memory stays under three times the newest part.
  if (tail_.size() > 2 * kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
}

std::string_view JobOutput::shown_tail() const {
  if (total_ <= head_.size() + tail_.size() && tail_.size() <= kTailBytes) return tail_;
  std::string_view tail = tail_;
  std::size_t from = tail.size() > kTailBytes ? tail.size() - kTailBytes : 0;
  for (int i = 0; i < 3 && from < tail.size() && continuation(tail[from]); ++i) ++from;
  return tail.substr(from);
}

std::size_t JobOutput::left_out() const { return total_ - head_.size() - shown_tail().size(); }

std::string JobOutput::text(const std::optional<std::string>& log) const {
  std::string_view tail = shown_tail();
  std::size_t gap = total_ - head_.size() - tail.size();
  std::string out;
  if (gap == 0) {
    out.reserve(head_.size() + tail.size());
    out.append(head_).append(tail);
    return out;
  }
  std::string note = log ? fmt::format("\n\n[… {} bytes left out here; the whole output is in {}]\n\n",
                                       with_commas(gap), *log)
                         : fmt::format("\n\n[… {} bytes left out here]\n\n", with_commas(gap));
  out.reserve(head_.size() + note.size() + tail.size());
  out.append(head_).append(note).append(tail);
  return out;
}

}  // namespace pelk
