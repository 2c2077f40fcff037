/*
 * These tests check the file helpers against a fresh temporary folder per test. read_file is
 * covered with and without its size cap and its regular-only flag. write_file_atomic must swap in
 * whole contents, keep an existing mode, leave no temporary file and write through links.
 * create_new_file must refuse anything already present, append_file never creates a file, and
 * remove_file treats an absent file as already done.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "os/os.hpp"
#include "support/temp_dir.hpp"

namespace pelk::os {
namespace {

// The fixture gives each test its own temporary folder. names() lists it sorted, and returns an
// empty list on error, so the leftover-file checks can compare exactly.
class OsFiles : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> names() const {
    auto l = list_dir(dir_);
    std::vector<std::string> v = l.ok() ? *l : std::vector<std::string>{};
    std::sort(v.begin(), v.end());
    return v;
  }
  // tmp_ is declared before dir_ because members are built in declaration order, so dir_ reads the
  // path of an already-made folder.
  testing_support::TempDir tmp_{"os-files"};
  std::string dir_ = tmp_.path();
};

TEST_F(OsFiles, ReadWholeFileAndCap) {
  ASSERT_TRUE(create_new_file(at("f"), "hello").ok());
  EXPECT_EQ(*read_file(at("f")), "hello");
  // The cap is inclusive. A 5-byte file reads under cap 5 and fails under cap 4.
  EXPECT_EQ(*read_file(at("f"), 5, true), "hello");
  auto capped = read_file(at("f"), 4, true);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error(), "file too large");

  ASSERT_TRUE(create_new_file(at("empty"), "").ok());
  // A cap of zero still lets an empty file through.
  EXPECT_EQ(*read_file(at("empty"), 0, true), "");

  auto missing = read_file(at("nope"));
  ASSERT_FALSE(missing.ok());
  // Failures carry the system's error text, here the text for a missing file.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST_F(OsFiles, CapHoldsForFilesWithoutASize) {
  // /proc files and devices report no size: the cap applies while reading.
  auto zero = read_file("/dev/zero", 1000);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error(), "file too large");
  // The same device is refused outright once regular_only is set.
  EXPECT_FALSE(read_file("/dev/zero", 1000, true).ok());
}

TEST_F(OsFiles, RegularOnlyRefusesFifosFoldersAndDevices) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // Without a writer a blocking open would hang here for ever.
  auto fifo = read_file(at("fifo"), 1 << 20, true);
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.error(), "not a regular file");

  // A folder and a character device get the same refusal as the fifo.
  EXPECT_EQ(read_file(dir_, 1 << 20, true).error(), "not a regular file");
  EXPECT_EQ(read_file("/dev/null", 1 << 20, true).error(), "not a regular file");

  // A link to a regular file is followed.
  ASSERT_TRUE(create_new_file(at("real"), "via link").ok());
  ASSERT_EQ(::symlink(at("real").c_str(), at("link").c_str()), 0);
  EXPECT_EQ(*read_file(at("link"), 100, true), "via link");
  // Without regular_only a folder still fails, as a read error.
  EXPECT_FALSE(read_file(dir_).ok());
}

TEST_F(OsFiles, AtomicWriteReplacesWholeFiles) {
  ASSERT_TRUE(write_file_atomic(at("prefs.json"), "first").ok());
  EXPECT_EQ(*read_file(at("prefs.json")), "first");
  struct stat st {};
  ASSERT_EQ(::stat(at("prefs.json").c_str(), &st), 0);
  // A new file gets mode 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  ASSERT_EQ(::chmod(at("prefs.json").c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(at("prefs.json"), "second").ok());
  EXPECT_EQ(*read_file(at("prefs.json")), "second");
  ASSERT_EQ(::stat(at("prefs.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);                        // the existing mode is kept
  EXPECT_EQ(names(), std::vector<std::string>{"prefs.json"});  // no temporary file left
}

TEST_F(OsFiles, AtomicWriteNeverShowsHalfAFile) {
  // Each content is 1 MiB, so a non-atomic replace would last long enough for the reader to see a
  // mix of both.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  ASSERT_TRUE(write_file_atomic(at("big"), a).ok());
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!stop) {
      auto r = read_file(at("big"));
      ASSERT_TRUE(r.ok()) << r.error();
      // Any read that is neither whole content counts as torn.
      if (*r != a && *r != b) ++torn;
      ++reads;
    }
  });
  // The writes alternate b, a, b, a and so on, forty in all, while the reader runs.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(write_file_atomic(at("big"), i % 2 ? a : b).ok());
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  // At least one read must have happened, or the zero torn count would prove nothing.
  EXPECT_GT(reads.load(), 0);
}

TEST_F(OsFiles, AtomicWriteFailureLeavesNothingBehind) {
  // The parent folder is missing, so the write fails before anything is made.
  auto r = write_file_atomic(at("missing/prefs.json"), "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
  EXPECT_TRUE(names().empty());

  // A folder in the target's place: the rename fails and the temporary file goes.
  ASSERT_TRUE(create_dirs(at("taken")).ok());
  ASSERT_TRUE(create_new_file(at("taken/inner"), "").ok());
  EXPECT_FALSE(write_file_atomic(at("taken"), "x").ok());
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});
}

TEST_F(OsFiles, AtomicWriteGoesThroughALink) {
  ASSERT_TRUE(create_dirs(at("real")).ok());
  ASSERT_TRUE(create_new_file(at("real/prefs"), "old").ok());
  // A relative link target resolves from the link's own folder, so this points at real/prefs.
  ASSERT_EQ(::symlink("real/prefs", at("link").c_str()), 0);
  ASSERT_TRUE(write_file_atomic(at("link"), "new").ok());
  struct stat st {};
  // lstat shows the link is still a link, so the new contents went to its target instead of
  // replacing the link.
  ASSERT_EQ(::lstat(at("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(*read_file(at("real/prefs")), "new");
}

TEST_F(OsFiles, CreateNewRefusesAnythingPresent) {
  ASSERT_TRUE(create_new_file(at("w"), "one").ok());
  auto again = create_new_file(at("w"), "two");
  ASSERT_FALSE(again.ok());
  // A second create fails with the system's already-exists text and leaves the first contents
  // alone.
  EXPECT_EQ(again.error(), "File exists");
  EXPECT_EQ(*read_file(at("w")), "one");

  // A dangling link is never followed to create its target.
  ASSERT_EQ(::symlink(at("target").c_str(), at("dangling").c_str()), 0);
  EXPECT_FALSE(create_new_file(at("dangling"), "x").ok());
  EXPECT_FALSE(exists(at("target")));
}

TEST_F(OsFiles, AppendNeverCreates) {
  // Appending to a missing file fails and leaves no file behind.
  auto r = append_file(at("log"), "x");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(exists(at("log")));

  ASSERT_TRUE(create_new_file(at("log"), "a").ok());
  ASSERT_TRUE(append_file(at("log"), "b").ok());
  ASSERT_TRUE(append_file(at("log"), "c").ok());
  EXPECT_EQ(*read_file(at("log")), "abc");
}

TEST_F(OsFiles, RemoveFile) {
  ASSERT_TRUE(create_new_file(at("f"), "").ok());
  EXPECT_TRUE(remove_file(at("f")).ok());
  EXPECT_FALSE(exists(at("f")));
  // Removing an absent file counts as success, so repeated removal is harmless.
  EXPECT_TRUE(remove_file(at("f")).ok());  // already gone
  ASSERT_TRUE(create_dirs(at("d")).ok());
  // A folder is not removed by remove_file.
  EXPECT_FALSE(remove_file(at("d")).ok());
}

}  // namespace
}  // namespace pelk::os
