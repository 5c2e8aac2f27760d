// tavterm run, reset and the JSON results against tavsim and a real ser2net: many steps on one
// opening, the first failure's status, a lost line ending the run, every result as the shipped
// schema says; the reset refused where the line has no modem lines, a board that boots on a
// reset, and capture's several ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/script_fixture.h"
#include "e2e/script_rig.h"
#include "e2e/ser2net_rig.h"

namespace tav::e2e {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct RunE2E : ScriptE2E {
  RunE2E()
      : ScriptE2E({"--no-pacing", "--banner", "TAV boot\\r\\n> ", "--record", NewRecord()}),
        record(last) {}
  ~RunE2E() override { std::remove(record.c_str()); }
  // tavsim's record of what it got, in a file of the test's own.
  static std::string NewRecord() {
    static int counter = 0;
    last = "/tmp/tav-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".bin";
    return last;
  }
  static inline std::string last;
  std::string record;
  CommandResult Steps(const std::string& steps, std::vector<std::string> options = {}) {
    WriteFileBytes(Path("steps.txt"), steps);
    std::vector<std::string> args = {"run", sim.Link(), "steps.txt"};
    args.insert(args.end(), options.begin(), options.end());
    return Run(args);
  }
};

TEST_F(RunE2E, StepsOnOneOpeningEachResultALine) {
  WriteFileBytes(Path("fw.bin"), kMemory.substr(4096, 300));
  const CommandResult r = Steps(
      "# flash and check\n"
      "capture --until '> ' --seconds 5\n"
      "\n"
      "send 8192 fw.bin\n"
      "receive 8192 300 back.bin\n"
      "receive 8192 4 -\n"
      "query version\n"
      "block 4096 --format csv -o b.csv\n"
      "sleep 0.1\n"
      "capture --until '> ' --seconds 0.3\n",
      {"--settle", "0"});           // the banner is the first step's
  EXPECT_EQ(r.status, 7) << r.err;  // the banner came once: one opening
  ExpectValid(r.out);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 8u) << r.out;
  EXPECT_TRUE(Has(lines[0], "\"step\": 2, \"data\": {\"text\": \"TAV boot\\r\\n> \"")) << lines[0];
  EXPECT_TRUE(Has(lines[2], "\"received\": 300")) << lines[2];
  EXPECT_EQ(FileBytes(Path("back.bin")), kMemory.substr(4096, 300));
  EXPECT_TRUE(Has(lines[3], "\"base64\": \"gIOGiQ==\"")) << lines[3];  // 128 131 134 137
  EXPECT_TRUE(Has(lines[4], "\"version\": \"TAV-BIOS V2.0 (tavsim)\"")) << lines[4];
  EXPECT_TRUE(FileBytes(Path("b.csv")).starts_with("address,value\n4096,128\n"));
  EXPECT_TRUE(Has(lines[7], "\"status\": 7, \"error\": \"'> ' did not come before 0.3 s passed\""))
      << lines[7];
  // The board got the steps' commands and nothing else.
  EXPECT_TRUE(FileBytes(record).starts_with("D8192,300.")) << FileBytes(record).substr(0, 20);
}

TEST_F(RunE2E, StopsAtTheFirstFailureUnlessToldToKeepGoing) {
  const std::string steps =
      "query words\n"
      "query tables\n"
      "reset dtr\n"
      "query extended-version\n";
  CommandResult r = Steps(steps);
  EXPECT_EQ(r.status, 2);
  ExpectValid(r.out);
  ASSERT_EQ(Lines(r.out).size(), 2u) << r.out;
  EXPECT_TRUE(Has(r.out, "\"status\": 2, \"error\": \"query: asks for procedures")) << r.out;
  // stderr names the step's command once.
  EXPECT_TRUE(Has(r.err, "tavterm: query: asks for procedures")) << r.err;
  EXPECT_FALSE(Has(r.err, "query: query:")) << r.err;
  r = Steps(steps, {"--keep-going"});
  EXPECT_EQ(r.status, 2);  // the first failure's
  ExpectValid(r.out);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_TRUE(Has(lines[2], "\"status\": 9")) << lines[2];
  EXPECT_TRUE(Has(lines[3], "\"status\": 0")) << lines[3];
  // A step that cannot be a step, and a run that cannot start.
  r = Steps("capture --until 'open\nreceive\nsend 0 --no-reset f\n", {"--keep-going"});
  EXPECT_EQ(r.status, 2);
  ExpectValid(r.out);
  EXPECT_TRUE(Has(r.out, "an open ' quote")) << r.out;
  EXPECT_TRUE(Has(r.out, "receive: takes START COUNT FILE")) << r.out;
  EXPECT_TRUE(Has(r.out, "--no-reset is for the opening")) << r.out;
  r = Run({"run", sim.Link() + "-gone", "steps.txt"});
  EXPECT_EQ(r.status, 1);
  ExpectValid(r.out);
}

TEST_F(RunE2E, ALostLineEndsTheRun) {
  WriteFileBytes(Path("steps.txt"), "capture --seconds 5\nquery version\nquery words\n");
  ScriptRun run(dir, {"run", sim.Link(), "steps.txt"});
  run.Pump(600);
  sim.Kill();
  const CommandResult r = run.Wait();
  EXPECT_EQ(r.status, 5) << r.err;
  ExpectValid(r.out);
  ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;  // no step on a new connection
  EXPECT_TRUE(Has(r.out, "\"status\": 5")) << r.out;
}

