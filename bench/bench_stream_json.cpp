// Throughput of the stream-json summariser over a generated agent transcript
// of about 32 MB: the mix of lines a long agent run writes (texts, tool calls
// with their results, failed calls, system lines, the closing result), fed
// line by line, and fed as a job's reader gets it (reads of a pipe's 64 KiB,
// cut into lines there), beside copying the same bytes in the same reads
// (what a pipe to `cat` costs in user space).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "jobs/output_capture.hpp"
#include "jobs/stream_json.hpp"

namespace {

// Appends random words, each followed by a space, until `length` is reached, so the result can
// overrun by one word. The words hold no quote, so the text stays valid inside a JSON string. They
// include multibyte UTF-8 and a backslash-n escape for the summariser to decode.
std::string escaped_text(std::mt19937& rng, std::size_t length) {
  static const char* words[] = {"the",  "build", "fails", "because", "sum",  "returns", "one",
                                "more", "than",  "it",    "should",  "café", "→",       "\\n"};
  std::string out;
  while (out.size() < length) {
    out += words[rng() % (sizeof(words) / sizeof(words[0]))];
    out += ' ';
  }
  return out;
}

std::vector<std::string> make_transcript(std::size_t target_bytes) {
  // A fixed seed makes every run build the same transcript, so figures compare across runs.
  std::mt19937 rng(42);
  const std::string session = "\"session_id\":\"5b1f0c2e-4a4e-4c71-9d55-1f0e3c9a7b21\"";
  std::vector<std::string> lines;
  std::size_t total = 0;
  auto add = [&](std::string line) {
    // Each line counts one byte more for its newline, matching the joined text's size.
    total += line.size() + 1;
    lines.push_back(std::move(line));
  };
  add("{\"type\":\"system\",\"subtype\":\"init\",\"cwd\":\"/home/dev/app\"," + session + "}");
  int n = 0;
  // The size is checked only between rounds, so the transcript can overshoot the target by up to
  // one round.
  while (total < target_bytes) {
    ++n;
    add("{\"type\":\"assistant\",\"message\":{\"id\":\"msg_" + std::to_string(n) +
        "\",\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"" + escaped_text(rng, 200 + rng() % 600) +
        "\"}]}," + session + "}");
    add("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"toolu_" + std::to_string(n) +
        "\",\"name\":\"Read\",\"input\":{\"file_path\":\"/home/dev/app/src/module_" + std::to_string(n % 97) +
        ".js\"}}]}," + session + "}");
    // Round n adds a text, a Read call and its result. Every 7th result is an error, every 5th
    // round adds a Bash call and every 50th a non-JSON line. For example, n = 35 gives a failed
    // result plus a Bash call.
    bool failed = n % 7 == 0;
    add("{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"toolu_" + std::to_string(n) +
        "\",\"type\":\"tool_result\",\"is_error\":" + (failed ? "true" : "false") +
        ",\"content\":[{\"type\":\"text\",\"text\":\"" + escaped_text(rng, 1000 + rng() % 6000) + "\"}]}]}," + session +
        "}");
    if (n % 5 == 0)
      add("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"name\":\"Bash\",\"input\":{"
          "\"command\":\"cd /home/dev/app && npm test -- --runInBand " +
          escaped_text(rng, 100) + "\",\"description\":\"Run the tests\"}}]}," + session + "}");
    if (n % 50 == 0) add("npm WARN deprecated some-package@1.0.0: plain text on stderr");
  }
  add("{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"done\"," + session +
      ",\"permission_denials\":[]}");
  return lines;
}

const std::vector<std::string>& transcript() {
  // A function-local static builds the 32 MiB (33,554,432-byte) transcript once and shares it
  // across every benchmark that uses it.
  static const std::vector<std::string> lines = make_transcript(32u << 20);
  return lines;
}

void BM_FormatTranscript(benchmark::State& st) {
  const auto& lines = transcript();
  std::size_t bytes = 0;
  for (const auto& l : lines) bytes += l.size() + 1;
  std::size_t produced = 0;
  for (auto _ : st) {
    // A fresh state each iteration keeps one run's summary from carrying into the next.
    pelk::StreamState state;
    state.prefixes = {"/home/dev/app/"};
    for (const auto& l : lines) produced += pelk::format_stream_line(state, l).size();
    benchmark::DoNotOptimize(state.result_ok);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes * st.iterations()));
  st.counters["lines"] = static_cast<double>(lines.size());
  // `produced` accumulates over all iterations, so dividing by the iteration count gives the
  // output per run.
  st.counters["out_bytes_per_run"] = static_cast<double>(produced / st.iterations());
}
BENCHMARK(BM_FormatTranscript)->Unit(benchmark::kMillisecond);

