// A tavsim and a tavterm session against it, working in a directory of the test's own beside
// tavsim's link, with the dialog and screen checks the disk and reliability tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/vterm_harness.h"

namespace tav::e2e {

inline std::string Blank(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

// The row (9 to 24) that starts with `text`, or 0.
inline int RowStartingWith(const Terminal& t, const std::string& text) {
  for (int row = 9; row <= 24; ++row) {
    if (t.RowText(row).starts_with(text)) return row;
  }
  return 0;
}

// The row (9 to 24) that holds `text` somewhere, or 0.
inline int RowHolding(const Terminal& t, const std::string& text) {
  for (int row = 9; row <= 24; ++row) {
    if (t.RowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// Rows 9 to 25 empty.
inline bool AreaBlank(const Terminal& t) {
  for (int row = 9; row <= 25; ++row) {
    if (t.RowText(row) != Blank(80)) return false;
  }
  return true;
}

// The session between commands: status line as at the start, help box, empty terminal area.
inline bool SessionIdle(const Terminal& t) {
  return t.RowText(1) == IdleStatusLine() && HelpBoxShown(t) && AreaBlank(t);
}

// The "Log" indicator of the status line lit.
inline bool LogLit(const Terminal& t) {
  return t.ForegroundRow(1).substr(49, 3) == "000";
}

// The failure bar `message` and the acknowledgement line under it, in their colours.
inline bool BarShown(const Terminal& t, const std::string& message) {
  const std::string ack = "Task aborted! Press a key to acknowledge message...";
  const int row = RowHolding(t, message);
  return row > 0 && t.RowText(row) == CentredRow(message) &&
         t.RowText(row + 1) == CentredRow(ack) && t.BackgroundRow(row) == std::string(80, '4') &&
         t.ForegroundRow(row) == std::string(80, 'e') &&
         t.ForegroundRow(row + 1) == std::string(80, 'f');
}

// The dialog steps every session rig shares, for a rig with a directory `dir` and a terminal `t`.
template <class Rig>
struct SessionDialogs {
  std::string Path(const std::string& name) const { return rig().dir + "/" + name; }
  std::string File(const std::string& name) const { return FileBytes(Path(name)); }

  // Waits for the dialog's prompt, then types the answer and Enter.
  void Answer(const std::string& prompt, const std::string& answer) {
    Terminal& t = rig().t;
    ASSERT_TRUE(t.WaitForText(prompt)) << prompt << "\n" << t.ScreenText();
    t.Send(answer + "\r");
  }
  // Ctrl-R with its three answers.
  void Receive(const std::string& name, const std::string& start, const std::string& count) {
    rig().t.Send("\x12");
    Answer("Name of file to write to: ", name);
    Answer("Start address for upload (decimal): ", start);
    Answer("Number of bytes to upload: ", count);
  }
  // Ctrl-L under `name`, until the session is back with the "Log" indicator lit.
  void OpenLog(const std::string& name) {
    Terminal& t = rig().t;
    t.Send("\x0c");
    Answer("Name of Log-File: ", name);
    ASSERT_TRUE(t.WaitUntil([&] { return LogLit(t) && AreaBlank(t); })) << t.ScreenText();
  }
  // Ctrl-V from `start`, `count` bytes.
  void Dump(const std::string& start, const std::string& count) {
    rig().t.Send("\x16");
    Answer("Dump start address: ", start);
    Answer("   Number of bytes: ", count);
  }

 private:
  Rig& rig() { return static_cast<Rig&>(*this); }
  const Rig& rig() const { return static_cast<const Rig&>(*this); }
};

struct SessionRig : SessionDialogs<SessionRig> {
  explicit SessionRig(std::vector<std::string> options)
      : sim(std::move(options)), dir(MakeDir(sim.Dir() + "/work")), t(In(dir, sim.Link())) {}

  static std::string MakeDir(const std::string& path) {
    std::filesystem::create_directory(path);
    return path;
  }
  static Program In(const std::string& dir, const std::string& link) {
    Program p = TavtermOn(link);
    p.dir = dir;
    return p;
  }

  Simulator sim;
  std::string dir;
  Terminal t;
};

}  // namespace tav::e2e
