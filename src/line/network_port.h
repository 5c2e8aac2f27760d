// The serial port of a board on another machine, reached through gensio: RFC 2217 (telnet with
// the serial-port option, as ser2net serves it), raw TCP, or any gensio stack. Seen from the
// session it behaves as the termios port: background reception into the same receive buffer, a
// wake descriptor, the same failure codes, and a reconnect by itself after the line is lost.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <thread>

#include "line/line.h"
#include "line/network_form.h"

struct gensio;
struct gensio_time;
struct gensio_os_funcs;
struct gensio_iod;
struct sergensio;

namespace tav {

struct GensioLibrary;
class NetworkWire;

class NetworkPort : public Line {
 public:
  // Why a line went: the server closed the connection.
  static constexpr const char* kServerClosed = "the server closed the connection";

  // The line rate the remote port is set to and the sending is paced at.
  static constexpr int kBaud = 9600;

  // The times the line keeps; the tests shorten them.
  struct Timing {
    int openLimitMs = 10000;      // a connect not through by then fails (the open, or the try)
    int settingsLimitMs = 10000;  // over RFC 2217, the line settings unanswered this long
    int reconnectMs = 1000;       // the first try after the line is lost; each next one waits
    int reconnectMaxMs = 4000;    // twice as long as the one before, up to this
    int askEveryMs = 5000;        // over RFC 2217 the baud rate is asked this often...
    int lostAfterMs = 15000;      // ...and a question unanswered this long loses the line
    int quickDropMs = 5000;       // a connection dropped sooner than this after it came up (or
                                  // closed by the server at any time) was taken over: no try
                                  // until a key is typed
    int writeStallMs = 5000;      // a write that moves no byte for this long is given up; over
                                  // rfc2217:// and tcp:// a byte moves when the server
                                  // acknowledges it, and the line is then lost
  };

  NetworkPort() = default;
  ~NetworkPort() override;
  NetworkPort(const NetworkPort&) = delete;
  NetworkPort& operator=(const NetworkPort&) = delete;

  void SetTiming(const Timing& timing) { timing_ = timing; }
  // The gensio library the line loads at its first open (the tests name one that is missing).
  void SetLibrary(const std::string& soname) { library_ = soname; }

  // Opens one of the network forms and waits until the line is up or the open failed. The line
  // is down from a loss until a connection is up again; row 25 says meanwhile that it was taken
  // over, or why the last try failed.
  void OpenDevice(const std::string& device) override;
  // Returns once the bytes are on their way at the line rate: the sending is paced at 9600 baud,
  // 10 bits a byte, so that a transfer's progress is the board's. Over rfc2217:// and tcp:// it
  // returns once the server acknowledged them, and LastWriteSent counts what it acknowledged.
  // While the line is down the bytes are dropped; when it was taken over by another user, a
  // write (a key typed) starts one new try.
  void Write(std::string_view bytes) override;
  void Close() override;
  void KeyTyped() override;
  // A server such as ser2net hands a steady stream on in pieces of 64 bytes, 66.7 ms at 9600
  // baud, each held up to 20 ms more (its character delay): a shorter gap is inside the stream.
  static constexpr double kQuietGapSeconds = 0.1;
  double QuietGap() const override { return kQuietGapSeconds; }
  // Over RFC 2217 the request goes to the server (which sets its device's line) and is waited
  // for until the server answers; a raw TCP line has no modem lines.
  ControlResult SetControl(LineControl which, bool on, std::string& why) override;
  // Without the reset the line's DTR and RTS are not raised when it comes up.
  void SetNoReset(bool keep) override { noReset_ = keep; }

  // gensio's events on the connection (its thread only).
  int OnEvent(gensio* io, int event, int err, unsigned char* buf, size_t* buflen);

 private:
  using Time = std::chrono::steady_clock::time_point;
  enum class Link { kIdle, kConnecting, kSetting, kUp, kClosing };

  // The gensio thread (network_connection.cpp): all gensio calls happen there.
  void Run();
  void Connect();
  // `refusal`: the wire's own reason for failing it.
  void ConnectFailed(int err, const std::string& refusal = {});
  void Opened(int err);
  bool AskSetting(int which);  // false: the stack cannot ask it
  void NextSetting();
  void SettingAnswered(int which, sergensio* sio, int err, unsigned int value);
  void AskBaud();
  void BaudAnswered(sergensio* sio, int err);
  void Up();
  // `byServer`: the server closed the connection, so what it said before is its reason.
  void Lost(const std::string& why, bool byServer = false);
  void RetryLater();
  void Closed();
  void FreeSpent();
  gensio_time NextWait();
  void Tick();
  void OnCommand();
  void SendWaiting();
  void StartClose();
  // Over rfc2217:// and tcp://: takes the server's acknowledgements from the socket; a line whose
  // server acknowledged none of the bytes waiting for it within the write limit is lost (unless
  // not `judge`: only the count is brought up to date).
  void CheckAcknowledged(bool judge = true);

