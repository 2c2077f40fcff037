// Listing a checkout's changed files with their sizes: `git diff --raw` reads
// no file's content (it neither diffs nor hashes the working files), `git
// ls-tree -l` reads the base's sizes from its objects' headers, and the new
// sizes are the files' own.
#include "commands/diff_listing.hpp"

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "jobs/git.hpp"

namespace pelk {

namespace {

// Bounds of git's answers here: a listing of some hundred thousand files.
constexpr std::size_t kMaxListingBytes = std::size_t{16} << 20;
// The paths handed to one ls-tree, in bytes (far below the system's limit).
constexpr std::size_t kMaxArgBytes = 64 * 1024;

// The next NUL-ended field of `rest`, taken off it; none when no NUL is left.
bool take_field(std::string_view& rest, std::string_view& field) {
  std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return false;
  field = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

// A side of an entry that has a file's size: present, and not a submodule.
bool sized(std::string_view mode) { return mode != "000000" && mode != "160000"; }

std::string repository_top(const std::string& folder, os::Instant deadline) {
  BoundedGitResult r = run_git_bounded({"rev-parse", "--show-toplevel"}, folder, {4096, deadline});
  if (!r.ok || r.out.empty() || r.out.back() != '\n') return "";
  r.out.pop_back();
  return r.out;
}

// The size of each old path in the base's tree; paths git does not find there
// stay out.
std::unordered_map<std::string, std::uintmax_t> base_sizes(const std::string& folder, const std::string& base,
                                                           const std::vector<std::string>& paths,
                                                           os::Instant deadline) {
  std::unordered_map<std::string, std::uintmax_t> sizes;
  for (std::size_t at = 0; at < paths.size();) {
    // --full-tree: the paths are from the top, as git listed them; literal:
    // a name with "*" or a leading ":" is only a name.
    std::vector<std::string> args = {"ls-tree", "-r", "-l", "-z", "--full-tree", base, "--"};
    for (std::size_t bytes = 0; at < paths.size() && bytes < kMaxArgBytes; ++at) {
      args.push_back(":(literal)" + paths[at]);
      bytes += args.back().size();
    }
    BoundedGitResult r = run_git_bounded(args, folder, {kMaxListingBytes, deadline});
    if (!r.ok) break;
    std::string_view rest = r.out, record;
    while (take_field(rest, record)) {
      // "<mode> <type> <object> <size, padded>\t<path>"
      std::size_t tab = record.find('\t');
      if (tab == std::string_view::npos) continue;
      std::string_view head = record.substr(0, tab);
      std::string_view size = head.substr(head.find_last_of(' ') + 1);
      std::uintmax_t n = 0;
      bool digits = !size.empty();
      for (char c : size) {
        digits = digits && c >= '0' && c <= '9';
        n = n * 10 + static_cast<std::uintmax_t>(c - '0');
      }
      if (digits) sizes.emplace(std::string(record.substr(tab + 1)), n);
    }
  }
  return sizes;
}

std::uintmax_t working_size(const std::string& top, const std::string& path) {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::path(top) / path;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return 0;
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

}  // namespace

std::vector<ChangedFile> parse_raw_diff(std::string_view raw) {
  std::vector<ChangedFile> files;
  std::string_view rest = raw, head, path;
  while (take_field(rest, head) && take_field(rest, path)) {
    // ":<old mode> <new mode> <old object> <new object> <status>", modes of six digits
    std::size_t last_space = head.find_last_of(' ');
    if (head.size() < 15 || head[0] != ':' || head[7] != ' ' || last_space + 1 >= head.size()) break;
    ChangedFile f;
    f.old_mode = std::string(head.substr(1, 6));
    f.new_mode = std::string(head.substr(8, 6));
    f.status = head[last_space + 1];
    if (f.status == 'R' || f.status == 'C') {
      std::string_view to;
      if (!take_field(rest, to)) break;
      f.old_path = std::string(path);
      f.path = std::string(to);
    } else {
      f.path = std::string(path);
    }
    files.push_back(std::move(f));
  }
  return files;
}

DiffListing list_changed_files(const std::string& folder, const std::string& base, os::Instant deadline) {
  DiffListing listing;
  listing.top = repository_top(folder, deadline);
  if (listing.top.empty()) return listing;
  BoundedGitResult raw = run_git_bounded({"diff", "--raw", "-z", base, "--"}, folder, {kMaxListingBytes, deadline});
  if (!raw.ok && !raw.cut) return listing;
  listing.complete = raw.ok;
  listing.files = parse_raw_diff(raw.out);

  std::vector<std::string> old_paths;
  for (ChangedFile& f : listing.files) {
    if (sized(f.old_mode)) old_paths.push_back(f.old_path.empty() ? f.path : f.old_path);
    if (sized(f.new_mode)) f.new_size = working_size(listing.top, f.path);
  }
  auto sizes = base_sizes(folder, base, old_paths, deadline);
  for (ChangedFile& f : listing.files) {
    auto found = sized(f.old_mode) ? sizes.find(f.old_path.empty() ? f.path : f.old_path) : sizes.end();
    if (found != sizes.end()) f.old_size = found->second;
  }
  return listing;
}

}  // namespace pelk
