// tavterm block DEVICE START: the 512 bytes from START on as the session's two tables, as csv or
// json, or as the graph's PNG.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blockview/block_fetch.h"
#include "blockview/commands.h"
#include "board/memory_block.h"
#include "host/font_files.h"
#include "host/png_file.h"
#include "model/colours.h"
#include "model/escaped_text.h"
#include "model/pixel_screen.h"
#include "script/script_context.h"
#include "script/script_files.h"
#include "script/script_json.h"
#include "session/veltool.h"

namespace tav {
namespace {

// Fetches a block of memory from the board and writes it as two tables, csv, json or a PNG
// picture. RunBlock checks the start address, fetches the reply and has WholeBlock take the block
// out of it, then either calls Png or builds a text for WriteOut. Reply bytes that WholeBlock sets
// apart go to board::Output, as does a whole reply that holds no usable block. Each failure
// becomes the return value through Report or ReportFailure.
std::string Tables(const std::string& lowTitle, const std::string& highTitle,
                   const std::string& block) {
  std::string out;
  for (const auto& [title, half] :
       {std::pair{lowTitle, board::LowHalf(block)}, std::pair{highTitle, board::HighHalf(block)}}) {
    out += TableTitle(title) + "\n";
    for (size_t r = 0; r < 16; ++r) out += TableRow(half, r) + "\n";
  }
  return out;
}

// The text to stdout, or into -o's file (written beside and renamed when whole).
int WriteOut(ScriptContext& c, OutputFile& f, const std::string& text) {
  if (c.options.output.empty()) {
    if (c.inRun) return kScriptDone;  // stdout is the run's
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return c.Report(kScriptFileError,
                      std::string("writing stdout failed (") + std::strerror(errno) + ")");
    return kScriptDone;
  }
  if (!WriteAll(f.fd, text)) {
    const int err = errno;
    DropOutput(f);
    return c.Report(kScriptFileError, "writing " + EscapeControls(f.partial) + " failed (" +
                                          std::strerror(err) + "); " + f.shown + " not written");
  }
  return FinishOutput(c, f, true);
}

int Png(ScriptContext& c, OutputFile& f, const std::string& addressText, const std::string& block) {
  PixelScreen p(SystemFonts());  // the graph's font, as the session reads it
  if (!p.HasFont()) {
    DropOutput(f);
    return c.Report(kScriptFileError, p.FontError());
  }
  // The graph as Ctrl-G draws it, in the mode the session draws it in.
  DrawGraph(p, DetectGraphicsMode(), addressText, block);
  PrintGraphStatistics(p, board::LowHalf(block), board::HighHalf(block));
  std::vector<uint8_t> pixels(static_cast<size_t>(p.Width()) * static_cast<size_t>(p.Height()));
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(p.Width()) + static_cast<size_t>(x)] =
          p.At(x, y);
  std::string why;
  // Into the partial file beside FILE, renamed once the picture is whole.
  ::close(f.fd);
  f.fd = -1;
  if (!WritePng(f.partial, p.Width(), p.Height(), pixels, kVgaRgb, &why)) {
    DropOutput(f);
    return c.Report(kScriptFileError,
                    EscapeControls(f.partial) + ": " + why + "; " + f.shown + " not written");
  }
  return FinishOutput(c, f, true);
}

}  // namespace

int RunBlock(ScriptContext& c) {
  const std::string& startText = c.options.operands[0];
  long start = 0;
  if (!DecimalOperand(startText, 0, 65535, start))
    return c.Report(kScriptUsage, "START is 0 to 65535, not '" + EscapeControls(startText) + "'");
  // The address as the session writes it into the command and the titles.
  const auto address = static_cast<float>(start);
  const std::string addressText = AddressText(address);
  OutputFile f;
  if (!c.options.output.empty()) {
    if (const int status = PrepareOutput(c, c.options.output, false, f); status != kScriptDone)
      return status;
  }
  if (const int status = c.OpenPort(); status != kScriptDone) {
    DropOutput(f);
    return status;
  }
  board::Failure why;
  const auto reply = board::FetchBlockReply(c.link, addressText, &why);
  std::string block, beyond;
  if (!reply || !board::WholeBlock(*reply, board::BlockCommand(addressText), block, beyond, &why)) {
    if (reply) board::Output(c.link, *reply);  // what came instead, maybe the board's own words
    DropOutput(f);
    return c.ReportFailure(why);
  }
  board::Output(c.link, beyond);
  if (c.LostSinceOpen()) {
    DropOutput(f);
    return c.Report(kScriptLineLost, "the line was lost right after " +
                                         board::BlockCommand(addressText) + c.LostWords());
  }
  const std::string& format = c.options.format;
  std::string bytes;  // the result's data: address and value of each byte
  for (size_t i = 0; i < block.size(); ++i) {
    const long at = (start + static_cast<long>(i)) % 65536;
    bytes += (i ? ", " : "") + std::string("{\"address\": ") + std::to_string(at) +
             ", \"value\": " + std::to_string(static_cast<unsigned char>(block[i])) + "}";
  }
  if (c.JsonResult()) {
    c.data = "\"start\": " + std::to_string(start) + ", \"bytes\": [" + bytes + "]";
    if (!c.options.output.empty()) c.data += ", \"file\": " + JsonText(c.options.output);
  }
  if (format == "png") return Png(c, f, addressText, block);
  // A JSON result goes to stdout from the caller; into -o FILE from here.
  if (format == "json")
    return c.options.output.empty() ? kScriptDone : WriteOut(c, f, c.Envelope(0));
  if (format == "table")
    return WriteOut(c, f, Tables(addressText, AddressText(address + 256.0f), block));
  std::string out = "address,value\n";
  for (size_t i = 0; i < block.size(); ++i) {
    const long at = (start + static_cast<long>(i)) % 65536;
    out += std::to_string(at) + "," + std::to_string(static_cast<unsigned char>(block[i])) + "\n";
  }
  return WriteOut(c, f, out);
}

}  // namespace tav
