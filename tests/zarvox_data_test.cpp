// What the host reads byte for byte: the record, a stored format that is
// the same 2801 bytes on the 32-bit ARM target and on the build machine,
// and the document's address, as wide as an address on the target.

#include <cstddef>
#include <cstring>
#include <iostream>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "tests/support/probe_device.h"

namespace {

TEST(RecordLayout, PackedWithoutPaddingOnThisTarget) {
  // The CI log shows these lines for every target the suite runs on.
  std::cout << "target: " << 8 * sizeof(void*) << "-bit, zarvox_Data_t " << sizeof(zarvox_Data_t)
            << " bytes, CellRegisters " << sizeof(CellRegisters) << " bytes" << std::endl;
  EXPECT_EQ(sizeof(zarvox_Data_t), 2801u);
  EXPECT_EQ(alignof(zarvox_Data_t), 1u);
  EXPECT_EQ(sizeof(CellRegisters), 10u);
  EXPECT_EQ(offsetof(zarvox_Data_t, data_id), 0u);
  EXPECT_EQ(offsetof(zarvox_Data_t, group_regs), 4u);
  EXPECT_EQ(offsetof(zarvox_Data_t, cell_regs), 254u);
  EXPECT_EQ(offsetof(zarvox_Data_t, time_stamp), 2794u);
  EXPECT_EQ(offsetof(zarvox_Data_t, cell_regs[253].cell_status), 2792u);
}

TEST(RecordLayout, StoredBytesOfARoundAreLittleEndian) {
  DeviceRig rig;
  rig.device.clock_.local_time = [] {
    return boost::posix_time::ptime(boost::gregorian::date(2024, 5, 7),
                                    boost::posix_time::time_duration(9, 3, 5));
  };
  rig.device.data_record_.data_id = 0x01020304u;
  rig.SetRegister(0, 0x1234);
  rig.SetRegister(124, 0xA1B2);
  rig.SetRegister(244, 0xC3D4);
  rig.SetRegister(1513, 0xBEEF);
  testing::internal::CaptureStdout();
  rig.RunRound();
  testing::internal::GetCapturedStdout();

  const auto sent = rig.host.Of("SendSP");
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<unsigned char>& bytes = sent[0].bytes;
  ASSERT_EQ(bytes.size(), 2801u);
  const struct {
    std::size_t offset;
    unsigned char value;
  } expected[] = {
      {0, 0x04},    {1, 0x03},    {2, 0x02},    {3, 0x01},     // data id
      {4, 0x34},    {5, 0x12},    {252, 0xB2},  {253, 0xA1},   // registers 0 and 124
      {254, 0xD4},  {255, 0xC3},  {2792, 0xEF}, {2793, 0xBE},  // registers 244 and 1513
      {2794, 0xE8}, {2795, 0x07}, {2796, 5},    {2797, 7},     // 2024-05-07
      {2798, 9},    {2799, 3},    {2800, 5},                   // 09:03:05
  };
  for (const auto& e : expected) EXPECT_EQ(bytes[e.offset], e.value) << "offset " << e.offset;
}

TEST(RecordLayout, DocumentAddressAnswerIsOnePointerWide) {
  ProbeDevice device;
  unsigned char out[16] = {};
  int out_len = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(device.DeviceIoControl(CTRL_GET_JSON_PTR, nullptr, 0, out, sizeof out, out_len), 0);
  testing::internal::GetCapturedStdout();
  std::cout << "target: code 803 answers " << out_len << " bytes" << std::endl;
  EXPECT_EQ(out_len, static_cast<int>(sizeof(void*)));
  const Json::Value* address = nullptr;
  std::memcpy(&address, out, sizeof address);
  EXPECT_EQ(address, &device.json_data_);
}

}  // namespace
