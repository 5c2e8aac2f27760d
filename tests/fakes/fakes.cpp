// The platform fakes.
#include "fakes/fakes.h"

#include <algorithm>

#include "host/font_files.h"
#include "tavterm/command_key_table.h"

namespace tav::test {

// onIdle gets one chance to queue a key; if none comes, ScriptEnd unwinds the command instead of
// blocking the test.
std::string FakeKeyboard::ReadKey() {
  if (keys.empty() && onIdle) onIdle();
  if (keys.empty()) throw ScriptEnd{};
  std::string k = keys.front();
  keys.pop_front();
  ++reads;
  return k;
}

void FakeKeyboard::WaitForKeyOr(int, int timeoutMs) {
  lastTimeoutMs = timeoutMs;
  if (keys.empty() && onIdle) onIdle();
  // Returning means a key is waiting; it stays queued for ReadKey.
  if (keys.empty()) throw ScriptEnd{};
}

void FakeClock::Pause(double seconds) {
  pauses.push_back(seconds);
  // The time moves before onPause runs, so the hook sees the clock after the pause.
  now += seconds;
  if (onPause) onPause(seconds);
}

std::string FakePort::Take(size_t n) {
  n = std::min(n, incoming.size());
  std::string out = incoming.substr(0, n);
  incoming.erase(0, n);
  // With 5 such bytes, taking 3 leaves 2, and taking 4 more leaves 0, not an underflow.
  beforeLoss -= std::min(beforeLoss, n);  // the bytes from before the loss go first
  return out;
}

void FakePort::Write(std::string_view bytes) {
  const unsigned long before = losses;
  lastWriteSent = bytes.size();
  if (beforeWrite) beforeWrite(bytes);
  // A shorter lastWriteSent counts only if the hook also raised losses.
  if (losses != before) bytes = bytes.substr(0, std::min(lastWriteSent, bytes.size()));
  sent += bytes;
  writes.emplace_back(bytes);
  // Bytes already answered cannot match again, but a trigger may span several writes. The first
  // match in the list wins.
  std::string_view recent = std::string_view(sent).substr(matchedUpTo);
  for (const auto& [trigger, reply] : answers) {
    if (recent.size() >= trigger.size() &&
        recent.substr(recent.size() - trigger.size()) == trigger) {
      incoming += reply;
      matchedUpTo = sent.size();
      break;
    }
  }
}

Rig::Rig(std::unique_ptr<Files> diskFiles)
    : files(diskFiles ? std::move(diskFiles) : std::make_unique<NoFiles>()),
      s(Platform{display, keyboard, port, *files, clock}, kCommandKeys) {
  s.failures = &recorded;
  s.block.pixels = PixelScreen(SystemFonts());
}

}  // namespace tav::test
