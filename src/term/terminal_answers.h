// The terminal's answers to the program's questions (the identity question DA1, the cell size
// CSI 16 t), taken out of the bytes read from the terminal, which carry the keys typed meanwhile.
#pragma once

#include <string>
#include <string_view>

namespace tav {

class TerminalAnswers {
 public:
  // Returns `bytes` with every answer ("ESC [ ? 62 ; 22 c", "ESC [ 6 ; 16 ; 8 t") taken out,
  // the keys left as they came. Holds back what may be the start of an answer at the end of
  // `bytes` until the next call tells.
  // While an answer is awaited, a lone ESC or "ESC [" at the end is held too, however long the
  // rest takes (up to GiveUp).
  std::string Take(std::string_view bytes);
  // Starts waiting for the answer once the question went out, until a DA1 answer (the last one
  // asked) comes.
  void Await() { awaiting_ = true; }
  bool Awaiting() const { return awaiting_; }
  // Ends the wait for the answer: returns what was held as its start, which is keys after all.
  std::string GiveUp();
  // Returns every answer taken so far, in the order they came.
  const std::string& Answers() const { return answers_; }

 private:
  std::string held_;
  bool awaiting_ = false;
  std::string answers_;
};

}  // namespace tav
