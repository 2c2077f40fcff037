// An agent's output as its pipes deliver it: stream-json lines and plain
// text, cut into reads of any size. However the bytes are cut, and whatever
// the other pipe writes in between, a pipe's text is the same as when its
// bytes came in one read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "jobs/output_capture.hpp"

namespace {

using pelk::JobStream;
using pelk::Pipe;

struct Fed {
  std::string out;
  std::optional<std::string> session_id;
  std::optional<bool> result_ok;
};

// The input's first byte seeds the read sizes (1 to 64 bytes, or all at once).
Fed feed(bool stream, std::string_view bytes, std::uint8_t seed, bool chunked) {
  JobStream s;
  s.stream = stream;
  Fed fed;
  std::uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    std::size_t n = bytes.size();
    if (chunked) {
      state = state * 1103515245u + 12345u;
      n = std::min<std::size_t>(n, 1 + (state >> 16) % 64);
    }
    std::string_view read = bytes.substr(0, n);
    bytes.remove_prefix(n);
    fed.out += stream ? pelk::take_stream_lines(s, Pipe::Out, read) : pelk::take_plain_text(s, Pipe::Out, read);
    // The other pipe writes a warning line in between.
    if (chunked) {
      std::string warn = stream ? pelk::take_stream_lines(s, Pipe::Err, "warn\n")
                                : pelk::take_plain_text(s, Pipe::Err, "warn\n");
      if (warn != "warn\n") std::abort();
    }
  }
  fed.out += pelk::take_pipe_rest(s, Pipe::Out);
  fed.session_id = s.state.session_id;
  fed.result_ok = s.state.result_ok;
  return fed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t seed = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (bool stream : {true, false}) {
    Fed whole = feed(stream, bytes, seed, false);
    Fed cut = feed(stream, bytes, seed, true);
    if (whole.out != cut.out || whole.session_id != cut.session_id || whole.result_ok != cut.result_ok) std::abort();
    if (!pelk::is_valid_utf8(whole.out)) std::abort();
    if (!stream && whole.out != pelk::to_valid_utf8(bytes)) std::abort();
  }
  return 0;
}
