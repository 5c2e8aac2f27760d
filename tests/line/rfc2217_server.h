// A scripted RFC 2217 server on 127.0.0.1 for the network line's tests: it answers the telnet
// option talk and the serial-port settings as told, records what the client asked for on the
// wire, and can turn a client away, go quiet, report line errors or drop each connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tav::test {

class Rfc2217Server {
 public:
  struct Command {
    int code;        // the RFC 2217 client command (1 baud, 2 data size, 3 parity, 4 stop size,
                     // 5 control, 10 line-state mask, ...)
    uint32_t value;  // the baud rate, or the one value byte
  };
  struct Script {
    bool answerSettings = true;      // answer each setting (code + 100, the value back)
    bool answerQuestions = true;     // answer a baud question (value 0)
    std::string greeting;            // sent as data at once on every connection
    std::string turnAway;            // non-empty: sent as data, then the connection is closed
    bool dropAfterSettings = false;  // close each connection once its settings are answered
    int answerAfterMs = 0;           // the settings answered this long after the accept
    uint32_t baudAnswer = 0;         // the baud rate a setting is answered with (0: as asked)
    std::string beforeAnswers;       // sent as data just before the first settings answer
    bool resetAtAccept = false;      // each connection reset as soon as it is accepted
    bool answerTelnet = true;        // false: the option talk goes unanswered (a stopped server)
    bool refuseComPort = false;      // the serial-port option refused (WONT/DONT)
    int optionFlood = 0;             // this many option requests sent at once on a connection
  };

  Rfc2217Server();
  ~Rfc2217Server();
  Rfc2217Server(const Rfc2217Server&) = delete;
  Rfc2217Server& operator=(const Rfc2217Server&) = delete;

  int Port() const { return port_; }
  void SetScript(const Script& script);
  // Data for the client (IAC doubled), and a NOTIFY-LINESTATE with `state`.
  void SendData(const std::string& bytes);
  void SendLineState(uint8_t state);
  // The connection now up ends: closed as a server closes it (a takeover), or reset.
  void EndConnection(bool reset);

  std::vector<Command> Commands();
  std::string Data();  // the client's data bytes, telnet removed
  int Connections();

 private:
  void Run();
  void Serve(int fd);
  // Whether the client's flow-control setting (its last setting) was among them.
  bool Handle(int fd, std::string& in);
  void Queue(const std::string& raw);

  int listenFd_ = -1, wakeFd_ = -1, port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  Script script_;
  std::vector<Command> commands_;
  std::string data_, out_;
  bool turningAway_ = false;
  std::string greeting_;  // still to be sent on this connection (the server thread's)
  std::string beforeAnswers_;
  std::chrono::steady_clock::time_point acceptedAt_;
  int connections_ = 0;
  bool stop_ = false;
  int endNow_ = 0;  // 1: close the connection, 2: reset it
};

}  // namespace tav::test
