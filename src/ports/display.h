// The screen the user looks at: shows the session's text-screen model (or, while the graph
// view runs, its pixel screen) in the terminal.
#pragma once

#include <string>

namespace tav {

class PixelScreen;
class TextScreen;

class Display {
 public:
  virtual ~Display() = default;
  // Brings the terminal up to date with the model; cheap when nothing changed.
  virtual void Present() = 0;
  // Shows the pixel screen instead of the text screen until it is called with nullptr, which
  // switches back and redraws the text screen completely.
  virtual void ShowPixels(const PixelScreen* pixels) { (void)pixels; }
  // Shows `view` instead of the session's text screen, with `note` on row 25 before every other
  // note, until it is called with nullptr (the terminal area scrolled back through its history).
  virtual void ShowView(const TextScreen* view, const std::string& note) { (void)view, (void)note; }
  virtual bool ViewShown() const { return false; }
  // The window's title, on terminals that keep a title stack (the user's is given back at the
  // end); elsewhere nothing.
  virtual void SetTitle(const std::string& title) { (void)title; }
  virtual void Beep() = 0;
  // A one-line note on row 25, which the session never uses otherwise (progress of a transfer).
  // An empty text clears it.
  virtual void SetNote(const std::string& text) { (void)text; }
  // The line's own note on row 25 (lost, reconnecting, back). A transfer's note, while there is
  // one, goes before it; once the transfer's note is cleared, the line's shows again.
  virtual void SetLineNote(const std::string& text) { SetNote(text); }
};

}  // namespace tav
