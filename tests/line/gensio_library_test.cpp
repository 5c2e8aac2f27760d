// Loading libgensio at the first network open: a library that is missing, or is not gensio,
// fails the open with a line that says so and names the package; the real one has every function.
#include "line/gensio_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "line/device_port.h"
#include "line/network_form.h"
#include "line/network_port.h"
#include "line/rfc2217_server.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

constexpr const char* kMissing = "libgensio-not-installed.so.4";

TEST(GensioLibrary, TheInstalledLibraryHasEveryFunction) {
  std::string error;
  const GensioLibrary* lib = Gensio(kGensioSoname, &error);
  ASSERT_NE(lib, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(Gensio(), lib);  // loaded once
}

TEST(GensioLibrary, ALibraryThatIsNotGensioNamesTheMissingFunction) {
  std::string error;
  EXPECT_EQ(OpenGensioLibrary("libc.so.6", error), nullptr);
  EXPECT_EQ(error, "libc.so.6: no gensio_default_os_hnd in it");
}

TEST(GensioLibrary, MissingLibraryFailsEveryNetworkFormAtTheOpen) {
  // A server that would take the connection: only the missing library can fail the open.
  test::Rfc2217Server server;
  const std::string port = std::to_string(server.Port());
  const std::vector<std::string> devices = {
      "rfc2217://127.0.0.1:" + port,
      "tcp://127.0.0.1:" + port,
      "gensio:telnet(rfc2217),tcp,127.0.0.1," + port,
  };
  for (const std::string& device : devices) {
    test::RecordingFailures failures;
    NetworkPort line;
    line.SetFailureSink(&failures);
    line.SetLibrary(kMissing);
    line.OpenDevice(device);
    EXPECT_FALSE(line.IsOpen()) << device;
    EXPECT_EQ(line.WakeFd(), -1) << device;
    EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable}) << device;
    const std::string said = line.OpenFailure();
    EXPECT_EQ(said.rfind("tavterm: " + device + ": libgensio could not be loaded (", 0), 0u)
        << said;
    EXPECT_NE(said.find(kMissing), std::string::npos) << said;  // the loader's own reason
    EXPECT_TRUE(said.ends_with("); it comes with the package libgensio4")) << said;
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST(GensioLibrary, TheDevicePortPassesTheFailureOn) {
  test::Rfc2217Server server;
  const std::string device = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
  test::RecordingFailures failures;
  // The program's network kind, its line made with the missing library.
  const LineKind kinds[] = {{"network", IsNetworkDevice, [] {
                               auto line = std::make_unique<NetworkPort>();
                               line->SetLibrary(kMissing);
                               return std::unique_ptr<Line>(std::move(line));
                             }}};
  DevicePort port(kinds);
  port.SetFailureSink(&failures);
  port.OpenDevice(device);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable});
  EXPECT_EQ(port.OpenFailure().rfind("tavterm: " + device + ": libgensio could not be loaded", 0),
            0u)
      << port.OpenFailure();
}

TEST(GensioLibrary, AWrongFormIsReportedBeforeTheLibraryIsNeeded) {
  test::RecordingFailures failures;
  NetworkPort line;
  line.SetFailureSink(&failures);
  line.SetLibrary(kMissing);
  line.OpenDevice("tcp://127.0.0.1");
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable});
  EXPECT_NE(line.OpenFailure().find("no ':PORT' after the host"), std::string::npos)
      << line.OpenFailure();
}

}  // namespace
}  // namespace tav