  void SendControl();  // the session's line-control request, on the gensio thread
  void ControlAnswered(int err);

  void Poke();  // wakes the gensio thread
  // Serves the user's terminal during a wait of the session's thread: its events (an ending
  // signal ends the program there), and a quit key, which ends the program (ProgramEnd). True
  // when an ending signal its caller ends on came (the commands for scripts).
  bool ServeWaitEvents();
  void RoomMade() override { Poke(); }
  void Fail(const std::string& reason);

  Timing timing_;
  std::string library_;  // empty: the program's own soname
  const GensioLibrary* gio_ = nullptr;
  NetworkForm form_;
  std::string device_;
  int commandFd_ = -1;  // the session's requests to the gensio thread
  std::thread thread_;
  Time paceUntil_{};

  // Only the gensio thread touches these.
  gensio_os_funcs* os_ = nullptr;
  gensio_iod* commandIod_ = nullptr;
  bool commandsCleared_ = false;
  gensio* io_ = nullptr;
  NetworkWire* wire_ = nullptr;  // the connection's own layer (its stack's), over the two forms
  gensio* spent_ = nullptr;      // closed, to be freed outside gensio's callbacks
  sergensio* sio_ = nullptr;
  Link link_ = Link::kIdle;
  // The settings asked for on this connection; each answer's callback names its entry.
  static constexpr int kSettings = 5;
  struct SettingAsk {
    NetworkPort* port;
    int which;
  };
  SettingAsk asks_[kSettings];
  int setting_ = 0;  // the one asked now
  int settingsAsked_ = 0;
  std::deque<int> onWire_;  // the settings asked for on the wire and not answered yet, in order
  bool askWaiting_ = false;
  Time askedAt_{}, lastAsk_{}, upAt_{}, retryAt_{}, connectAt_{}, settingsAt_{};
  bool wasUp_ = false;     // this connection came up
  bool readHeld_ = false;  // reading stopped on a full ring
  // Received bytes are handed over to the program at once after a pause, else at most once per
  // kHandOverGap: a server that sends in small pieces would otherwise wake the program (and
  // draw a frame) for each. Meanwhile reading of small pieces waits, so they gather in the
  // socket.
  static constexpr auto kHandOverGap = std::chrono::milliseconds(2);
  static constexpr size_t kHandOverBytes = 16 * 1024;  // handed over at once from this much
  static constexpr size_t kSmallPiece = 2048;
  Time lastHandOver_{};
  bool handOverHeld_ = false;
  bool readPaused_ = false;  // reading stopped while the hand-over is held
  // Hands over what the hold kept, once its time is up (or the link left), and reads again.
  void ReleaseHandOver(Time now);
  int tries_ = 0;  // tries since the line was last up, for the wait before the next
  // What came before the line was up: board output once it is, or the server's reason for
  // turning the connection away when it closes first.
  std::string heardBeforeUp_;

  // Shared with the session; guarded by mutex_, with the line's shared state (down_ while no
  // connection is up).
  std::condition_variable changed_;
  std::string out_;               // bytes the session handed over that gensio has not taken yet
  unsigned long long taken_ = 0;  // bytes gensio took, since the open
  // Over the two forms: whether this connection's socket tells the acknowledged bytes; of the
  // bytes gensio took, those the server acknowledged (the rest went with a lost line); when the
  // last acknowledgement came, or the first byte after all were acknowledged went.
  bool acksKnown_ = false;
  unsigned long long acked_ = 0, takenAtUp_ = 0;
  Time ackedAt_{};
  bool stop_ = false;
  bool opened_ = false;      // the first connection came up
  bool openFailed_ = false;  // the first connection failed; openReason_ says why
  std::string openReason_;
  bool stalled_ = false;
  bool threadDone_ = false;
  bool noReset_ = false;
  // The session's line-control request: asked, sent by the gensio thread, answered.
  struct ControlRequest {
    LineControl which = LineControl::kDtr;
    bool on = false;
    bool asked = false, sent = false, answered = false;
    ControlResult result = ControlResult::kDone;
    std::string why;
  };
  ControlRequest control_;
  bool takenOver_ = false;  // no try until the session writes (a key)
  bool tryAgain_ = false;   // the session wrote: one try
};

}  // namespace tav
