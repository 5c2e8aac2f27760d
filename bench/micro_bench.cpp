// Microbenchmarks of the receive path: received bytes drawn into the text-screen model the way the
// terminal loop shows them, and the session log's plain write(2) of each chunk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/text_screen.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

// Printable lines of 72 characters ended by CR LF, like a board printing text.
std::vector<uint8_t> TextLines(size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (size_t line = 0; out.size() < size; ++line) {
    for (int i = 0; i < 72 && out.size() < size; ++i) out.push_back(' ' + (line + i) % 95);
    if (out.size() < size) out.push_back('\r');
    if (out.size() < size) out.push_back('\n');
  }
  return out;
}

// Every byte value 0-255 in turn.
std::vector<uint8_t> AllBytes(size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

// The terminal loop's rule for received bytes: CR starts a new line, LF does nothing, every other
// byte is drawn as its glyph.
void ShowChunk(tav::TextScreen& screen, const std::vector<uint8_t>& chunk) {
  screen.SetColour(7, 0);
  for (uint8_t b : chunk) {
    if (b == 13) {
      screen.NewLine();
    } else if (b != 10) {
      screen.PutByte(b);
    }
  }
}

void BenchShowChunk(benchmark::State& state, const std::vector<uint8_t>& chunk) {
  tav::TextScreen screen;
  screen.SetWindow(9, 24);  // the terminal area below the help box
  for (auto _ : state) {
    ShowChunk(screen, chunk);
    benchmark::DoNotOptimize(screen.Generation());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk.size());
}

void BM_ShowReceivedText_Lines(benchmark::State& state) {
  BenchShowChunk(state, TextLines(kChunk));
}
BENCHMARK(BM_ShowReceivedText_Lines);

void BM_ShowReceivedText_AllBytes(benchmark::State& state) {
  BenchShowChunk(state, AllBytes(kChunk));
}
BENCHMARK(BM_ShowReceivedText_AllBytes);

// The session log writes each received chunk with one write(2); the file is emptied now and then
// so the benchmark does not fill the disk.
void BM_LogWrite(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> chunk = AllBytes(size);
  char name[] = "/tmp/tav_micro_bench_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    state.SkipWithError("cannot create a temporary file");
    return;
  }
  unlink(name);
  size_t written = 0;
  for (auto _ : state) {
    if (write(fd, chunk.data(), size) != static_cast<ssize_t>(size)) {
      state.SkipWithError("write failed");
      break;
    }
    written += size;
    if (written >= (64u << 20)) {
      state.PauseTiming();
      if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) state.SkipWithError("truncate");
      written = 0;
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  close(fd);
}
BENCHMARK(BM_LogWrite)->Arg(4096)->Arg(64 * 1024);

}  // namespace
