// The commands for scripts against tavsim on a pseudo-terminal, run as a CI job runs them (stdin
// from /dev/null, no terminal): receive and send byte for byte, each query's JSON against what
// the interactive screen shows for the same board, the block as csv and as a PNG compared pixel
// for pixel with the graph's own pixel screen, capture's ends, and the exit statuses from a
// silent, short or chattering board (a paced or vanishing one, and the network line, are in
// script_line_e2e_test.cpp).
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "blockview/commands.h"
#include "e2e/board_image.h"
#include "e2e/script_fixture.h"
#include "e2e/script_rig.h"
#include "e2e/session_rig.h"
#include "host/font_files.h"
#include "model/colours.h"
#include "model/pixel_screen.h"

namespace tav::e2e {
namespace {

// The (name, value) pairs of a query's JSON, in order.
std::vector<std::pair<std::string, long>> JsonEntries(const std::string& json) {
  std::vector<std::pair<std::string, long>> entries;
  const std::regex entry(
      R"re(\{"name": "([^"]*)"(?:, "address": \d+)?, "value": (\d+)(?:, "supplied": true)?\})re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry);
       it != std::sregex_iterator(); ++it)
    entries.emplace_back((*it)[1], std::stol((*it)[2]));
  return entries;
}

// The (name, value) pairs the screen shows from `from` to `to`: a name of letters and digits
// and its number, zone after zone.
std::vector<std::pair<std::string, long>> ScreenEntries(const Terminal& t, int from, int to) {
  std::vector<std::pair<std::string, long>> entries;
  // A name is six characters (blanks at its end), its number right-aligned after it.
  const std::regex entry(R"(([A-Za-z][A-Za-z0-9]{1,5}) *(\d+))");
  for (int row = from; row <= to; ++row) {
    const std::string text = t.RowText(row);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry);
         it != std::sregex_iterator(); ++it)
      entries.emplace_back((*it)[1], std::stol((*it)[2]));
  }
  return entries;
}

// A PNG decoded into 0xRRGGBB pixels; its size in `width` and `height`.
std::vector<uint32_t> DecodePng(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  std::vector<uint32_t> pixels(rgb.size() / 3);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  return pixels;
}

