// The body of an answer of our page scheme as the web engine reads it: a
// stream over a text that hands it out a few KiB at a time.
//
// The engine reads a scheme's body 8 KiB at a time and sends each read to the
// page's web process in a message of its own; a message of more than 4 KiB
// goes through a shared-memory segment made and mapped for it, which costs
// several times the copy of its bytes (a 5 MB log took a second to reach the
// viewer page). Reads of at most kPieceBytes travel inside the message.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <string>

namespace pelk::shell {

// Under the engine's 4 KiB for a message with its body inline, with room for
// the message's own header.
inline constexpr std::size_t kPieceBytes = 3584;

// A new stream (one reference, the caller's) that reads `body` in pieces of at
// most kPieceBytes; it can be polled and never blocks.
GInputStream* new_piece_stream(std::string body);

}  // namespace pelk::shell
