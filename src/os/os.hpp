// What the program needs of the operating system: descriptors, files, folders,
// environment, known folders, program lookup, clocks, random bytes, threads
// and processes. Plain functions and owning handles; the POSIX implementation
// is os/posix_*.cpp. The core makes no system call of its own: it comes here. Paths are UTF-8 text with "/" as the
// one separator.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/uuid.hpp"

namespace pelk::os {

// ---- descriptors ---------------------------------------------------------

// Owns one file descriptor and closes it when it goes. Moved, never copied:
// one owner at a time, so no descriptor is closed twice.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  // Gives the descriptor up without closing it.
  int release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held (if any) and holds `fd` instead.
  void reset(int fd = -1) noexcept;
  // Closes now, reporting the error of close itself.
  Status close();

 private:
  int fd_ = -1;
};

// Up to `size` bytes; retried on EINTR. 0 at the end, -1 on any other error.
long read_some(int fd, char* buf, std::size_t size);

// How a wait for a descriptor ended.
enum class WaitEnd { Readable, Woken, TimedOut, Failed };

// A wake for threads that wait on descriptors: once raised it stays raised,
// and every wait given it returns. Raising is safe from any thread; the
// descriptor lives as long as the object, so no wait sees it closed.
class Wake {
 public:
  Wake() = default;
  // Fails when no descriptor can be had.
  static Result<Wake> make();
  bool valid() const noexcept { return fd_.valid(); }
  void raise() noexcept;

 private:
  friend WaitEnd wait_readable(int fd, const Wake* wake, int timeout_ms);
  UniqueFd fd_;
};

// Waits until `fd` has something for a read (bytes, its end or an error), or
// `wake` (when given and valid) is raised, or `timeout_ms` has passed (-1: no
// limit). A readable `fd` wins over a raised wake. An interrupted wait starts
// again.
WaitEnd wait_readable(int fd, const Wake* wake, int timeout_ms);

// The whole text, retrying short and interrupted writes. On an error what was
// written stays written.
Status write_all(int fd, std::string_view data);

// An existing file opened for appending (never created), close-on-exec.
Result<UniqueFd> open_for_append(const std::string& path);

// ---- files and folders -------------------------------------------------

// The whole file. Fails for a missing or unreadable file, and for anything that
// is not a regular file when `regular_only` is set. `max_bytes` caps the size:
// a larger file fails with "file too large" instead of being read.
Result<std::string> read_file(const std::string& path, std::size_t max_bytes = SIZE_MAX, bool regular_only = false);

// Replaces the file's content: writes a temporary file beside it, flushes it
// and renames it over the target, so a reader never sees half a file.
Status write_file_atomic(const std::string& path, std::string_view data);

// Creates a new file that must not exist yet (O_EXCL, never through a link).
Status create_new_file(const std::string& path, std::string_view data);

// Appends to an existing file; never creates one.
Status append_file(const std::string& path, std::string_view data);

// Creates or truncates the file (0600 when new) and writes the text in one go.
Status write_private_file(const std::string& path, std::string_view data);

// Creates the folder and every missing parent.
Status create_dirs(const std::string& path);
// Creates the folders of the relative path `below` inside the folder `base`,
// one at a time, never through a symbolic link: a link (or anything that is
// not a folder) among them fails the call. `base` itself may be one; a base
// that is missing is made first, with its missing parents.
Status create_dirs_below(const std::string& base, std::string_view below);

// The folder with its missing parents; the folder itself, when it is made
// here, is readable by the user alone (0700). An existing folder is left as it
// is.
Status create_private_dir(const std::string& path);

// Asks for huge pages over the whole 2 MiB pages inside a buffer not yet
// touched; a hint only, never an error.
void advise_huge_pages(void* begin, std::size_t size);

enum class Kind { Missing, File, Dir, Other };
// Follows links. `exists` is true when the entry's attributes can be read.
Kind kind_of(const std::string& path);
bool exists(const std::string& path);
bool is_dir(const std::string& path);
bool is_file(const std::string& path);

// Names of the entries of a folder ("." and ".." left out), unsorted.
Result<std::vector<std::string>> list_dir(const std::string& path);

// Whether an entry of the folder ("." and ".." left out) has a name that
// `matches`; the listing stops at the first one.
Result<bool> any_entry_named(const std::string& path, const std::function<bool(std::string_view)>& matches);

// Whether an entry of that name is there, without following a link at its
// end: a dangling link is an entry.
bool entry_exists(const std::string& path);

// Who an entry is and when it last changed (links followed): its device and
// inode, and its modification and status-change times in nanoseconds since
// the epoch. A folder's times move whenever an entry is added, removed or
// renamed in it.
struct EntryStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const EntryStamp&, const EntryStamp&) = default;
};
Result<EntryStamp> stamp_of(const std::string& path);

// Removes a file (not a folder); a missing file is success.
Status remove_file(const std::string& path);

// The canonical absolute form of an existing path (links resolved).
Result<std::string> canonical(const std::string& path);

// The current working folder.
Result<std::string> current_dir();

