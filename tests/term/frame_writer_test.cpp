// The frame writer's bytes played into libvterm: whatever the frames before were, the terminal
// shows the frame (cells, colours, cursor), and an echo or a scrolled area costs what it should.
#include "term/frame_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cctype>
#include <clocale>
#include <optional>
#include <random>
#include <string>

#include "model/cp437.h"
#include "term/colour_map.h"

namespace tav {
namespace {

using Frame = FrameWriter::Frame;
constexpr int kCols = TextScreen::kCols;

class Rig {
 public:
  Rig(const char* term, int rows, int cols, const char* locale = "C.UTF-8")
      : rows_(rows), cols_(cols) {
    old_ = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, locale);
    loaded_ = TerminalStrings::Load(term, -1, strings_);
    depth_ = colour::DepthFor(strings_.colours, strings_.pairs);
    writer_.emplace(strings_, depth_, MakeGlyphs(strings_));
    writer_->Resize(rows, cols);
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Rig() {
    vterm_free(vt_);
    std::setlocale(LC_CTYPE, old_.c_str());
  }
  bool Loaded() const { return loaded_; }
  int Visible() const { return rows_ >= TextScreen::kRows ? TextScreen::kRows : 24; }
  const TerminalStrings& Strings() const { return strings_; }

  // Bytes from elsewhere (what follows the frames).
  void Play(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  FrameWriter& Writer() { return *writer_; }

  std::string Draw(const Frame& f, uint32_t rows, int cursorRow, int cursorCol) {
    std::string out;
    writer_->Draw(f, Visible(), rows, out);
    writer_->PlaceCursor(cursorRow, cursorCol, out);
    vterm_input_write(vt_, out.data(), out.size());
    return out;
  }

  char32_t Char(int row, int col) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.chars[0];
  }

  // Every cell of the frame as the terminal shows it, the rest of the terminal black, the cursor.
  void ExpectShows(const Frame& f, int cursorRow, int cursorCol) {
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        const bool inFrame = r < Visible() && c < kCols;
        const Cell want = inFrame ? f[r * kCols + c] : Cell{' ', 0x00};
        const uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        ASSERT_EQ(shown, cp437::Glyph(want.ch)) << "row " << r << " col " << c;
        const int fg = want.attr & 15, bg = want.attr >> 4;
        const bool eight = depth_ == colour::Depth::kEight;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg))
            << "row " << r << " col " << c << " in the terminal's default colours";
        EXPECT_EQ(cell.fg.indexed.idx, colour::AnsiForCga(eight ? fg & 7 : fg)) << r << "," << c;
        EXPECT_EQ(cell.bg.indexed.idx, colour::AnsiForCga(eight ? bg & 7 : bg)) << r << "," << c;
        EXPECT_EQ(cell.attrs.bold != 0, eight && fg >= 8) << r << "," << c;
      }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    EXPECT_EQ(pos.row, cursorRow);
    EXPECT_EQ(pos.col, cursorCol);
  }

 private:
  int rows_, cols_;
  std::string old_;
  bool loaded_ = false;
  TerminalStrings strings_;
  colour::Depth depth_ = colour::Depth::kMono;
  std::optional<FrameWriter> writer_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    out += static_cast<unsigned char>(ch) < 32 ? "^" + std::string(1, static_cast<char>(ch + 64))
                                               : std::string(1, ch);
  }
  return out;
}

Frame Filled(uint8_t ch, uint8_t attr) {
  Frame f;
  f.fill(Cell{ch, attr});
  return f;
}

// Rows shifted inside top..bottom (counted from 0): up for shift > 0, the rows brought in
// filled with `in`.
void Shift(Frame& f, int top, int bottom, int shift, Cell in) {
  Frame old = f;
  for (int r = top; r <= bottom; ++r) {
    const int from = r + shift;
    for (int c = 0; c < kCols; ++c) {
      f[r * kCols + c] = from >= top && from <= bottom ? old[from * kCols + c] : in;
    }
  }
}

uint32_t ChangedRows(const Frame& a, const Frame& b) {
  uint32_t rows = 0;
  for (int r = 0; r < TextScreen::kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!(a[r * kCols + c] == b[r * kCols + c])) rows |= 1u << r;
    }
  }
  return rows;
}

struct Terminal {
  const char* term;
  int rows, cols;
};

class FrameWriterOn : public testing::TestWithParam<Terminal> {};

