// A test session on real files in a fresh temporary directory, which is the working directory
// while the test runs, with a failure sink that records codes (and notes) and keeps lastFileError.
#pragma once

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "host/posix_files.h"
#include "ports/failure.h"
#include "session/status_line.h"

namespace tav::test {

// Stands in for the failure handler: keeps every code and stores it in lastFileError, as the
// handler does for a handled code, and returns.
class CodeSink : public FailureSink {
 public:
  explicit CodeSink(Session* s = nullptr) : s_(s) {}
  void HandleFailure(int code) override {
    codes.push_back(code);
    if (s_) s_->lastFileError = static_cast<int16_t>(code);
  }
  void HandleFailureWithNote(int code, const std::string& note) override {
    notes.push_back(note);
    HandleFailure(code);
  }
  std::vector<int> codes;
  std::vector<std::string> notes;  // of the codes raised with one

 private:
  Session* s_;
};

// Makes a fresh directory and works inside it; removes it afterwards.
class TempDir {
 public:
  TempDir() : old_(std::filesystem::current_path()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavdisk-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_, path_;
};

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}
inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline bool Exists(const std::string& name) {
  return std::filesystem::exists(name);
}

// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
inline std::string Pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i & 0xFF);
  return out;
}

struct DiskRig {
  explicit DiskRig(std::unique_ptr<PosixFiles> diskFiles = std::make_unique<PosixFiles>())
      : rig(std::move(diskFiles)), sink(&rig.s) {
    files().SetFailureSink(&sink);
    rig.s.failures = &sink;
    DrawStatusLine(rig.s, "");  // as after start-up: the terminal area is the text window
  }
  PosixFiles& files() { return static_cast<PosixFiles&>(*rig.files); }
  Session& s() { return rig.s; }

  // Each time the command would wait, the next chunk arrives at the port and the clock moves on
  // by `step` seconds. The fake keyboard ends a wait only for a key, so a blank is queued with
  // each chunk; a receive drops keys other than ESC and Ctrl-Q.
  void FeedOverTime(std::vector<std::string> chunks, double step = 1.0) {
    auto queue = std::make_shared<std::deque<std::string>>(chunks.begin(), chunks.end());
    rig.keyboard.onIdle = [this, queue, step] {
      if (queue->empty()) return;
      rig.clock.now += step;
      rig.port.incoming += queue->front();
      queue->pop_front();
      rig.keyboard.Press(" ");
    };
  }

  TempDir dir;
  Rig rig;
  CodeSink sink;
};

}  // namespace tav::test