// Joins two path texts with exactly one "/" between them. An empty base gives
// `rest`; an absolute `rest` is appended all the same (no reset).
std::string join(std::string_view base, std::string_view rest);

// ---- entries of an opened folder -------------------------------------------
// Each call names an entry of the folder held by `dir`, a single name without
// "/". A symbolic link at that name is never followed: it is read or made as
// a link, never entered, opened, read through or written through.

// The folder `base` (which may itself be reached through a link: it is the
// caller's own), then each folder of the relative path `below`, never through
// a link. With `create`, missing folders below `base` are made; `base` itself
// never is. A link or anything else that is not a folder among them fails.
Result<UniqueFd> open_dir_below(const std::string& base, std::string_view below, bool create);

enum class EntryKind { File, Dir, Link, Other };
struct EntryInfo {
  EntryKind kind = EntryKind::Other;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since the epoch
  unsigned mode = 0;             // the permission bits
};
// The entry itself (a link's own attributes); NotFound when there is none.
Result<EntryInfo> entry_at(int dir, const std::string& name);
// Hands `each` the name of every entry of the folder ("." and ".." left out)
// until it answers false; an error of the listing itself fails the call.
Status each_entry_at(int dir, const std::function<bool(std::string_view)>& each);
// The names of the folder's entries ("." and ".." left out), unsorted.
Result<std::vector<std::string>> list_dir_at(int dir);
// A folder entry, opened for listing and for the calls here.
Result<UniqueFd> open_dir_at(int dir, const std::string& name);
// A regular file, opened for reading; anything else fails, and a FIFO is
// refused without waiting for a writer.
Result<UniqueFd> open_file_at(int dir, const std::string& name);
// A new file (fails with Exists when the name is taken), opened for writing
// with the permission bits `mode`.
Result<UniqueFd> create_file_at(int dir, const std::string& name, unsigned mode);
// A new folder; Exists when the name is taken.
Status make_dir_at(int dir, const std::string& name);
// A link's target text, and a new link; Exists when the name is taken.
Result<std::string> read_link_at(int dir, const std::string& name);
Status make_link_at(const std::string& target, int dir, const std::string& name);
// Removes a file or a link (not a folder); a missing one is success.
Status remove_file_at(int dir, const std::string& name);
// Removes an empty folder; a missing one is success.
Status remove_dir_at(int dir, const std::string& name);
// Swaps two entries of the folder in one step: each name then holds what the
// other held. Fails, changing nothing, where the file system cannot.
Status exchange_at(int dir, const std::string& a, const std::string& b);
// What the file system of an open folder allows in it.
struct DirRoom {
  std::size_t name_max = 255;  // bytes of one entry's name
  std::uint64_t block = 0;     // bytes of one allocation unit; 0 when not told
  // Bytes and entries still free to an ordinary user; none when the file
  // system does not tell or keeps no count.
  std::optional<std::uint64_t> free_bytes;
  std::optional<std::uint64_t> free_entries;
};
Result<DirRoom> room_at(int dir);
// Whether entries can be made and removed in the folder: its permission bits
// for this process, a read-only mount, an immutable folder.
Status can_write_dir(int dir);
// Sets the modification time of an open file.
Status set_modified(int fd, std::int64_t modified_ns);
// Whether two open files hold the same bytes, read from where each stands.
Result<bool> same_contents(int a, int b);
// Copies what `from` holds, from where it stands, to `to`.
Status copy_contents(int from, int to);

// ---- environment ---------------------------------------------------------

std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
// The whole environment as NAME=value texts.
std::vector<std::string> environ_list();

// A variable set in an environment of NAME=value texts.
struct EnvSetting {
  std::string_view name;
  std::string_view value;
};
// `base` without its entries for the names of `settings`, then each setting
// as NAME=value in the order given.
std::vector<std::string> env_with(const std::vector<std::string>& base, std::initializer_list<EnvSetting> settings);

// ---- known folders -------------------------------------------------------

enum class KnownFolder { Home, RoamingAppData, LocalAppData };
// Home: $HOME when absolute, else the passwd entry. Roaming: $XDG_CONFIG_HOME
// when absolute, else ~/.config. Local: $XDG_DATA_HOME when absolute, else
// ~/.local/share. None when no home can be found.
std::optional<std::string> known_folder(KnownFolder which);

// ---- programs -------------------------------------------------------------

// The first executable regular file named `name` in the ":"-separated
// `search_path`; a name holding "/" is checked as it is. No extensions.
std::optional<std::string> find_program(std::string_view name, std::string_view search_path);
// The same on the inherited PATH.
std::optional<std::string> find_program(std::string_view name);

// This program's own executable (readlink /proc/self/exe).
Result<std::string> self_exe();

// ---- clocks --------------------------------------------------------------

using Instant = std::chrono::steady_clock::time_point;
Instant monotonic_now();

// ---- random bytes ----------------------------------------------------------

// Fills `out` from the system's random source. A source that cannot be read
// ends the program: nothing sensible can go on without it.
void random_bytes(std::span<std::uint8_t> out);