TEST_F(ScriptE2E, ReceiveIsTheBoardsMemoryAndWritesNothingElse) {
  const CommandResult r = Run({"receive", sim.Link(), "0", "65280", "mem.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");  // no progress where stderr is no terminal, and never an escape
  EXPECT_EQ(FileBytes(Path("mem.bin")), kMemory);
  EXPECT_FALSE(std::filesystem::exists(Path("mem.bin.partial")));
}

TEST_F(ScriptE2E, SendThenReceiveBackByteForByte) {
  std::mt19937 random(22);
  std::string bytes(5000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  WriteFileBytes(Path("image.bin"), bytes);
  CommandResult r = Run({"send", sim.Link(), "30000", "image.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  r = Run({"receive", "--quiet", sim.Link(), "30000", "5000", "back.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(Path("back.bin")), bytes);
}

TEST_F(ScriptE2E, QueriesTellWhatTheInteractiveScreenShows) {
  Simulator other({"--no-pacing"});  // the same board for the interactive session
  Terminal t(TavtermOn(other.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  t.Send("\x01");  // Ctrl-A
  ASSERT_TRUE(t.WaitForText("WarmSt 2573")) << t.ScreenText();
  auto shownProcedures = ScreenEntries(t, 9, 24);
  // The table starts at PubPro; the ready message above it is no part of it.
  while (!shownProcedures.empty() && shownProcedures.front().first != "PubPro")
    shownProcedures.erase(shownProcedures.begin());
  CommandResult r = Run({"query", sim.Link(), "procedures", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(JsonEntries(r.out), shownProcedures) << r.out;
  EXPECT_EQ(JsonEntries(r.out).size(), 31u);

  t.Send("\x08");  // Ctrl-H clears the area
  t.Send("\x13");  // Ctrl-S
  ASSERT_TRUE(t.WaitForText("SysByt 65324")) << t.ScreenText();
  t.Settle();
  auto shownVariables = ScreenEntries(t, 2, 24);  // the help box is hidden
  r = Run({"query", sim.Link(), "variables", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto told = JsonEntries(r.out);
  told.insert(told.begin(), {"SysVar", 65280});
  told.insert(told.begin() + 43, {"SysByt", 65324});
  // The screen's rows start where the command's output started.
  while (!shownVariables.empty() && shownVariables.front().first != "SysVar")
    shownVariables.erase(shownVariables.begin());
  EXPECT_EQ(told, shownVariables) << r.out;

  t.Send("\x08\x10");  // Ctrl-P
  ASSERT_TRUE(t.WaitForText("Ext-A")) << t.ScreenText();
  r = Run({"query", sim.Link(), "extended-version", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectValid(r.out);
  const std::string data = ResultData(r.out);
  const std::string ext = data.substr(22, data.size() - 22 - 2);  // {"extended-version": "…"}
  EXPECT_EQ(data, "{\"extended-version\": \"" + ext + "\"}");
  EXPECT_TRUE(t.WaitForText(ext)) << ext;

  t.Send("\x08\x15");  // Ctrl-U
  ASSERT_TRUE(t.WaitForText("TAV-BIOS 2.0 ready")) << t.ScreenText();
  r = Run({"query", sim.Link(), "version", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"schema\": 1, \"command\": \"query\", \"device\": \"" + sim.Link() +
                       "\", \"status\": 0, \"error\": null, \"data\": "
                       "{\"version\": \"TAV-BIOS V2.0 (tavsim)\", \"lines\": [\"TAV-BIOS V2.0 "
                       "(tavsim)\", \"TAV-BIOS 2.0 ready\"]}}\n");
  EXPECT_TRUE(t.WaitForText("TAV-BIOS V2.0 (tavsim)"));

  t.Send("\x08\x17");  // Ctrl-W
  ASSERT_TRUE(t.WaitForText("Cold, Boot.")) << t.ScreenText();
  r = Run({"query", sim.Link(), "words"});
  ASSERT_EQ(r.status, 0) << r.err;
  const int first = RowStartingWith(t, "Defined Names") + 1;
  std::string shown;
  for (int row = first; row <= 24 && t.RowText(row) != Blank(80); ++row) {
    std::string text = t.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    shown += text + "\n";
  }
  std::string printed;  // the text lines, trailing blanks dropped as the screen cannot show them
  for (size_t at = 0; at < r.out.size();) {
    const size_t end = r.out.find('\n', at);
    std::string line = r.out.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    printed += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(printed, shown);
  r = Run({"query", sim.Link(), "words", "--json"});
  ExpectValid(r.out);
  EXPECT_TRUE(ResultData(r.out).starts_with("{\"words\": [\"Ver\", \"List\", ")) << r.out;
  EXPECT_TRUE(ResultData(r.out).ends_with(", \"Cold\", \"Boot\"]}")) << r.out;
}

TEST_F(ScriptE2E, BlockAsTablesAsCsvAndAsJson) {
  CommandResult r = Run({"block", sim.Link(), "4096"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("4096 - Table Display\n 128  131  134  137  140  144  147"))
      << r.out;
  EXPECT_NE(r.out.find("\n4352 - Table Display\n   0    1    2    3"), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 34);

  r = Run({"block", sim.Link(), "4096", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string csv = "address,value\n";
  for (int i = 0; i < 512; ++i)
    csv += std::to_string(4096 + i) + "," +
           std::to_string(static_cast<unsigned char>(kMemory[static_cast<size_t>(4096 + i)])) +
           "\n";
  EXPECT_EQ(r.out, csv);

  r = Run({"block", sim.Link(), "4352", "--format=json", "-o", "block.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = FileBytes(Path("block.json"));
  ExpectValid(json);
  EXPECT_TRUE(ResultData(json).starts_with(
      "{\"start\": 4352, \"bytes\": [{\"address\": 4352, \"value\": 0}, "
      "{\"address\": 4353, \"value\": 1}, "))
      << json.substr(0, 120);
}

TEST_F(ScriptE2E, BlockPngIsTheGraphsPixelScreen) {
  const CommandResult r = Run({"block", sim.Link(), "4096", "--format", "png", "-o", "g.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  int width = 0, height = 0;
  const std::vector<uint32_t> png = DecodePng(Path("g.png"), width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  // The pixel screen as Ctrl-G draws the same block.
  const std::string block = kMemory.substr(4096, 512);
  PixelScreen p(SystemFonts());
  ASSERT_TRUE(p.HasFont());
  DrawGraph(p, 12, "4096", block);
  PrintGraphStatistics(p, block.substr(0, 256), block.substr(256));
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      differing += png[static_cast<size_t>(y * 640 + x)] != kVgaRgb[p.At(x, y)];
  EXPECT_EQ(differing, 0);
  // The data in yellow where the graph puts each byte: x from 45 (low half) and 341 (high half),
  // the row 327 less the value.
  for (int i = 0; i < 256; i += 17) {
    const auto low = static_cast<unsigned char>(block[static_cast<size_t>(i)]);
    const auto high = static_cast<unsigned char>(block[static_cast<size_t>(256 + i)]);
    EXPECT_EQ(png[static_cast<size_t>((327 - low) * 640 + 45 + i)], 0xFFFF55u) << i;
    EXPECT_EQ(png[static_cast<size_t>((327 - high) * 640 + 341 + i)], 0xFFFF55u) << i;
  }
}

TEST_F(ScriptE2E, CaptureSendsThenCopiesUntilTheMarker) {
  CommandResult r = Run({"capture", sim.Link(), "--send", "H", "--until", "ready\\r\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "TAV-BIOS 2.0 ready\r\n");
  // The board's dump routine into a file, byte for byte.
  r = Run({"capture", sim.Link(), "--send", "M4,4096,40,0,0.E8640.", "--until", "\\x0d\\n",
           "--seconds", "5", "-o", "dump.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(Path("dump.txt")), DumpText(4096, kMemory.substr(4096, 40)).substr(0, 73));
  // --seconds alone ends quietly; with --until missing it is status 7.
  r = Run({"capture", sim.Link(), "--seconds", "0.5"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run({"capture", sim.Link(), "--send", "AVer.", "--until", "never", "--seconds", "1"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "TAV-BIOS Ext-A V2.03 (tavsim)\r\n");
  EXPECT_EQ(r.err, "tavterm: capture: 'never' did not come before 1 s passed\n");
}

TEST_F(ScriptE2E, CaptureEndsAtASignalWithEverythingKept) {
  for (const int sig : {SIGINT, SIGTERM}) {
    for (const bool until : {false, true}) {
      std::vector<std::string> args = {"capture", sim.Link(), "--send", "AVer.", "-o", "c.txt"};
      if (until) args.insert(args.end(), {"--until", "never"});
      std::filesystem::remove(Path("c.txt"));
      ScriptRun run(dir, args);
      // The reply is in the file before the signal comes.
      for (int i = 0; i < 100 && FileBytes(Path("c.txt")).size() < 31; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      run.Signal(sig);
      const CommandResult r = run.Wait();
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      EXPECT_EQ(r.err, "tavterm: capture: " + std::string(strsignal(sig)) +
                           " ended the capture; what came is kept in c.txt\n");
      EXPECT_EQ(FileBytes(Path("c.txt")), "TAV-BIOS Ext-A V2.03 (tavsim)\r\n");
    }
  }
}

TEST_F(ScriptE2E, UsagePortAndFileErrors) {
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"receive", sim.Link(), "0", "16"}, 2},
      {{"receive", sim.Link(), "0", "70000", "m.bin"}, 2},
      {{"query", sim.Link(), "everything"}, 2},
      {{"receive", dir + "/no-such-device", "0", "16", "m.bin"}, 1},
      {{"receive", sim.Link(), "0", "16", "no-such-dir/m.bin"}, 6},
      {{"send", sim.Link(), "0", "missing.bin"}, 6},
  };
  for (const auto& [args, status] : cases) {
    const CommandResult r = Run(args);
    EXPECT_EQ(r.status, status) << args[0] << " " << args.back() << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), status == 2 ? 2 : 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("tavterm: ")) << r.err;
  }
  // The reason the interactive program gives for a device that is not there.
  const CommandResult r = Run({"query", dir + "/no-such-device", "version"});
  EXPECT_NE(r.err.find("no-such-device"), std::string::npos) << r.err;
  // Nothing went to the board for any of them.
  EXPECT_FALSE(std::filesystem::exists(Path("m.bin")));
}

struct SilentBoardE2E : ScriptE2E {
  SilentBoardE2E() : ScriptE2E({"--no-pacing", "--silent"}) {}
};

TEST_F(SilentBoardE2E, EveryCommandThatWaitsForAnAnswerSaysSo) {
  CommandResult r = Run({"receive", "--timeout", "0.5", sim.Link(), "0", "4096", "mem.bin"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "tavterm: receive: 0 of 4096 bytes came, then the board sent nothing for 0.5 s; kept "
            "in mem.bin.partial\n");
  EXPECT_EQ(FileBytes(Path("mem.bin.partial")), "");
  EXPECT_FALSE(std::filesystem::exists(Path("mem.bin")));
  for (const char* what : {"procedures", "variables", "version", "extended-version", "words"}) {
    r = Run({"query", sim.Link(), what});
    EXPECT_EQ(r.status, 3) << what;
    EXPECT_NE(r.err.find("Receive Error"), std::string::npos) << r.err;
  }
  r = Run({"block", sim.Link(), "4096"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "tavterm: block: Receive Error: Display Table/Graph: the board did not answer "
            "U4096,512.\n");
}

struct ShortBoardE2E : ScriptE2E {
  ShortBoardE2E()
      : ScriptE2E({"--no-pacing", "--reply", "U0,4096.=1408", "--reply", "U4096,512.=300",
                   "--reply", "U65280,98.=50"}) {}
};

TEST_F(ShortBoardE2E, ShortAnswersKeepWhatCame) {
  CommandResult r = Run({"receive", "--timeout", "0.5", sim.Link(), "0", "4096", "mem.bin"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(FileBytes(Path("mem.bin.partial")), kMemory.substr(0, 1408));
  EXPECT_NE(r.err.find("1408 of 4096 bytes came"), std::string::npos) << r.err;
  r = Run({"block", sim.Link(), "4096", "--format", "csv"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("300 bytes came in answer to U4096,512."), std::string::npos) << r.err;
  r = Run({"query", sim.Link(), "variables", "--json"});
  EXPECT_EQ(r.status, 3);
  ExpectValid(r.out);  // the failure in its envelope: status 3 and the failure line
  EXPECT_NE(r.out.find("\"status\": 3, \"error\": \""), std::string::npos) << r.out;
}

TEST_F(ScriptE2E, ABoardStillSendingGetsNoCommand) {
  Simulator chatty({"--random-bytes", "20000"});  // 20 s of noise at 9600 baud on every opening
  const CommandResult r = Run({"receive", chatty.Link(), "0", "16", "m.bin"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err.substr(r.err.rfind("tavterm: ")),
            "tavterm: receive: the board is still sending since the port opened; nothing sent\n");
  EXPECT_FALSE(std::filesystem::exists(Path("m.bin.partial")));
  // The noise went to stderr, its control characters escaped.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_GT(r.err.size(), 1000u);
}

// The interactive keys and the commands put the same bytes on the wire after the start-up
// probe, for the same answers.
TEST(ScriptWireE2E, InteractiveKeysAndCommandsSendTheSameBytes) {
  std::string records = (std::filesystem::temp_directory_path() / "tav-wire-XXXXXX").string();
  ASSERT_NE(mkdtemp(records.data()), nullptr);
  const std::string keysRecord = records + "/keys", scriptsRecord = records + "/scripts";
  Simulator keys({"--no-pacing", "--record", keysRecord});
  {
    SessionRig rig({"--no-pacing"});  // only for its directory and dialogs
    (void)rig;
  }
  Terminal t(TavtermOn(keys.Link()));
  const std::string work = SessionRig::MakeDir(keys.Dir() + "/work");
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x15");  // Ctrl-U
  ASSERT_TRUE(t.WaitForText("TAV-BIOS V2.0 (tavsim)")) << t.ScreenText();
  t.Settle(300);
  t.Send("\x12");  // Ctrl-R
  ASSERT_TRUE(t.WaitForText("Name of file to write to: "));
  t.Send(work + "/k.bin\r");
  ASSERT_TRUE(t.WaitForText("Start address for upload (decimal): "));
  t.Send("4096\r");
  ASSERT_TRUE(t.WaitForText("Number of bytes to upload: "));
  t.Send("512\r");
  ASSERT_TRUE(t.WaitUntil([&] { return FileBytes(work + "/k.bin").size() == 512; }));
  t.Settle(300);
  const std::string interactive = FileBytes(keysRecord);
  ASSERT_TRUE(interactive.starts_with("H")) << testing::PrintToString(interactive);

  Simulator scripts({"--no-pacing", "--record", scriptsRecord});
  const std::string dir = SessionRig::MakeDir(scripts.Dir() + "/work");
  ASSERT_EQ(RunScript(dir, {"query", scripts.Link(), "version"}).status, 0);
  const std::string version = FileBytes(scriptsRecord);
  ASSERT_EQ(RunScript(dir, {"receive", scripts.Link(), "4096", "512", "s.bin"}).status, 0);
  const std::string receive = FileBytes(scriptsRecord).substr(version.size());
  EXPECT_EQ(receive, "U4096,512.");
  EXPECT_EQ(interactive.substr(1), version + receive);
  EXPECT_EQ(FileBytes(dir + "/s.bin"), FileBytes(work + "/k.bin"));
  std::filesystem::remove_all(records);
}

}  // namespace
}  // namespace tav::e2e
