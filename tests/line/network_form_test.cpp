// The network forms of a device name: what each becomes for gensio, and what a wrong one says.
#include "line/network_form.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

// Each device name is parsed once and all four results are compared. A URL form is split into host
// and port and then rebuilt as a stack, while a "gensio:" name leaves both empty and hands on the
// text after the prefix unchanged.
TEST(NetworkForm, GoodFormsBecomeTheirGensioStacks) {
  struct Case {
    const char* device;
    NetworkForm::Kind kind;
    const char* host;
    const char* port;
    const char* stack;
  };
  // The port is carried as a number written afresh, not as typed: "0080" comes out as "80" in both
  // the port field and the stack.
  const Case cases[] = {
      {"rfc2217://127.0.0.1:4001", NetworkForm::Kind::kRfc2217, "127.0.0.1", "4001",
       "telnet(rfc2217),tcp,127.0.0.1,4001"},
      {"tcp://rack7.lab:3002", NetworkForm::Kind::kTcp, "rack7.lab", "3002", "tcp,rack7.lab,3002"},
      // IPv6 in brackets for the user, bare for gensio, whose fields are comma-separated.
      {"rfc2217://[::1]:4001", NetworkForm::Kind::kRfc2217, "::1", "4001",
       "telnet(rfc2217),tcp,::1,4001"},
      {"tcp://[fe80::1%eth0]:7", NetworkForm::Kind::kTcp, "fe80::1%eth0", "7",
       "tcp,fe80::1%eth0,7"},
      {"tcp://h:0080", NetworkForm::Kind::kTcp, "h", "80", "tcp,h,80"},
      {"gensio:telnet(rfc2217),ssl,tcp,board,4001", NetworkForm::Kind::kStack, "", "",
       "telnet(rfc2217),ssl,tcp,board,4001"},
  };
  for (const Case& c : cases) {
    NetworkForm form;
    std::string error;
    // A failed parse ends the test here, as the fields compared below would mean nothing.
    ASSERT_TRUE(ParseNetworkForm(c.device, form, error)) << c.device << ": " << error;
    EXPECT_EQ(form.kind, c.kind) << c.device;
    EXPECT_EQ(form.host, c.host) << c.device;
    EXPECT_EQ(form.port, c.port) << c.device;
    EXPECT_EQ(form.stack, c.stack) << c.device;
    EXPECT_TRUE(IsNetworkDevice(c.device)) << c.device;
  }
}

TEST(NetworkForm, WrongFormsSayWhatIsWrong) {
  struct Case {
    const char* device;
    const char* says;
  };
  // The port cases sit at the edges of 1 to 65535: 0 and 65536 are both refused. In "[[::1]" the
  // host runs from after the first bracket to the "]", so the message quotes "[::1".
  const Case cases[] = {
      {"rfc2217://board", "no ':PORT' after the host"},
      {"rfc2217://:4001", "no host"},
      {"tcp://board:", "'' is not a port number"},
      {"tcp://board:65536", "'65536' is not a port number"},
      {"tcp://board:0", "'0' is not a port number"},
      {"tcp://board:telnet", "'telnet' is not a port number"},
      {"tcp://::1:4001", "an IPv6 address goes in brackets, as in tcp://[::1]:4001"},
      {"tcp://[::1:4001", "no ']' after the IPv6 address"},
      {"tcp://[::1]4001", "no ':PORT' after the host"},
      {"tcp://a,b:4001", "'a,b' is not a host name or address"},
      {"tcp://[[::1]:4001", "'[::1' is not a host name or address"},
      {"telnet://board:23", "unknown form 'telnet://'"},
      {"gensio:", "no stack after gensio:"},
  };
  for (const Case& c : cases) {
    NetworkForm form;
    std::string error;
    // Even a malformed name must count as a network device, or it would be taken for a path and
    // the parser's reason would never be reached.
    EXPECT_TRUE(IsNetworkDevice(c.device)) << c.device;
    ASSERT_FALSE(ParseNetworkForm(c.device, form, error)) << c.device;
    // Only a part of the message is compared, so the parser may put other words around it.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.device << " said: " << error;
  }
}

TEST(NetworkForm, PathsAreNoNetworkForms) {
  for (const char* path : {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI:port0", "relative/tty",
                           "./a://b", "/tmp/x://y"}) {
    EXPECT_FALSE(IsNetworkDevice(path)) << path;
  }
}

}  // namespace
}  // namespace tav
