// The plug-in entry, the provider and a device right after construction.

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/zarvox_provider.h"
#include "tests/support/probe_device.h"

using zarvox_plugin::kZarvoxDataId;

namespace {

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();

// The name is looked up as plain "get_providers", so the lookup fails if the entry is built with a
// C++ mangled name. RTLD_NOW resolves the library's symbols at load, so a missing function shows
// up as a failed dlopen here rather than at a later call.
TEST(PluginEntry, LibraryExportsUnmangledGetProviders) {
  void* lib = dlopen(ZARVOX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get = reinterpret_cast<GetProviders>(dlsym(lib, "get_providers"));
  ASSERT_NE(get, nullptr);
  {
    // This inner block ends before dlclose on purpose: the device, then the providers, are
    // destroyed while the library that holds their destructors is still mapped. Moving dlclose up
    // would run unmapped code.
    auto providers = get();
    ASSERT_EQ(providers.size(), 1u);
    auto* factory = dynamic_cast<KvaroSPDeviceProvider*>(providers[0].get());
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<KvaroSPDevice> device(factory->create());
    EXPECT_EQ(device->DeviceType(), "zarvox");
  }
  // Nothing else of the plug-in is reachable by name.
  EXPECT_EQ(dlsym(lib, "_ZN6zarvoxC1Ev"), nullptr);
  dlclose(lib);
}

TEST(PluginEntry, EveryCallMakesANewProvider) {
  // Both results stay alive until the comparison, so different addresses mean different objects
  // and not memory used twice.
  auto a = get_providers();
  auto b = get_providers();
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NE(a[0].get(), b[0].get());
}

TEST(PluginEntry, CreateMakesIndependentDevices) {
  zarvoxProvider provider;
  std::unique_ptr<KvaroSPDevice> one(provider.create());
  std::unique_ptr<KvaroSPDevice> two(provider.create());
  ASSERT_NE(one.get(), two.get());
  // The address is the same whichever class it is seen as.
  EXPECT_EQ(static_cast<void*>(static_cast<VDeviceInterface*>(one.get())),
            static_cast<void*>(dynamic_cast<zarvox*>(one.get())));
}

TEST(DeviceObject, StartsWithItsInitialValues) {
  ProbeDevice d;
  EXPECT_EQ(d.DeviceType(), "zarvox");
  EXPECT_EQ(d.b_mode_, 1);
  EXPECT_TRUE(d.json_data_.isNull());
  EXPECT_TRUE(d.json_time_.is_not_a_date_time());
  EXPECT_EQ(d.ctrl_result_, -1);
  EXPECT_EQ(d.ctrl_expect_, -1);
  EXPECT_EQ(d.baud_rate_, 9600);
  EXPECT_EQ(d.host_flag_, 1);
  EXPECT_FALSE(d.data_ready_);
  const auto bytes = RecordBytes(d.data_record_);
  EXPECT_EQ(bytes, std::vector<unsigned char>(2801, 0));
  EXPECT_TRUE(d.alarm_text_map_.empty() && d.signal_name_map_.empty() && d.alarm_id_map_.empty());
  EXPECT_TRUE(d.up_threshold_map_.empty() && d.up2_threshold_map_.empty() &&
              d.low_threshold_map_.empty() && d.low2_threshold_map_.empty() && d.ai_map_.empty());
}

TEST(DeviceObject, InheritedDefaultsAnswer) {
  ProbeDevice d;
  EXPECT_EQ(d.GetChildVDevice(7), nullptr);
  EXPECT_TRUE(d.GetAllChildVDevices().empty());
  d.data_id_ = 4242;
  EXPECT_EQ(d.DataId(), 4242u);
  d.use_controller_db_ = true;
  EXPECT_TRUE(d.UseControllerDb());

  // on_error prints its line and changes nothing.
  d.poll_state_ = 15;
  // The capture takes the whole standard output, so the comparison also fails on an extra line or
  // a missing newline.
  testing::internal::CaptureStdout();
  EXPECT_EQ(d.on_error(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPModbus get error\n");
  EXPECT_EQ(d.poll_state_, 15);
}

TEST(DeviceObject, StringCacheGoesToTheByteOverload) {
  ProbeDevice d;
  VDeviceInterface& base = d;
  // 2800 bytes is one short of the 2801-byte record: the load returns 0 and the device stays not
  // ready.
  EXPECT_EQ(base.LoadFromCache(std::string(2800, 'x')), 0);
  EXPECT_FALSE(d.data_ready_);
  testing::internal::CaptureStdout();
  EXPECT_EQ(base.LoadFromCache(std::string(2801, '\x01')), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(d.data_ready_);
  const std::uint32_t data_id = d.data_record_.data_id;  // packed field: copy, don't bind
  // All four bytes of the id are 0x01, so the expected number is the same in either byte order.
  EXPECT_EQ(data_id, 0x01010101u);
}

// A device class that keeps the host's default value query.
class PlainDevice : public UniDataDevice<zarvox_Data_t, SPModbus, kZarvoxDataId> {
 public:
  int DeviceIoControl(int, const void*, int, void*, int, int&) override { return 0; }
  int process_payload(tab_type, unsigned int) override { return 0; }
};

TEST(DeviceObject, DefaultValueQueryIsNotReady) {
  PlainDevice d;
  // EXPECT_THROW would check the type alone; catching by hand lets the message be compared too.
  // FAIL covers a call that returns, and an exception of another type leaves the test body, which
  // gtest reports as a failure.
  try {
    d.Get_Value(1, "x");
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "数据未就绪");
  }
}

}  // namespace
