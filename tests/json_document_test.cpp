// zarvox::GenJsonData: when the device renders its document, and its lock.
// What the document holds is the renderer's (document_renderer_test.cpp).

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "tests/support/probe_device.h"

namespace {

class JsonDocumentMember : public testing::Test {
 protected:
  /// A round completes: a new update time, then the generation.
  void Render() {
    device.update_time_ = NextTime();
    device.GenJsonData();
  }

  static boost::posix_time::ptime NextTime() {
    static int tick = 0;
    return boost::posix_time::ptime(boost::gregorian::date(2024, 5, 7)) +
           boost::posix_time::seconds(++tick);
  }

  void ExpectLockFree() {
    ASSERT_TRUE(device.json_mutex_.try_lock());
    device.json_mutex_.unlock();
  }

  ProbeDevice device;
};

TEST_F(JsonDocumentMember, NothingIsRenderedBeforeTheFirstRound) {
  ASSERT_TRUE(device.update_time_.is_not_a_date_time());
  device.GenJsonData();
  EXPECT_TRUE(device.json_data_.isNull());
}

TEST_F(JsonDocumentMember, CallWithoutANewRoundWritesNothing) {
  device.data_record_.cell_regs[3].cell_voltage = 3300;
  Render();
  const Json::Value before = device.json_data_;
  const std::string text = Json::FastWriter().write(device.json_data_);
  const auto rendered_at = device.json_time_;
  // The record moves on, the update time does not.
  device.data_record_.cell_regs[3].cell_voltage = 3400;
  device.GenJsonData();
  EXPECT_EQ(device.json_data_, before);
  EXPECT_EQ(Json::FastWriter().write(device.json_data_), text);
  EXPECT_EQ(device.json_time_, rendered_at);
  Render();
  EXPECT_EQ(device.json_data_["V-BUS-1 4#电池电压"], Json::Value(3.400000095367431640625));
}

TEST_F(JsonDocumentMember, LockIsFreeAfterEveryCall) {
  Render();
  ExpectLockFree();
  device.GenJsonData();  // nothing new
  ExpectLockFree();
}

TEST_F(JsonDocumentMember, FailedRenderingLeavesLockFreeAndIsNotTriedAgainForTheRound) {
  device.json_data_["AlertArray"] = 5;  // not an object: the first alarm flag cannot be written
  device.update_time_ = NextTime();
  EXPECT_THROW(device.GenJsonData(), Json::LogicError);
  ExpectLockFree();
  EXPECT_EQ(device.json_time_, device.update_time_);

  const Json::Value after = device.json_data_;
  device.GenJsonData();
  EXPECT_EQ(device.json_data_, after);
}

}  // namespace
