// Cutting a file's diff down to a size while every run of like lines keeps
// its head, and reading the paths a file's diff names in its header.
#include "commands/diff_cut.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace pelk {

namespace {

constexpr std::string_view kFileStart = "diff --git ";

std::size_t line_end(std::string_view text, std::size_t at) {
  std::size_t nl = text.find('\n', at);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

// The line that stands for the `n` lines a run of `kind` left out.
std::string more_lines(char kind, std::size_t n) {
  std::string_view what = kind == '-' ? "removed" : kind == '+' ? "added" : "unchanged";
  return fmt::format("[… {} more {} line{}]\n", n, what, n == 1 ? "" : "s");
}

// A file's diff as stretches: runs of like lines of its hunks (kind '-', '+'
// or ' ') and single lines always kept whole (kind 0: the header's lines, a
// hunk's "@@" line, a "\ No newline at end of file" remark). They are found
// anew by each walk, so a diff of millions of tiny runs costs no memory.
class FileDiff {
 public:
  explicit FileDiff(std::string_view diff) : diff_(diff) {}

  // Lays the diff out with at most `keep` lines a run into `out` (when given)
  // and returns its size, or some size past `limit` as soon as it is past.
  // With `stop`, the stretches go in up to the first that does not fit.
  std::size_t lay_out(std::size_t keep, std::size_t limit, bool stop, std::string* out) const {
    std::size_t size = 0;
    bool last_cut = false;
    for (Walk w{.keep = keep}; next(w);) {
      const Stretch& s = w.s;
      if (s.kind == 0 && last_cut && diff_[s.begin] == '\\') continue;  // remarks on a line left out
      std::size_t whole = s.end - s.begin, head = whole;
      std::string more;
      if (s.kind != 0 && s.lines > keep) {
        head = s.head - s.begin;
        more = more_lines(s.kind, s.lines - keep);
        if (head + more.size() >= whole) head = whole, more.clear();
      }
      if (size + head + more.size() > limit) {
        if (stop) break;
        return limit + 1;
      }
      size += head + more.size();
      last_cut = !more.empty();
      if (out != nullptr) {
        out->append(diff_.substr(s.begin, head));
        out->append(more);
      }
    }
    return size;
  }

 private:
  struct Stretch {
    std::size_t begin = 0, end = 0;  // bytes of the diff, whole lines
    std::size_t head = 0;            // where the run's first `keep` lines end
    std::size_t lines = 1;
    char kind = 0;
  };
  struct Walk {
    std::size_t keep;
    std::size_t at = 0;
    bool in_hunks = false;
    Stretch s;
  };

  // The stretch from the walk's place on, moving past it; false at the end.
  bool next(Walk& w) const {
    if (w.at >= diff_.size()) return false;
    const std::size_t at = w.at;
    w.in_hunks = w.in_hunks || diff_.substr(at).starts_with("@@");
    const char c = diff_[at];
    const char kind = w.in_hunks && (c == '-' || c == '+' || c == ' ') ? c : 0;
    Stretch& s = w.s;
    s = {at, line_end(diff_, at), 0, 1, kind};
    if (w.keep == 1) s.head = s.end;
    while (kind != 0 && s.end < diff_.size() && diff_[s.end] == kind) {
      s.end = line_end(diff_, s.end);
      if (++s.lines == w.keep) s.head = s.end;
    }
    if (s.lines <= w.keep) s.head = s.end;
    w.at = s.end;
    return true;
  }

  std::string_view diff_;
};

// A name as git writes it in a diff's header: in double quotes with C escapes
// (octal for other bytes) when it holds unusual bytes, else as it is. Reads a
// quoted one from `text` at `at`, moving `at` past it.
std::optional<std::string> unquote(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  for (++at; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++at >= text.size()) return std::nullopt;
    c = text[at];
    static constexpr std::string_view kFrom = "abtnvfr\"\\", kTo = "\a\b\t\n\v\f\r\"\\";
    if (std::size_t i = kFrom.find(c); i != std::string_view::npos) {
      out += kTo[i];
    } else if (c >= '0' && c <= '3' && at + 2 < text.size()) {
      int byte = 0;
      for (int k = 0; k < 3; ++k, ++at) {
        if (text[at] < '0' || text[at] > '7') return std::nullopt;
        byte = byte * 8 + (text[at] - '0');
      }
      --at;
      out += static_cast<char>(byte);
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A path that fills the rest of a header line: quoted or as it is.
std::optional<std::string> rest_path(std::string_view rest) {
  std::size_t at = 0;
  if (!rest.starts_with('"')) return rest.empty() ? std::nullopt : std::optional<std::string>(rest);
  std::optional<std::string> path = unquote(rest, at);
  if (at != rest.size()) return std::nullopt;
  return path;
}

}  // namespace

std::vector<std::string_view> split_file_diffs(std::string_view diff) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t at = diff.find(kFileStart); at != std::string_view::npos; at = diff.find(kFileStart, at + 1)) {
    if (at != 0 && diff[at - 1] != '\n') continue;
    if (at > begin) parts.push_back(diff.substr(begin, at - begin));
    begin = at;
  }
  if (begin < diff.size()) parts.push_back(diff.substr(begin));
  return parts;
}

std::string cut_file_diff(std::string_view diff, std::size_t limit, std::size_t most_lines) {
  if (diff.size() <= limit) return std::string(diff);
  FileDiff file(diff);
  std::string out;
  const std::size_t most = std::max<std::size_t>(most_lines, 1);
  if (file.lay_out(most, limit, false, nullptr) <= limit) {
    file.lay_out(most, limit, false, &out);
    return out;
  }
  // The fewer lines a run keeps, the shorter the diff: the most that fit.
  std::size_t fits = 0, too_many = most;
  while (too_many - fits > 1) {
    std::size_t mid = fits + (too_many - fits) / 2;
    if (file.lay_out(mid, limit, false, nullptr) <= limit)
      fits = mid;
    else
      too_many = mid;
  }
  file.lay_out(fits == 0 ? 1 : fits, limit, fits == 0, &out);
  return out;
}

std::vector<std::string> file_diff_paths(std::string_view diff) {
  std::optional<std::string> from, to;
  std::string_view first;
  for (std::size_t at = 0; at < diff.size() && !diff.substr(at).starts_with("@@");) {
    std::size_t end = diff.find('\n', at);
    if (end == std::string_view::npos) return {};
    std::string_view line = diff.substr(at, end - at);
    if (at == 0) first = line;
    for (std::string_view verb : {"rename ", "copy "}) {
      if (!line.starts_with(verb)) continue;
      std::string_view rest = line.substr(verb.size());
      if (rest.starts_with("from ")) from = rest_path(rest.substr(5));
      if (rest.starts_with("to ")) to = rest_path(rest.substr(3));
    }
    at = end + 1;
  }
  if (from && to) return {*from, *to};
  if (!first.starts_with(kFileStart)) return {};
  // "diff --git a/<path> b/<path>", both quoted or neither: the same name.
  std::string_view names = first.substr(kFileStart.size());
  std::string a, b;
  if (names.starts_with('"')) {
    std::size_t at = 0;
    std::optional<std::string> qa = unquote(names, at);
    if (!qa || at >= names.size() || names[at] != ' ') return {};
    ++at;
    std::optional<std::string> qb = unquote(names, at);
    if (!qb || at != names.size()) return {};
    a = std::move(*qa);
    b = std::move(*qb);
  } else {
    if (names.size() < 5 || (names.size() - 5) % 2 != 0) return {};
    std::size_t half = (names.size() - 1) / 2;
    a = std::string(names.substr(0, half));
    b = std::string(names.substr(half + 1));
    if (names[half] != ' ') return {};
  }
  if (!a.starts_with("a/") || !b.starts_with("b/") || a.substr(2) != b.substr(2) || a.size() == 2) return {};
  return {a.substr(2)};
}

}  // namespace pelk
