// What every kind of line shares, written once: where its failures go and what its writes serve
// while they wait; the receive ring its reception thread fills and the wake descriptor that tells
// the program; the line-down state with its row-25 note; and the failures that thread notes,
// raised at the program's next operation. A kind of line adds its open, its write, its close and
// its thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>

#include "line/receive_ring.h"
#include "ports/clock.h"
#include "ports/failure.h"
#include "ports/line_watch.h"
#include "ports/serial_port.h"

namespace tav {

class Line : public SerialPort, public LineWatch {
 public:
  static constexpr size_t kReceiveBufferSize = ReceiveRing::kSize;

  // The host device of COMn: $TAVTERM_COMn when set, else /dev/ttyS(n-1).
  static std::string DevicePath(int portNumber);

  // Where failures go; without a sink they are dropped (the operation still has no effect).
  void SetFailureSink(FailureSink* sink) { sink_ = sink; }
  // What a write serves while it waits for the line: the user's terminal (a size change, an
  // ending signal, which then ends the program at once instead of after the stall limit).
  // Without it a write just waits.
  void SetPauseEvents(PauseEvents* events) { events_ = events; }

  void Open(int portNumber) override { OpenDevice(DevicePath(portNumber)); }
  // The device and the reason of the last failed open; empty after a successful one.
  std::string OpenFailure() const override { return openFailure_; }
  bool IsOpen() const override { return open_; }
  size_t Waiting() override;
  std::string Take(size_t n) override;
  size_t LastWriteSent() const override { return lastWriteSent_; }
  int WakeFd() const override { return wakeFd_; }
  void ServeLineNote() override;
  unsigned long LineLosses() const override { return losses_.load(); }
  void StayLost() override { stayLost_.store(true); }
  size_t WaitingBeforeLoss() override;

  // LineWatch. A line whose thread hands every byte over gives the loop nothing to watch; the
  // termios line lets it read the device itself.
  void WakeFrom(size_t bytes) override { wakeFrom_.store(bytes > 0 ? bytes : 1); }
  int BeginIdleWatch() override { return -1; }
  void EndIdleWatch(bool lineReady) override { (void)lineReady; }
  void HandBackLater() override {}
  void StopIdleWatching() override {}

  // Lost and not back yet; and what row 25 says meanwhile when it is more than the line being
  // reconnected (empty for a line that has no word of its own). The wake descriptor fires at
  // each change.
  bool LineDown();
  std::string DownNote();

 protected:
  // Take made room in a full ring: the reception thread, which stopped reading, reads again.
  virtual void RoomMade() = 0;

  // Makes an event descriptor in each of `fds`: 0, or the errno, and then none is kept (-1).
  static int MakeEvents(std::initializer_list<int*> fds);
  static void CloseEvents(std::initializer_list<int*> fds);
  static void PostEvent(int fd);
  static void DrainEvent(int fd);
  // A reception thread leaves every signal to the program's main thread and its signal pipe.
  static void LeaveSignalsToTheProgram();

  void Raise(int code);
  // A failed open: "tavterm: DEVICE: REASON" for the user, control characters escaped, and
  // `code` raised.
  void Refuse(const std::string& device, const std::string& reason, int code);
  // Raises the failures noted since the last operation; true when one was raised.
  bool RaisePending();

  // With mutex_ held, for a line being opened: a fresh ring, no news, and down (`down`) while it
  // is not up yet.
  void Restart(bool down);
  // With mutex_ held, at a loss: the bytes in the ring came before it, and are handed out alone
  // first (Waiting counts them only), so that no look takes them with a later connection's.
  void MarkLoss() { earlier_ = ring_.Count(); }
  // With mutex_ held: wakes the program for news (once until it looks).
  void Signal();
  // The same for the reception thread's bytes: with mutex_ held it says whether a wake is owed,
  // and the thread posts it (PostWake) once it has let go of the lock, so that the program,
  // woken, never waits for the lock the thread still holds.
  bool SignalLater();
  // Whether the bytes now in the ring are reason enough to wake the program (WakeFrom).
  bool BytesWake() const { return ring_.Count() >= wakeFrom_.load(std::memory_order_relaxed); }
  void PostWake() { PostEvent(wakeFd_); }

  FailureSink* sink_ = nullptr;
  PauseEvents* events_ = nullptr;
  bool open_ = false;
  std::string openFailure_;
  int wakeFd_ = -1;
  size_t lastWriteSent_ = 0;              // the program's thread's
  std::atomic<unsigned long> losses_{0};  // how often the line was lost, for LineLosses
  std::atomic<size_t> wakeFrom_{1};       // see WakeFrom
  std::atomic<bool> stayLost_{false};     // see StayLost: no reconnect

  // Guards the ring and the state below, shared with the reception thread.
  std::mutex mutex_;
  ReceiveRing ring_;
  bool down_ = false;
  std::string downNote_;      // the line's own word while it is down
  bool goneReported_ = true;  // false: a loss waits to be raised (57)
  bool overflow_ = false;     // bytes were lost for want of room (69)
  bool dropping_ = false;     // the ring is full and bytes were dropped since the last Take
  bool lineError_ = false;    // the line reported an error (57)
  size_t earlier_ = 0;        // bytes in the ring from before the last loss

 private:
  // With mutex_ held: the wake descriptor quiet until the next news.
  void Quiet();

  bool signalled_ = false;
};

}  // namespace tav
