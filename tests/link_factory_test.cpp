// Link settings: each bad or missing setting is named in the message; good
// settings make the link they describe.

#include <gtest/gtest.h>

#include <json/reader.h>

#include "host/link_factory.h"
#include "tests/support/probe_device.h"

namespace {

// Turns JSON texts into settings, hands them to the link factory and checks the link or the
// message that comes out. Two tables drive the parameterised tests: bad settings must leave the
// link null and give the exact message, good ones must give a closed link whose description shows
// the values in effect, defaults included. The last tests go through the device, where settings
// are taken first and the port is opened as a separate step. A refusal in the first step keeps the
// old link, and a failure in the second fails the request.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, nullptr)) << text;
  return v;
}

struct BadCase {
  const char* settings;
  const char* message;
};

// Shows the settings text when a case fails, instead of the bytes of two pointers.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.settings; }

class BadLinkSettings : public testing::TestWithParam<BadCase> {};

TEST_P(BadLinkSettings, AreRefusedNamingTheSetting) {
  std::unique_ptr<ModbusLink> link;
  std::string error;
  EXPECT_FALSE(MakeLinkFromSettings(Parse(GetParam().settings), link, error));
  // A refusal must not hand over a half-configured link, so the pointer stays as empty as it went
  // in.
  EXPECT_EQ(link, nullptr);
  // The whole text is compared, so the dotted path of the setting and the stated range are both
  // fixed by the table.
  EXPECT_EQ(error, GetParam().message);
}

// Rows for optional settings supply the required ones, so that the refusal is about the setting
// under test. Baud 9601 is a valid whole number and fails only as a serial speed, whereas the text
// "9600" fails for its type. Unit 250 lies in the gap between 247 and 255, and the misspelt
// "baudrate" shows that unknown names are refused rather than ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLinkSettings,
    testing::Values(BadCase{R"({"link": "rtu"})", "link: must be an object"},
                    BadCase{R"({"link": {}})", "link.type: missing"},
                    BadCase{R"({"link": {"type": "udp"}})",
                            "link.type: must be \"rtu\" or \"tcp\""},
                    BadCase{R"({"link": {"type": "rtu"}})", "link.device: missing"},
                    BadCase{R"({"link": {"type": "rtu", "device": ""}})",
                            "link.device: must be a non-empty text"},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "baud": 9601}})",
                            "link.baud: not a serial speed (9601)"},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "baud": "9600"}})",
                            "link.baud: must be a whole number from 1 to 2147483647"},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "parity": "X"}})",
                            "link.parity: must be \"N\", \"E\" or \"O\""},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "data_bits": 9}})",
                            "link.data_bits: must be a whole number from 5 to 8"},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "stop_bits": 3}})",
                            "link.stop_bits: must be a whole number from 1 to 2"},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "slave": 0}})",
                            "link.slave: must be a whole number from 1 to 247"},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "timeout_ms": 0}})",
                            "link.timeout_ms: must be a whole number from 1 to 60000"},
                    BadCase{R"({"link": {"type": "rtu", "device": "/dev/x", "baudrate": 9600}})",
                            "link.baudrate: unknown setting"},
                    BadCase{R"({"link": {"type": "tcp"}})", "link.host: missing"},
                    BadCase{R"({"link": {"type": "tcp", "host": "127.0.0.1", "port": 70000}})",
                            "link.port: must be a whole number from 1 to 65535"},
                    BadCase{R"({"link": {"type": "tcp", "host": "127.0.0.1", "unit": 250}})",
                            "link.unit: must be 0 to 247 or 255"},
                    BadCase{R"({"link": {"type": "tcp", "host": "127.0.0.1", "timeout_ms": 1.5}})",
                            "link.timeout_ms: must be a whole number from 1 to 60000"}));

struct GoodCase {
  const char* settings;
  const char* link;  ///< the link's Describe()
};

// The description is shorter than the settings and tells the cases apart.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.link; }