// Random frames from a small alphabet (so that equal rows are common and every kind of scroll is
// found), drawn one after the other: the terminal shows each.
TEST_P(FrameWriterOn, ShowsEveryFrameOfARandomRun) {
  Rig rig(GetParam().term, GetParam().rows, GetParam().cols);
  if (!rig.Loaded()) GTEST_SKIP() << GetParam().term << " has no terminfo entry here";
  std::mt19937 random(7);
  const uint8_t chars[] = {' ', 'a', 'b', 0xC4, 0xBA, 0x01};
  const uint8_t attrs[] = {0x07, 0x1F, 0x4E, 0x00, 0x70, 0x0A};
  auto pick = [&](const auto& from) { return from[random() % std::size(from)]; };
  auto cell = [&] { return Cell{pick(chars), pick(attrs)}; };
  Frame f;
  for (Cell& c : f) c = cell();
  const int visible = rig.Visible();
  rig.Draw(f, FrameWriter::kAllRows, 0, 0);
  rig.ExpectShows(f, 0, 0);
  int scrolls = 0;
  for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
    const Frame before = f;
    switch (random() % 6) {
      case 0:
      case 1: {  // a part of the screen scrolled one way or the other, new rows coming in
        const int top = static_cast<int>(random() % visible);
        const int bottom = top + static_cast<int>(random() % (visible - top));
        const int span = bottom - top + 1;
        const int shift = static_cast<int>(random() % span) + 1;
        Shift(f, top, bottom, random() % 2 ? shift : -shift, cell());
        for (int n = static_cast<int>(random() % 3); n > 0; --n) {
          f[(top + random() % span) * kCols + random() % kCols] = cell();
        }
        break;
      }
      case 2:  // a few cells
        for (int n = static_cast<int>(random() % 6); n > 0; --n) {
          f[(random() % visible) * kCols + random() % kCols] = cell();
        }
        break;
      case 3: {  // a row
        const int r = static_cast<int>(random() % visible);
        for (int c = 0; c < kCols; ++c) f[r * kCols + c] = cell();
        break;
      }
      case 4: {  // the bottom row of a part grows at its end, and now and then a new line
        const int top = static_cast<int>(random() % visible);
        const int bottom = top + static_cast<int>(random() % (visible - top));
        int end = kCols;
        while (end > 0 && f[bottom * kCols + end - 1].ch == ' ') --end;
        for (int c = end; c < kCols && c < end + static_cast<int>(random() % 8); ++c) {
          f[bottom * kCols + c] = Cell{pick(chars), pick(attrs)};
        }
        if (random() % 2) Shift(f, top, bottom, 1, Cell{' ', pick(attrs)});
        break;
      }
      default:
        break;
    }
    const int row = static_cast<int>(random() % visible), col = static_cast<int>(random() % kCols);
    // The writer is told the rows that changed, or now and then all of them.
    const std::string out =
        rig.Draw(f, random() % 4 == 0 ? FrameWriter::kAllRows : ChangedRows(before, f), row, col);
    scrolls += out.find("r\x1b[") != std::string::npos;  // a scroll region set and reset
    SCOPED_TRACE("step " + std::to_string(step));
    rig.ExpectShows(f, row, col);
  }
  if (!rig.Strings().csr.empty()) {
    EXPECT_GT(scrolls, 10) << "the run hardly ever scrolled the terminal";
  }
}

INSTANTIATE_TEST_SUITE_P(, FrameWriterOn,
                         testing::Values(Terminal{"xterm-256color", 25, 80},
                                         Terminal{"xterm-256color", 30, 100},
                                         Terminal{"screen-256color", 30, 100},  // no bce
                                         Terminal{"xterm", 24, 80},  // 8 colours, 24 rows
                                         Terminal{"linux", 25, 80},
                                         // wraps at once: the last cell by an inserted blank
                                         Terminal{"ansi", 25, 80}, Terminal{"ansi", 25, 100},
                                         Terminal{"cygwin", 25, 80}),  // ... by insert mode
                         [](const testing::TestParamInfo<Terminal>& info) {
                           std::string name = info.param.term;
                           for (char& c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.cols);
                         });

TEST(FrameWriter, AnEchoIsTheCharacterAlone) {
  Rig rig("xterm-256color", 25, 80);
  ASSERT_TRUE(rig.Loaded());
  Frame f = Filled(' ', 0x07);
  rig.Draw(f, FrameWriter::kAllRows, 10, 4);
  f[10 * kCols + 4] = {'a', 0x07};
  rig.Draw(f, 1u << 10, 10, 5);
  f[10 * kCols + 5] = {'b', 0x07};
  EXPECT_EQ(rig.Draw(f, 1u << 10, 10, 6), "b");
  EXPECT_EQ(rig.Draw(f, 0, 10, 6), "");  // nothing changed, the cursor is there
  rig.ExpectShows(f, 10, 6);
}

