// The port listing on a /dev and sysfs tree of the test's own: by-id names first with their
// devices, then the other devices with the ttyS ports without a UART left out, then COM1-COM4.
#include "line/port_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (master >= 0) ::close(master);
  }
  // A serial device stand-in: a link to a pseudo-terminal, a character device that is a terminal
  // (the listing looks at names, kinds and permissions, and opens nothing).
  void Node(const std::string& name) {
    if (master < 0) {
      master = ::posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(::grantpt(master), 0);
      ASSERT_EQ(::unlockpt(master), 0);
    }
    fs::create_symlink(::ptsname(master), dirs.dev + "/" + name);
  }
  void UartType(const std::string& name, int type) {
    fs::create_directories(dirs.sys + "/class/tty/" + name);
    std::ofstream(dirs.sys + "/class/tty/" + name + "/type") << type << "\n";
  }

  std::string root;
  PortListDirs dirs;
  int master = -1;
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

// Only character devices are ports, whatever their names; one that is no terminal is marked so.
// Every name is printed with its control characters escaped.
TEST_F(PortListTest, OnlyCharacterDevicesWithTheirNamesEscaped) {
  std::ofstream(dirs.dev + "/ttyACM0").put('x');
  ASSERT_EQ(::mkfifo((dirs.dev + "/ttyACM1").c_str(), 0600), 0);
  fs::create_directories(dirs.dev + "/ttyUSB2");
  Node("ttyUSB3");
  fs::create_symlink("/dev/null", dirs.dev + "/ttyUSB4");
  fs::create_directories(dirs.dev + "/serial/by-id");
  fs::create_symlink("../../ttyUSB3", dirs.dev + "/serial/by-id/usb-\x1b]0;pwned\x07-port0");
  fs::create_symlink("/etc/passwd", dirs.dev + "/serial/by-id/usb-passwd-port0");
  fs::create_symlink("/dev/null", dirs.dev + "/serial/by-id/usb-null-port0");
  ::setenv("TAVTERM_COM2", (dirs.dev + "/ttyACM0").c_str(), 1);
  ::setenv("TAVTERM_COM3", "/dev/null", 1);
  ::setenv("TAVTERM_COM4", "/no/\x1b[2Jhere", 1);

  const std::string d = dirs.dev;
  const std::string text = ListPorts(dirs);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find('\a'), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with(d + "/serial/by-id/usb-\\e]0;pwned\\a-port0 -> " + d +
                               "/ttyUSB3\n" +  //
                               d + "/serial/by-id/usb-null-port0 -> /dev/null  (not a terminal)\n" +
                               d + "/ttyUSB4  (not a terminal)\n" +                    //
                               "COM1 = " + d + "/ttyS0 (default; no such device)\n" +  //
                               "COM2 = " + d + "/ttyACM0 (TAVTERM_COM2; not a device)\n" +
                               "COM3 = /dev/null (TAVTERM_COM3; not a terminal)\n" +
                               "COM4 = /no/\\e[2Jhere (TAVTERM_COM4; no such device)\n"))
      << text;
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
