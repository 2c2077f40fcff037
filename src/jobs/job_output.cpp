#include "jobs/job_output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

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
  // A piece as large as the ring replaces all of it.
  if (text.size() >= kTailBytes) {
    tail_.assign(text.substr(text.size() - kTailBytes));
    oldest_ = 0;
    return;
  }
  if (tail_.size() < kTailBytes) {
    // Filling: the buffer grows to the bound and never past it.
    std::size_t take = std::min(text.size(), kTailBytes - tail_.size());
    std::size_t need = tail_.size() + take;
    if (need > tail_.capacity()) tail_.reserve(std::min(kTailBytes, std::max(need, 2 * tail_.capacity())));
    tail_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (text.empty()) return;
  }
  // Full: the piece writes over the oldest bytes, wrapping at the end.
  std::size_t first = std::min(text.size(), kTailBytes - oldest_);
  std::memcpy(tail_.data() + oldest_, text.data(), first);
  std::memcpy(tail_.data(), text.data() + first, text.size() - first);
  oldest_ = (oldest_ + text.size()) % kTailBytes;
}

std::size_t JobOutput::tail_skip() const {
  if (total_ == head_.size() + tail_.size()) return 0;
  std::size_t skip = 0;
  while (skip < 3 && skip < tail_.size() && continuation(tail_at(skip))) ++skip;
  return skip;
}

std::size_t JobOutput::left_out() const { return total_ - head_.size() - (tail_.size() - tail_skip()); }

std::string JobOutput::text(const std::optional<std::string>& log) const {
  std::size_t skip = tail_skip();
  std::size_t shown = tail_.size() - skip;
  std::size_t gap = total_ - head_.size() - shown;
  std::string note;
  if (gap > 0)
    note = log ? fmt::format("\n\n[… {} bytes left out here; the whole output is in {}]\n\n", with_commas(gap), *log)
               : fmt::format("\n\n[… {} bytes left out here]\n\n", with_commas(gap));
  std::string out;
  out.reserve(head_.size() + note.size() + shown);
  out.append(head_).append(note);
  // The ring in order: from its oldest byte to its end, then from its start.
  std::string_view ring = tail_;
  std::size_t from = (oldest_ + skip) % (ring.empty() ? 1 : ring.size());
  std::size_t end_part = std::min(shown, ring.size() - from);
  out.append(ring.substr(from, end_part));
  out.append(ring.substr(0, shown - end_part));
  return out;
}

}  // namespace pelk
