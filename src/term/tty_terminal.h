// The Linux terminal as the program's screen and keyboard: shows the text-screen model with the
// strings of the terminal's terminfo description and reads PC keys from the raw bytes of standard
// input.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/text_screen.h"
#include "ports/clock.h"
#include "ports/display.h"
#include "ports/keyboard.h"
#include "term/colour_map.h"
#include "term/frame_writer.h"
#include "term/key_decoder.h"
#include "term/pixel_view.h"
#include "term/terminal_answers.h"
#include "term/terminal_strings.h"

namespace tav {

class TtyTerminal : public Display, public Keyboard, public PauseEvents {
 public:
  // Takes over the terminal on standard input and output; throws ProgramEnd when its description
  // cannot be read. The caller has asked CheckTerminal first (before anything went to the
  // terminal). With `mouse`, the terminal is asked for SGR mouse reports (the wheel scrolls the
  // history); on terminals that keep a title stack the user's title is saved; the keys are asked
  // for told apart (modifyOtherKeys, the kitty protocol where the terminal answers), and with
  // `paste` pastes bracketed. All of it is given back by Restore, around a stop, and by the last
  // resort of an ending signal.
  explicit TtyTerminal(const TextScreen& model, bool mouse = true, bool paste = true);
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  // Shows another model from now on (the session's, once the session exists).
  void Show(const TextScreen& model);
  // Gives the terminal back as it was found; later calls do nothing.
  void Restore();

  // Drains the signal pipe: a size change or a return from a stop redraws, an ending signal throws
  // ProgramEnd{128+sig}.
  void HandleSignals();
  int SignalFd() const;
  // PauseEvents: the signal pipe.
  int EventFd() const override { return SignalFd(); }
  void HandleEvents() override { HandleSignals(); }
  bool QuitKeyTyped() override;

  // Display. Present() draws only the cells that changed since the last call and always leaves
  // the terminal's cursor where the model's is; the note is code page 437 text, shown on
  // terminal row 25, or over row 24 on a 24-row terminal.
  void Present() override;
  void ShowPixels(const PixelScreen* pixels) override;
  void Beep() override;
  void SetNote(const std::string& text) override;
  void SetLineNote(const std::string& text) override;
  void ShowView(const TextScreen* view, const std::string& note) override;
  bool ViewShown() const override { return view_ != nullptr; }
  void SetTitle(const std::string& title) override;

  // Keyboard.
  bool KeyWaiting() override;
  std::string ReadKey() override;
  void WaitForKeyOr(int fd, int timeoutMs) override;
  bool WaitUndrawn(int fd, int timeoutMs, int alsoFd = -1) override;
  void WaitOutEscape() override;

  // Sends `question` to the terminal once its first screen is drawn, so that start-up never
  // waits for it; the answers are taken out of the keys as they come (AnswersSoFar).
  void AskAfterFirstFrame(const std::string& question) { question_ = question; }
  const std::string& AnswersSoFar() const { return answers_.Answers(); }

  // Turns the pixel screen into bytes for the terminal (images or character pictures) for a
  // terminal of the given size. Called when pixels are shown and again after a size change.
  std::function<std::string(const PixelScreen&, int termRows, int termCols, const TextRules&)>
      pixelRenderer;

 private:
  void ApplyResize();
  void DrawText(std::string& out);
  void DrawNotice(std::string& out);
  void DrawPixels();
  // The terminal's rows the screen takes: 25, or 24 on a 24-row terminal.
  int VisibleRows() const { return rows_ >= TextScreen::kRows ? TextScreen::kRows : 24; }
  // Appends the cursor's move to the model's (within the rows shown), where it is not there.
  void PlaceCursor(std::string& out);
  // Appends what shows or hides the cursor, where that changes.
  void ShowCursor(bool shown, std::string& out);
  // Everything that gives the terminal back as it was found (after `screenTaken`: the alternate
  // screen left from its bottom row); what the start asked for is given back in `giveBack_`.
  std::string GiveBackBytes(bool screenTaken) const;
  // Appends what takes the terminal's screen (the alternate screen) where it is not yet taken.
  void EnterScreen(std::string& out);
  // Sends `out` and the question waiting for the first frame, once that is drawn: one write.
  void Send(std::string& out);
  // Reads whatever standard input holds without blocking and handles the escape delay.
  void Pump();
  // One poll on standard input, the signal pipe, `fd` and `alsoFd`, at most `timeoutMs`;
  // whether `fd` or `alsoFd` became readable (alsoReady_: `alsoFd`).
  bool PollOnce(int fd, int timeoutMs, int alsoFd = -1);
  bool alsoReady_ = false;
  // The last poll found standard input readable: the next Pump reads without asking again.
  bool keysReady_ = false;
  // Until then (steady-clock seconds) a look at the keys does not ask the terminal again: the
  // last look found nothing microseconds ago. A key that comes meanwhile ends the next wait, or
  // is seen by the first look after this.
  double quietUntil_ = 0;
  static constexpr double kQuietLookSeconds = 100e-6;
  int EscapeWaitMs() const;
  // The terminal's answer to the question is awaited until then (steady-clock seconds); the
  // milliseconds left (-1: none awaited); what was held as its start is keys once it passed.
  double answerUntil_ = 0;
  static constexpr double kAnswerWaitSeconds = 2.0;
  int AnswerWaitMs() const;
  void AwaitAnswer();
  void TimeoutsPassed();
  // The kitty protocol's flags pushed once the terminal has answered its question.
  void TakeKittyKeys();
  bool kittyKeys_ = false;
  // What the last resort and a stop give back at once.
  void SetLastResort();

  // The text screen drawn: a view over the session's while there is one.
  const TextScreen& Shown() const { return view_ != nullptr ? *view_ : *model_; }

  const TextScreen* model_;
  const TextScreen* view_ = nullptr;
  std::string viewNote_;
  bool titleStack_ = false;
  std::string title_;  // the window's title, once set
  // What the start asks of the terminal (the mouse's reports, the user's title saved), and what
  // Restore writes after the screen was given back: the mouse's reports off, the user's
  // title back.
  std::string ask_, giveBack_;
  bool active_ = false;
  bool entered_ = false;  // the alternate screen is taken
  termios saved_{};
  bool haveSaved_ = false;

  TerminalStrings strings_;
  colour::Depth depth_ = colour::Depth::kMono;
  GlyphTable glyphs_;
  std::unique_ptr<FrameWriter> writer_;
  bool cursorShown_ = true;  // on the terminal

  int rows_ = 0, cols_ = 0;
  bool resizePending_ = false;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  bool shadowValid_ = false;
  uint64_t drawnGeneration_ = 0;
  // Each row's generation at the last frame, valid while rowsKnown_ (the same screen).
  std::array<uint64_t, TextScreen::kRows> drawnRows_{};
  bool rowsKnown_ = false;
  std::string note_, lineNote_, drawnNote_;
  // The note row 25 shows: the transfer's, else the line's.
  const std::string& ShownNote() const {
    return view_ != nullptr ? viewNote_ : note_.empty() ? lineNote_ : note_;
  }

  const PixelScreen* pixels_ = nullptr;
  bool pixelsDirty_ = false;
  uint64_t drawnPixelGeneration_ = 0;

  std::string question_;  // sent after the first frame
  TerminalAnswers answers_;
  KeyDecoder decoder_;
  int escapeDelayMs_ = 100;
  double lastInput_ = 0;
};

}  // namespace tav
