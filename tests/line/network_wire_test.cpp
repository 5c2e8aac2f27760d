// The network line's own layer under telnet: a server flooding telnet option requests is refused
// before gensio's telnet layer answers them, and nothing reaches the server's data stream.
#include "line/network_wire.h"

#include "line/network_port_rig.h"

namespace tav::test_network {
namespace {

TEST(NetworkWire, AServerFloodingOptionRequestsIsRefusedAndGetsNoData) {
  for (const int flood : {NetworkWire::kMostOptionRequests + 1, 200, 1000}) {
    SCOPED_TRACE(flood);
    ServedLine line;
    line.server.SetScript(With(&Script::optionFlood, flood));
    line.Open();
    EXPECT_FALSE(line.port.IsOpen());
    EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceUnavailable});
    const std::string port = std::to_string(line.server.Port());
    EXPECT_NE(line.port.OpenFailure().find(": 127.0.0.1:" + port + " sent "), std::string::npos)
        << line.port.OpenFailure();
    EXPECT_NE(line.port.OpenFailure().find(" telnet option requests in its negotiation: refused"),
              std::string::npos)
        << line.port.OpenFailure();
    EXPECT_EQ(line.server.Data(), "");  // telnet's replies never spilled into the data
  }
}

TEST(NetworkWire, AFewOptionRequestsAreAnsweredAsUsual) {
  ServedLine line;
  line.server.SetScript(With(&Script::optionFlood, 20));
  line.Open();
  ASSERT_TRUE(line.port.IsOpen()) << line.port.OpenFailure();
  line.port.Write("H");
  EXPECT_TRUE(WaitUntil(line.port, [&] { return line.server.Data() == "H"; }));
}

}  // namespace
}  // namespace tav::test_network
