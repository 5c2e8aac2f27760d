// tavterm block DEVICE START: the 512 bytes from START on as the session's two tables, as csv or
// json, or as the graph's PNG.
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
#include "script/script_json.h"
#include "session/veltool.h"

namespace tav {
namespace {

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

int WriteOut(ScriptContext& c, const std::string& text) {
  if (c.inRun && c.options.output.empty()) return kScriptDone;  // stdout is the run's
  FILE* f = c.options.output.empty() ? stdout : std::fopen(c.options.output.c_str(), "wb");
  if (!f)
    return c.Report(kScriptFileError,
                    EscapeControls(c.options.output) + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
  if (!written || !closed)
    return c.Report(kScriptFileError,
                    "writing " +
                        (f == stdout ? std::string("stdout") : EscapeControls(c.options.output)) +
                        " failed");
  return kScriptDone;
}

int Png(ScriptContext& c, const std::string& addressText, const std::string& block) {
  PixelScreen p(SystemFonts());  // the graph's font, as the session reads it
  if (!p.HasFont()) return c.Report(kScriptFileError, p.FontError());
  // The graph as Ctrl-G draws it, in the mode the session draws it in.
  DrawGraph(p, DetectGraphicsMode(), addressText, block);
  PrintGraphStatistics(p, board::LowHalf(block), board::HighHalf(block));
  std::vector<uint8_t> pixels(static_cast<size_t>(p.Width()) * static_cast<size_t>(p.Height()));
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(p.Width()) + static_cast<size_t>(x)] =
          p.At(x, y);
  std::string why;
  if (!WritePng(c.options.output, p.Width(), p.Height(), pixels, kVgaRgb, &why))
    return c.Report(kScriptFileError, EscapeControls(c.options.output) + ": " + why);
  return kScriptDone;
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
  board::Failure why;
  const auto reply = board::FetchBlockReply(c.line, addressText, &why);
  std::string block, beyond;
  if (!reply || !board::WholeBlock(*reply, block, beyond, &why)) {
    if (reply) board::Output(c.line, *reply);  // what came instead, maybe the board's own words
    return c.ReportFailure(why, board::BlockCommand(addressText));
  }
  board::Output(c.line, beyond);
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
  if (format == "png") return Png(c, addressText, block);
  // A JSON result goes to stdout from the caller; into -o FILE from here.
  if (format == "json") return c.options.output.empty() ? kScriptDone : WriteOut(c, c.Envelope(0));
  if (format == "table")
    return WriteOut(c, Tables(addressText, AddressText(address + 256.0f), block));
  std::string out = "address,value\n";
  for (size_t i = 0; i < block.size(); ++i) {
    const long at = (start + static_cast<long>(i)) % 65536;
    out += std::to_string(at) + "," + std::to_string(static_cast<unsigned char>(block[i])) + "\n";
  }
  return WriteOut(c, out);
}

}  // namespace tav