class GoodLinkSettings : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodLinkSettings, MakeTheLinkTheyDescribe) {
  std::unique_ptr<ModbusLink> link;
  std::string error;
  // Fatal on failure, because the link is dereferenced below.
  ASSERT_TRUE(MakeLinkFromSettings(Parse(GetParam().settings), link, error)) << error;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Describe(), GetParam().link);
  // Making a link does not open it, so the serial row passes on a machine without /dev/ttyUSB0.
  EXPECT_FALSE(link->IsOpen());
}

// In the serial description, 8E1 is data bits, parity and stop bits in that order; the timeout of
// 500 does not appear in it. The TCP row with only a host shows the defaults, port 502 and unit 1.
// Unit 0 must come through as 0 and not be taken for a missing value.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodLinkSettings,
    testing::Values(GoodCase{R"({"link": {"type": "rtu", "device": "/dev/ttyUSB0", "baud": 19200,
                  "parity": "E", "data_bits": 8, "stop_bits": 1, "slave": 7, "timeout_ms": 500}})",
                             "rtu /dev/ttyUSB0 19200 8E1 slave 7"},
                    GoodCase{R"({"link": {"type": "tcp", "host": "127.0.0.1"}})",
                             "tcp 127.0.0.1:502 unit 1"},
                    // A gateway's own unit, and the "no unit" id many TCP slaves expect.
                    GoodCase{R"({"link": {"type": "tcp", "host": "127.0.0.1", "unit": 0}})",
                             "tcp 127.0.0.1:502 unit 0"},
                    GoodCase{R"({"link": {"type": "tcp", "host": "127.0.0.1", "unit": 255}})",
                             "tcp 127.0.0.1:502 unit 255"}));

// Success alone does not promise a link: with no "link" member the call returns true and the
// pointer stays null, so a caller has to test both.
TEST(LinkSettings, NoLinkMemberMakesNoLinkAndNoError) {
  std::unique_ptr<ModbusLink> link;
  std::string error;
  ASSERT_TRUE(MakeLinkFromSettings(Parse("{}"), link, error));
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(error, "");
}

TEST(LinkSettings, InitSettingKeepsTheCurrentLinkOnBadSettings) {
  DeviceRig rig;
  testing::internal::CaptureStderr();
  // The qualified name calls the SPModbus version directly, bypassing any override in the device
  // class.
  EXPECT_NE(rig.device.SPModbus::InitSetting(Parse(R"({"link": {"type": "rtu"}})")), 0);
  testing::internal::GetCapturedStderr();
  // The device puts "link settings: " in front of the factory's own message.
  EXPECT_EQ(rig.device.port_error(), "link settings: link.device: missing");
  // Still the bank the rig installed: the new link replaces the old one only after the settings
  // have been accepted.
  EXPECT_EQ(rig.device.link(), rig.bank);
}

TEST(LinkSettings, ALinkThatCannotOpenFailsTheRequestAndStaysClosed) {
  DeviceRig rig;
  // Accepted although the path does not exist, since the settings are checked for form and the
  // device is not touched until it is opened.
  ASSERT_EQ(rig.device.SPModbus::InitSetting(
                Parse(R"({"link": {"type": "rtu", "device": "/nonexistent/tty"}})")),
            0);
  EXPECT_EQ(rig.device.OpenPort(), -1);
  // rfind with position 0 is a prefix test; the text after the path is left open.
  EXPECT_EQ(rig.device.port_error().rfind("cannot open rtu /nonexistent/tty", 0), 0u)
      << rig.device.port_error();
  rig.device.modbus_read_registers(0, 1);
  testing::internal::CaptureStdout();
  // The request is queued despite the failed open, and its failure shows up only here, as one
  // failed request.
  EXPECT_EQ(rig.device.ExecutePendingRequests(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPModbus get error\n");
  // The link object remains in place after the failure, closed.
  EXPECT_FALSE(rig.device.link()->IsOpen());
}

}  // namespace