TEST_F(RunE2E, CaptureEndsAtTheFirstOfItsTexts) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string data;
  };
  const Case cases[] = {
      {{"--until", "never", "--until", "boot"},
       0,
       "\"text\": \"TAV boot\", \"bytes\": 8, "
       "\"ended_by\": \"until\", \"matched\": \"boot\""},
      {{"--until-regex", "b[o]+t\\s"},
       0,
       "\"ended_by\": \"until-regex\", \"matched\": \"boot\\r\""},
      {{"--until", "> ", "--fail-on", "TAV"}, 10, "\"text\": \"TAV\""},
      {{"--until-regex", "[z", "--seconds", "1"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"capture", sim.Link(), "--json", "--seconds", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult r = Run(args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << r.err;
    ExpectValid(r.out);
    EXPECT_TRUE(Has(r.out, c.data)) << r.out;
  }
}

TEST_F(RunE2E, ProgressAsJsonLines) {
  const CommandResult r =
      Run({"receive", sim.Link(), "0", "3000", "m.bin", "--progress=json", "--board-output", "o"});
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectValid(r.err, /*progress=*/true);
  EXPECT_TRUE(Has(r.err, "\"done\": 3000, \"total\": 3000")) << r.err;
}

TEST_F(RunE2E, ThePtyRefusesTheResetBeforeAnythingIsSent) {
  CommandResult r = Run({"reset", sim.Link(), "dtr:50", "break", "--json"});
  EXPECT_EQ(r.status, 9);
  ExpectValid(r.out);
  EXPECT_NE(r.err.find("tavterm: reset: cannot reset the board from this line: dtr: a "
                       "pseudo-terminal has no modem lines and carries no break"),
            std::string::npos)
      << r.err;
  r = Run({"query", sim.Link(), "version", "--reset", "rts"});
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(FileBytes(record), "");
  r = Run({"reset", sim.Link(), "dtr:0"});
  EXPECT_EQ(r.status, 2);
}

// A board that boots when its line is reset, and only then: on a pseudo-terminal the reset is
// the hang-up of a close, which --no-reset leaves out.
struct BootOnResetE2E : ScriptE2E {
  BootOnResetE2E() : ScriptE2E({"--no-pacing", "--banner", "booted\\r\\n", "--banner-on-reset"}) {}
  int Capture(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"capture", sim.Link(),  "--until",
                                     "booted",  "--seconds", "0.8"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args).status;
  }
};

TEST_F(BootOnResetE2E, TheBannerComesOnlyAfterAReset) {
  EXPECT_EQ(Capture(), 7);                // running since tavsim started: no banner
  EXPECT_EQ(Capture({"--no-reset"}), 0);  // the last close hung up: it booted
  EXPECT_EQ(Capture({"--no-reset"}), 7);  // no hang-up: still running
  EXPECT_EQ(Capture(), 7);                // this close hangs up...
  EXPECT_EQ(Capture({"--no-reset"}), 0);  // ...and the board boots
}

// Over RFC 2217 the reset goes to ser2net, which passes it to its device; a raw TCP line has
// no modem lines.
struct NetworkResetE2E : ScriptE2E {
  explicit NetworkResetE2E(Ser2net::Accepter accepter = Ser2net::Accepter::kRfc2217)
      : server(sim.Dir(), sim.Link(), accepter) {}
  void SetUp() override { ASSERT_TRUE(server.Started()); }
  Ser2net server;
};
struct RawResetE2E : NetworkResetE2E {
  RawResetE2E() : NetworkResetE2E(Ser2net::Accepter::kRaw) {}
};

TEST_F(NetworkResetE2E, ResetAndARunOverSer2net) {
  CommandResult r = Run({"reset", server.Device(), "break:50", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectValid(r.out);
  EXPECT_TRUE(Has(r.out, "{\"line\": \"break\", \"ms\": 50}")) << r.out;
  // ser2net asks its device for DTR, which a pseudo-terminal refuses, and then never answers.
  r = Run({"reset", server.Device(), "dtr:50", "--json"});
  EXPECT_EQ(r.status, 9) << r.err;
  ExpectValid(r.out);
  EXPECT_TRUE(Has(r.err, "did not answer the request (its device may have no modem lines"))
      << r.err;
  WriteFileBytes(Path("steps.txt"), "reset break:20\nquery extended-version\nblock 4352\n");
  r = Run({"run", server.Device(), "steps.txt", "--reset", "break:20"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectValid(r.out);
  EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;
  EXPECT_TRUE(Has(r.out, "\"extended-version\": \"TAV-BIOS Ext-A V2.03 (tavsim)\"")) << r.out;
  EXPECT_TRUE(Has(
      r.out, "\"bytes\": [{\"address\": 4352, \"value\": 0}, {\"address\": 4353, \"value\": 1}"));
}

TEST_F(RawResetE2E, ARawTcpLineHasNoModemLines) {
  const CommandResult r = Run({"reset", server.Device(), "dtr"});
  EXPECT_EQ(r.status, 9);
  EXPECT_TRUE(Has(r.err, "raw TCP line has no modem lines")) << r.err;
}

}  // namespace
}  // namespace tav::e2e