// A fresh version-4 UUID from random_bytes.
Uuid new_uuid();

// ---- threads -----------------------------------------------------------------

// A thread of our own, joined when the handle goes (or by `join`). Moved,
// never copied.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  bool joinable() const noexcept { return started_; }
  void join();

 private:
  friend Result<Thread> start_thread(std::string_view, std::size_t, std::function<void()>);
  unsigned long handle_ = 0;
  bool started_ = false;
};

// Runs `body` on a new thread with a stack of `stack_bytes` and the name
// `name` (the system keeps its first 15 bytes). Fails with the system's text
// when no such thread can be made.
Result<Thread> start_thread(std::string_view name, std::size_t stack_bytes, std::function<void()> body);

// ---- process exit -------------------------------------------------------------

// Ends the program at once with `code`: standard output and error are flushed,
// no static destructor or exit handler runs (threads that still work cannot
// race them).
[[noreturn]] void exit_now(int code);

// ---- processes -------------------------------------------------------------

enum class Stdio { Null, Pipe, Inherit };

struct SpawnOptions {
  std::string program;            // a path, or a name looked up on `path_for_lookup`
  std::vector<std::string> args;  // argv[1..]
  std::string cwd;                // empty: inherit
  // Full environment as NAME=value; none: inherit ours.
  std::optional<std::vector<std::string>> env;
  Stdio stdin_mode = Stdio::Null;
  Stdio stdout_mode = Stdio::Pipe;
  Stdio stderr_mode = Stdio::Pipe;
  bool new_session = true;  // own session and process group (setsid)
};

struct Child {
  int pid = -1;
  UniqueFd stdout_fd;  // read ends when the mode is Pipe, close-on-exec
  UniqueFd stderr_fd;
  UniqueFd stdin_fd;  // write end when stdin_mode is Pipe, close-on-exec
};

// Starts a process with posix_spawn. Every descriptor of ours is close-on-exec,
// so the child inherits none but its three standard streams.
Result<Child> spawn_process(const SpawnOptions& opts);

// Starts a process and lets it go: no pipes, stdin and outputs /dev/null, own
// session; the child is reaped in the background.
Status spawn_detached(const SpawnOptions& opts);

// Waits until the process has exited, without reaping it (waitid WNOWAIT), and
// returns its exit code: the code, or 128 + signal. Then `reap` collects it.
Result<int> wait_exit_keep(int pid);
// The same without waiting: none while the process still runs.
Result<std::optional<int>> exit_code_if_done(int pid);
void reap(int pid);

// Runs a program until it has exited and captures both outputs: everything it
// wrote. A process it left behind that still holds the pipes (a background
// job of a script) is not waited for: the pipes are emptied of what they hold
// within a moment of the exit, then closed.
struct Output {
  int code = -1;
  std::string out;
  std::string err;
};
Result<Output> run_capture(const SpawnOptions& opts);
// The same, telling `started` the child's pid once it runs and `ending` once it
// has exited, before it is reaped (until then the pid is still the child's).
struct CaptureWatch {
  std::function<void(int pid)> started;
  std::function<void(int pid)> ending;
};
Result<Output> run_capture(const SpawnOptions& opts, const CaptureWatch& watch);

// How much a capture may take: once standard output holds `max_out` bytes or
// standard error `max_err`, or once `deadline` has passed, the process and its
// descendants are ended and the capture keeps what it read by then.
struct CaptureBounds {
  std::size_t max_out = SIZE_MAX;
  std::size_t max_err = SIZE_MAX;
  std::optional<Instant> deadline;
};
struct BoundedOutput {
  Output output;           // the exit code is the ended process's (137) when cut short
  bool cut = false;        // an output reached its bound
  bool timed_out = false;  // the deadline passed first
};
Result<BoundedOutput> run_capture_bounded(const SpawnOptions& opts, const CaptureWatch& watch,
                                          const CaptureBounds& bounds);

// Ends a process and every descendant: SIGKILL to its process group, then to
// each descendant found in /proc, through a process handle (a pid reused
// meanwhile is never hit). With a `marker` (a NAME=value entry), also every
// process of ours whose environment holds exactly that entry: those that left
// the tree (a double fork and a new session) included. Never touches pid <= 1
// or our own pid. The caller keeps `pid` unreaped while this runs.
void kill_process_tree(int pid, std::string_view marker = {});

// ---- signals -----------------------------------------------------------------

// Turns SIGTERM, SIGHUP and SIGINT into calls of `on_signal` (with the signal's
// number) on a thread of its own: the handler itself only writes the number
// to a pipe. Ending the watch puts the default handling back and joins the
// thread.
class SignalWatch {
 public:
  SignalWatch() = default;
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch();

 private:
  friend Result<std::unique_ptr<SignalWatch>> watch_quit_signals(std::function<void(int)> on_signal);
  UniqueFd write_end_;
  Thread thread_;
};

// One watch at a time in the program.
Result<std::unique_ptr<SignalWatch>> watch_quit_signals(std::function<void(int)> on_signal);

}  // namespace pelk::os
