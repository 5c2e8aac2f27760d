// The port listing on a /dev and sysfs tree of the test's own: by-id names first with their
// devices, then the other devices with the ttyS ports without a UART left out, then COM1-COM4.
#include "line/port_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tav {
namespace {

namespace fs = std::filesystem;

class PortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tav-ports-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    dirs = {root + "/dev", root + "/sys"};
    fs::create_directories(dirs.dev);
    for (int n = 1; n <= 4; ++n) ::unsetenv(("TAVTERM_COM" + std::to_string(n)).c_str());
  }
  void TearDown() override {
    fs::remove_all(root);
    for (int n = 1; n <= 4; ++n) ::unsetenv(("TAVTERM_COM" + std::to_string(n)).c_str());
  }
  // A device node stand-in (the listing only looks at names and permissions).
  void Node(const std::string& name) { std::ofstream(dirs.dev + "/" + name).put('x'); }
  void UartType(const std::string& name, int type) {
    fs::create_directories(dirs.sys + "/class/tty/" + name);
    std::ofstream(dirs.sys + "/class/tty/" + name + "/type") << type << "\n";
  }

  std::string root;
  PortListDirs dirs;
};

TEST_F(PortListTest, ByIdFirstThenTheOthersThenComOneToFour) {
  for (const char* n : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS1", "ttyS10", "ttyS2",
                        "tty0", "ttyprintk", "console"}) {
    Node(n);
  }
  UartType("ttyS0", 4);
  UartType("ttyS1", 0);  // no UART answered there
  UartType("ttyS2", 4);
  UartType("ttyS10", 4);
  fs::create_directories(dirs.dev + "/serial/by-id");
  fs::create_symlink("../../ttyUSB1", dirs.dev + "/serial/by-id/usb-TAV_Board_42-if00-port0");
  // A by-path name holds colons and is still a device node to look at.
  ::setenv("TAVTERM_COM3", "/somewhere/pci-0000:00:14.0-usb-0:1:1.0-port0", 1);
  ::setenv("TAVTERM_COM4", "rfc2217://127.0.0.1:2000", 1);

  const std::string d = dirs.dev;
  EXPECT_EQ(
      ListPorts(dirs),
      d + "/serial/by-id/usb-TAV_Board_42-if00-port0 -> " + d + "/ttyUSB1\n" +  //
          d + "/ttyACM0\n" +                                                    //
          d + "/ttyS0\n" +                                                      //
          d + "/ttyS2\n" +                                                      //
          d + "/ttyS10\n" +                                                     //
          d + "/ttyUSB0\n" +                                                    //
          "COM1 = " + d + "/ttyS0 (default)\n" + "COM2 = " + d +
          "/ttyS1 (default; no UART behind it)\n" +
          "COM3 = /somewhere/pci-0000:00:14.0-usb-0:1:1.0-port0 (TAVTERM_COM3; no such device)\n" +
          "COM4 = rfc2217://127.0.0.1:2000 (TAVTERM_COM4)\n");
}

TEST_F(PortListTest, NothingFoundSaysHowToLook) {
  Node("tty0");
  const std::string text = ListPorts(dirs);
  EXPECT_TRUE(
      text.starts_with("No serial device found: plug in the board or its USB adapter, "
                       "look for a new ttyUSB or ttyACM line in 'sudo dmesg | tail', and "
                       "check the cable.\n"))
      << text;
  EXPECT_NE(text.find("COM1 = " + dirs.dev + "/ttyS0 (default; no such device)\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tav