const std::string& joined_transcript() {
  static const std::string all = [] {
    std::string out;
    for (const auto& l : transcript()) out.append(l).append("\n");
    return out;
  }();
  return all;
}

// 64 KiB is 65,536 bytes per read.
constexpr std::size_t kPipeRead = 64u << 10;

void BM_ReaderTranscript(benchmark::State& st) {
  const std::string& all = joined_transcript();
  std::string piece;
  for (auto _ : st) {
    pelk::JobStream stream;
    stream.stream = true;
    stream.state.prefixes = {"/home/dev/app/"};
    // Reads are cut at fixed offsets, not at newlines, so a line can span two reads. substr clamps
    // the last, shorter piece. About 33.5 MB gives roughly 512 reads.
    for (std::size_t at = 0; at < all.size(); at += kPipeRead) {
      // Clearing rather than recreating reuses the buffer's capacity from read to read.
      piece.clear();
      pelk::append_stream_lines(stream, pelk::Pipe::Out, std::string_view(all).substr(at, kPipeRead), piece);
      benchmark::DoNotOptimize(piece.data());
    }
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(all.size() * st.iterations()));
}
BENCHMARK(BM_ReaderTranscript)->Unit(benchmark::kMillisecond);

// The reference: the same reads copied once, as `cat` does between its read
// and its write.
void BM_CopyTranscript(benchmark::State& st) {
  const std::string& all = joined_transcript();
  std::string piece;
  for (auto _ : st) {
    for (std::size_t at = 0; at < all.size(); at += kPipeRead) {
      // assign reuses the buffer's capacity, so only the copy is timed after the first read.
      piece.assign(std::string_view(all).substr(at, kPipeRead));
      benchmark::DoNotOptimize(piece.data());
    }
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(all.size() * st.iterations()));
}
BENCHMARK(BM_CopyTranscript)->Unit(benchmark::kMillisecond);

// Lines no agent should write: a deeply nested one, and one of bad bytes.
void BM_DeepLine(benchmark::State& st) {
  // 2,097,152 opening brackets and as many closing ones nest the content array over two million
  // levels deep, a line of just over 4 MiB.
  std::string deep = "{\"type\":\"assistant\",\"message\":{\"content\":[" + std::string(2u << 20, '[') +
                     std::string(2u << 20, ']') + "]}}";
  for (auto _ : st) {
    pelk::StreamState state;
    benchmark::DoNotOptimize(pelk::format_stream_line(state, deep));
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(deep.size() * st.iterations()));
}
BENCHMARK(BM_DeepLine)->Unit(benchmark::kMillisecond);

void BM_BadBytesLine(benchmark::State& st) {
  // 4 MiB of 0x80 bytes: UTF-8 continuation bytes with no lead byte, so the line is neither valid
  // UTF-8 nor JSON.
  std::string junk(4u << 20, '\x80');
  for (auto _ : st) {
    pelk::StreamState state;
    benchmark::DoNotOptimize(pelk::format_stream_line(state, junk));
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(junk.size() * st.iterations()));
}
BENCHMARK(BM_BadBytesLine)->Unit(benchmark::kMillisecond);

}  // namespace
