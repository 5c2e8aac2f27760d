// The screen the user looks at: shows the session's text-screen model (or, while the graph
// view runs, its pixel screen) in the terminal.
#pragma once

#include <string>

namespace tav {

class PixelScreen;

class Display {
 public:
  virtual ~Display() = default;
  // Brings the terminal up to date with the model; cheap when nothing changed.
  virtual void Present() = 0;
  // Shows the pixel screen instead of the text screen until it is called with nullptr, which
  // switches back and redraws the text screen completely.
  virtual void ShowPixels(const PixelScreen* pixels) { (void)pixels; }
  virtual void Beep() = 0;
  // A one-line note on row 25, which the session never uses otherwise (progress of a transfer).
  // An empty text clears it.
  virtual void SetNote(const std::string& text) { (void)text; }
  // The line's own note on row 25 (lost, reconnecting, back). A transfer's note, while there is
  // one, goes before it; once the transfer's note is cleared, the line's shows again.
  virtual void SetLineNote(const std::string& text) { SetNote(text); }
};

}  // namespace tav
