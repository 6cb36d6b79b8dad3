// Our host stand-in: request limits, the response loop and the time record.

#include <gtest/gtest.h>

#include <cstring>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "host/ttime.h"
#include "tests/support/probe_device.h"

namespace {

// Drives a probe device against a register bank that serves as its link, and checks how requests
// are limited, queued, carried out and reported back. The modbus_ calls only queue a request;
// ExecutePendingRequests performs it, so the reply table and the bank are read after that call.
// The poll state and the expected value are set before it, because handling of the reply uses
// them. The remaining tests cover the calendar fields of a ptime and the zero state of new analog
// settings.
TEST(HostModbus, RefusesCountsModbusDoesNotAllow) {
  DeviceRig rig;
  std::uint16_t values[124] = {};
  EXPECT_EQ(rig.device.modbus_read_registers(0, 0), -1);
  EXPECT_EQ(rig.device.modbus_read_registers(0, 126), -1);
  EXPECT_EQ(rig.device.modbus_write_registers(0, 0, values), -1);
  EXPECT_EQ(rig.device.modbus_write_registers(0, 124, values), -1);
  EXPECT_EQ(rig.device.modbus_write_register(0, 65536), -1);
  // One report for each of the five refusals above, and none of them may leave anything in the
  // queue.
  EXPECT_EQ(rig.host.Of("ModbusRefused").size(), 5u);
  EXPECT_FALSE(rig.device.HasPendingRequest());
  EXPECT_EQ(rig.device.modbus_write_registers(0, 123, values), 0);
  // The highest range that fits: 65411 + 125 is 65536, so the last register read is 65535.
  EXPECT_EQ(rig.device.modbus_read_registers(65411, 125), 0);
}

TEST(HostModbus, WriteEchoesFollowTheReplyLayout) {
  DeviceRig rig;
  rig.device.poll_state_ = 206;
  rig.device.ctrl_expect_ = 77;
  rig.device.modbus_write_register(10, 77);
  rig.device.ExecutePendingRequests();
  EXPECT_EQ(rig.device.reg_table_[0], 77);
  EXPECT_EQ(rig.bank->registers[10], 77);
  EXPECT_EQ(rig.device.ctrl_result_, 1);

  const std::uint16_t values[] = {1, 2, 3};
  rig.device.poll_state_ = 210;
  rig.device.ctrl_expect_ = 3;
  rig.device.modbus_write_registers(20, 3, values);
  rig.device.ExecutePendingRequests();
  EXPECT_EQ(rig.device.reg_table_[0], 16);
  // The reply to a multiple write carries the register count, not the values, so 3 is also what
  // ctrl_expect_ was set to.
  EXPECT_EQ(rig.device.reg_table_[1], 3);
  // Register 22 is the last of the three starting at 20, so the whole block was written.
  EXPECT_EQ(rig.bank->registers[22], 3);
}

TEST(HostModbus, FailedRequestCallsOnErrorNotProcessPayload) {
  DeviceRig rig;
  rig.bank->fail_when = [](const ModbusRequest&) { return true; };
  rig.device.poll_state_ = 206;
  rig.device.modbus_write_register(1, 1);
  // The error line goes to standard output. The capture has to be fetched again before another one
  // can start.
  testing::internal::CaptureStdout();
  EXPECT_EQ(rig.device.ExecutePendingRequests(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPModbus get error\n");
  EXPECT_EQ(rig.device.ctrl_result_, -1);
}

TEST(HostModbus, WithoutALinkRequestsFail) {
  // A bare device instead of the rig, because the rig would bring its own link.
  ProbeDevice device;
  RecordingObserver host;
  device.SetHostObserver(&host);
  device.modbus_read_registers(0, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(device.ExecutePendingRequests(), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(host.Of("ModbusError").size(), 1u);
  EXPECT_EQ(host.Of("ModbusError")[0].text, "no link configured");
}

TEST(HostTime, CalendarFieldsOfAPtime) {
  using namespace boost::posix_time;
  const ttime t = get_ttime(time_from_string("2024-05-07 09:03:05"));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 3);
  EXPECT_EQ(t.second, 5);
  // A default ptime is not_a_date_time and has no calendar fields to read; the year comes back as
  // 0.
  const ttime none = get_ttime(ptime());
  EXPECT_EQ(none.year, 0);
  // The first seven bytes are year (u16), month, day, hour, minute, second.
  unsigned char bytes[7];
  std::memcpy(bytes, &t, 7);
  // Low byte first: 2024 is 0x07E8, so the bytes are 0xE8 and 0x07. Reordering or padding the
  // leading fields of ttime would break this.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 2024);
  EXPECT_EQ(bytes[6], 5);
}

}  // namespace

namespace {

TEST(HostRecords, MapCreatedAnalogSettingsAreAllZero) {
  std::map<std::string, KvaroVDevice::BAOSetting> settings;
  // operator[] value-initialises a missing entry, which is what the zeros below rely on.
  const auto& s = settings["new"];
  EXPECT_FALSE(s.abs_enable || s.pct_enable || s.period_enable);
  EXPECT_EQ(s.abs_delta, 0.0f);
  EXPECT_EQ(s.pct_delta, 0.0f);
  EXPECT_EQ(s.period_minutes, 0.0f);
  EXPECT_EQ(s.last_report_time, 0u);
  EXPECT_EQ(s.last_report_value, 0.0f);
}

}  // namespace
