// The serial line tavsim serves: the master side of a pseudo-terminal pair (with its link name)
// or an existing tty set to raw 9600 8N1.
#pragma once

#include <string>

namespace tavsim {

class Line {
 public:
  ~Line();
  // Makes a pseudo-terminal pair; with a non-empty `link`, points that name at the slave.
  bool OpenPty(const std::string& link, std::string& error);
  // Opens an existing tty (a null-modem cable to the other program); with `marks`, a BREAK
  // received reads as 0xFF 0x00 0x00 and a 0xFF byte as 0xFF 0xFF (PARMRK).
  bool OpenDevice(const std::string& path, std::string& error, bool marks = false);

  int Fd() const { return fd_; }
  bool IsPty() const { return pty_; }
  // The slave's path, or the device's.
  const std::string& Name() const { return name_; }
  // Whether a program has the slave side open (always true for a device).
  bool PeerOpen() const;
  // Drops what the last program left unread on the slave side, so the next one starts clean.
  void FlushPeerInput() const;
  // Removes the link if it still points at our slave.
  void RemoveLink();
  // After the last program closed the slave: whether its close was a hang-up (HUPCL was set
  // on the line, as it is unless the program asked to keep DTR up).
  bool ClosedWithHangUp() const;

 private:
  int fd_ = -1;
  bool pty_ = false;
  std::string name_;
  std::string link_;
};

// Sets a tty to raw 9600 8N1 with CLOCAL and without flow control.
bool MakeRaw(int fd);

}  // namespace tavsim