TEST(FrameWriter, ANewLineAtTheFootOfAnAreaScrollsIt) {
  Rig rig("xterm-256color", 25, 80);
  ASSERT_TRUE(rig.Loaded());
  Frame f = Filled(' ', 0x07);
  for (int r = 8; r < 24; ++r) {
    for (int c = 0; c < 60; ++c)
      f[r * kCols + c] = {static_cast<uint8_t>('A' + (r * 7 + c) % 26), 0x07};
  }
  rig.Draw(f, FrameWriter::kAllRows, 23, 60);
  const Frame before = f;
  Shift(f, 8, 23, 1, Cell{' ', 0x07});
  for (int c = 0; c < 10; ++c) f[23 * kCols + c] = {'z', 0x07};
  const std::string out = rig.Draw(f, ChangedRows(before, f), 23, 10);
  rig.ExpectShows(f, 23, 10);
  std::string region;
  rig.Strings().ScrollRegion(8, 23, region);
  EXPECT_NE(out.find(region), std::string::npos) << out;
  EXPECT_LT(out.size(), 2u * kCols) << "the area was drawn again instead of scrolled";
}

// A line typed at the foot of the area one glyph a frame, its last glyphs (none, some, all of
// them) coming with its new line in one frame: those glyphs, the scroll and the cursor's return,
// never the glyphs drawn before again.
TEST(FrameWriter, ANewLineAtTheFootWritesTheScrollAndNotTheFinishedLine) {
  for (const char* term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    Rig rig(term, 25, 80);
    ASSERT_TRUE(rig.Loaded());
    Frame f = Filled(' ', 0x07);
    for (int c = 0; c < 30; ++c) f[c] = {'#', 0x1F};  // a status line that stays
    for (int r = 1; r < 24; ++r) f[r * kCols] = {static_cast<uint8_t>('a' + r), 0x07};
    rig.Draw(f, FrameWriter::kAllRows, 23, 1);
    const std::string line = "hello world";
    for (const size_t withNewLine : {3, 0, 11, 11, 0}) {
      Shift(f, 1, 23, 1, Cell{' ', 0x07});
      rig.Draw(f, FrameWriter::kAllRows, 23, 0);
      const size_t before = line.size() - withNewLine;
      for (size_t c = 0; c < line.size(); ++c) {
        f[23 * kCols + c] = {static_cast<uint8_t>(line[c]), 0x07};
        if (c < before) {
          EXPECT_EQ(rig.Draw(f, 1u << 23, 23, static_cast<int>(c) + 1), line.substr(c, 1));
        }
      }
      const Frame last = f;
      Shift(f, 1, 23, 1, Cell{' ', 0x07});
      const std::string out = rig.Draw(f, ChangedRows(last, f), 23, 0);
      rig.ExpectShows(f, 23, 0);
      SCOPED_TRACE(Escaped(out));
      if (before > 0) {
        EXPECT_EQ(out.find(line.substr(0, before)), std::string::npos) << "written again";
      }
      EXPECT_LE(out.size(), withNewLine + 4) << "more than the glyphs and the scroll";
    }
  }
}

// The region a scroll leaves set is given back: a line feed at the foot of the terminal then
// scrolls all of it, the top row too.
TEST(FrameWriter, TheScrollRegionLeftSetIsGivenBack) {
  Rig rig("xterm-256color", 25, 80);
  ASSERT_TRUE(rig.Loaded());
  Frame f = Filled(' ', 0x07);
  for (int r = 0; r < 25; ++r) f[r * kCols] = {static_cast<uint8_t>('a' + r), 0x07};
  rig.Draw(f, FrameWriter::kAllRows, 23, 1);
  const Frame before = f;
  Shift(f, 1, 23, 1, Cell{' ', 0x07});
  rig.Draw(f, ChangedRows(before, f), 23, 0);
  rig.ExpectShows(f, 23, 0);
  std::string out;
  rig.Writer().ReleaseRegion(out);
  rig.Play(out + "\x1b[25;1H\n");
  EXPECT_EQ(rig.Char(0, 0), U'c') << "the status line stayed: the region was left set";
  EXPECT_EQ(rig.Char(23, 0), U'y');
}

// Where the character set has no line-drawing glyphs (the C locale), lines are the terminal's
// line-drawing set, switched on and off between the letters, also across attribute changes.
TEST(FrameWriter, LinesInTheLineDrawingSetWhereTheCharacterSetHasNone) {
  Rig rig("xterm-256color", 25, 80, "C");
  ASSERT_TRUE(rig.Loaded());
  Frame f = Filled(' ', 0x07);
  const uint8_t row[] = {'a', 0xC4, 0xC4, 'b', 0xB3, 0xCD, 'c'};
  const uint8_t attrs[] = {0x07, 0x1F, 0x07, 0x70, 0x0F, 0x07, 0x4E};
  for (int i = 0; i < 7; ++i) f[3 * kCols + i] = {row[i], attrs[i]};
  rig.Draw(f, FrameWriter::kAllRows, 0, 0);
  f[3 * kCols + 7] = {'d', 0x07};
  f[3 * kCols + 8] = {0xC4, 0x07};
  rig.Draw(f, 1u << 3, 5, 0);
  const char32_t want[] = {'a', U'─', U'─', 'b', U'│', U'─', 'c', 'd', U'─'};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rig.Char(3, i), want[i]) << i;
}

}  // namespace
}  // namespace tav
