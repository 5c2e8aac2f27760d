// The serial port (channel 1): COM1-COM4 at 9600 8N1 without flow control. Reception runs in the
// background into a receive buffer; the program asks how many bytes wait and takes them.
// Failures go to the failure handler (57 line error or device gone, 68 no such device or in use,
// 69 receive buffer overflow) and the failed operation has no effect. The terminal loop's hold on
// the line between frames is a LineWatch of its own (ports/line_watch.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav {

// The lines a board may be reset through: the modem's DTR and RTS, and a break on its data line.
enum class LineControl { kDtr, kRts, kBreak };

// What a line-control request came to: done; refused because the line has no such control (a
// pseudo-terminal, a raw TCP line); or failed on a line that has it.
enum class ControlResult { kDone, kNoControl, kFailed };

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens COM`portNumber` (1-4): the device that COMn names.
  virtual void Open(int portNumber) = 0;
  // Opens the named device (a path such as /dev/ttyUSB0, or a network form where the line
  // supports it).
  virtual void OpenDevice(const std::string& device) = 0;
  // Returns, after a failed open, one line for the user naming the device and the reason, or
  // nothing.
  virtual std::string OpenFailure() const { return {}; }
  virtual bool IsOpen() const = 0;
  // Returns the number of received bytes waiting in the receive buffer.
  virtual size_t Waiting() = 0;
  // Takes up to n waiting bytes, oldest first.
  virtual std::string Take(size_t n) = 0;
  // Sends the bytes; returns when the last one has been handed to the transmitter.
  virtual void Write(std::string_view bytes) = 0;
  // Returns how many bytes of the last Write went onto the line: all of them, unless the line was
  // lost (or failed) during it. A port that cannot tell says all.
  virtual size_t LastWriteSent() const { return static_cast<size_t>(-1); }
  virtual void Close() = 0;
  // Returns how often the line was lost (the device vanished or hung up) since the program started;
  // a transfer that sees it change knows that what follows is not its board's answer.
  virtual unsigned long LineLosses() const { return 0; }
  // Returns, after a loss, how many of the waiting bytes came before it (until they are taken,
  // Waiting counts no others, so that no look takes them with a later connection's). A port that
  // cannot tell says none.
  virtual size_t WaitingBeforeLoss() { return 0; }
  // Makes a lost line stay lost: it never connects again by itself (the commands for scripts, where
  // a lost line ends the command).
  virtual void StayLost() {}
  // Tells the line that the user typed a key (sent or not, a bar's acknowledgement too): a line
  // taken over by another user tries once again.
  virtual void KeyTyped() {}
  // Returns how long the line must be without a byte to count as quiet, when it needs longer than a
  // local line (0: the usual gap): a server that hands a steady stream on in pieces leaves gaps
  // inside it.
  virtual double QuietGap() const { return 0; }
  // Returns a descriptor that becomes readable when received bytes arrive (for poll), or -1.
  virtual int WakeFd() const { return -1; }
  // For a wait on a key outside the terminal loop (a bar, a prompt, a view), after WakeFd woke
  // it: brings the line's own row-25 note up to date and quiets WakeFd until the line has news
  // again. Takes no byte and raises no failure; Waiting still counts every byte.
  virtual void ServeLineNote() {}

  // Sets DTR or RTS high (`on`) or low, or holds the break on or off. `why` says what stood in
  // the way when it was not done. A line without modem lines has none.
  virtual ControlResult SetControl(LineControl which, bool on, std::string& why) {
    (void)which, (void)on;
    why = "this line has no modem lines and no break";
    return ControlResult::kNoControl;
  }
  // Call it before an open: with `keep`, the open raises neither DTR nor RTS where the device
  // lets it, and the close leaves them as they are (no hang-up), so that a board that resets on
  // DTR is left be.
  virtual void SetNoReset(bool keep) { (void)keep; }
};

}  // namespace tav
