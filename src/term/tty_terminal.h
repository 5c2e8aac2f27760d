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
#include "term/compose_frame.h"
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
  // PauseEvents: serves the signal pipe.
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
  // Returns how many of the terminal's rows the screen takes: 25, or 24 on a 24-row terminal.
  int VisibleRows() const { return rows_ >= TextScreen::kRows ? TextScreen::kRows : 24; }
  // Appends what moves the terminal's cursor to the shown screen's cursor (kept within the rows
  // shown), unless it stands there already.
  void PlaceCursor(std::string& out);
  // Appends what shows or hides the cursor, unless the terminal shows or hides it already.
  void ShowCursor(bool shown, std::string& out);
  // Returns the bytes that give the terminal back as the program found it: with `screenTaken`
  // they leave the alternate screen from its bottom row; they end with `giveBack_`, which undoes
  // what the start asked of the terminal.
  std::string GiveBackBytes(bool screenTaken) const;
  // Appends what enters the alternate screen, unless the program has entered it already.
  void EnterScreen(std::string& out);
  // Sends `out` in one write; once the first frame is drawn, appends the question that waits for
  // it.
  void Send(std::string& out);
  // Reads whatever standard input holds without blocking and handles the escape delay.
  void Pump();
  // Polls standard input, the signal pipe, `fd` and `alsoFd` once, for at most `timeoutMs`;
  // returns whether `fd` or `alsoFd` became readable, and sets alsoReady_ when `alsoFd` did.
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
  // Pushes the kitty protocol's flags, once the terminal has answered its question.
  void TakeKittyKeys();
  bool kittyKeys_ = false;
  // Tells the signal pipe what the last resort and a stop give back at once.
  void SetLastResort();

  // Returns the text screen to draw: the history view while there is one, else the session's.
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
  std::string frameBytes_;   // the bytes of the frame being presented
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
  // The last frame composed, for its rows shown on `frameVisible_` rows; ComposeRows brings
  // only the rows that changed up to date.
  ComposedFrame frame_;
  int frameVisible_ = 0;
  std::string note_, lineNote_, drawnNote_;
  // Returns the note row 25 shows: the history view's while it is shown, else the transfer's,
  // else the line's.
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
