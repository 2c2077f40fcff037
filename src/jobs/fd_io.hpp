// Plain descriptor work for job pipes, logs and run scripts: reads and writes
// that survive interruptions, and private files and folders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelk {

// Up to `size` bytes; retried on EINTR. 0 at the end, -1 on any other error.
long read_some(int fd, char* buf, std::size_t size);

// The whole text, retrying short and interrupted writes; false on any other
// error (what was written stays written).
bool write_all(int fd, std::string_view data);

// An existing file opened for appending (never created), close-on-exec; -1
// when it cannot be opened.
int open_for_append(const std::string& path);

void close_fd(int fd);

// The folder with its missing parents; the folder itself, when it is made
// here, is readable by the user alone (0700). An existing folder is left as it
// is.
Status create_private_dir(const std::string& path);

// Creates or truncates the file (0600 when new) and writes the text in one go.
Status write_private_file(const std::string& path, std::string_view data);

}  // namespace pelk
