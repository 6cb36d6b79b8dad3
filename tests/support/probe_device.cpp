/*
 * Wires the rig's device to its register bank and host, runs its rounds and copies records out as
 * bytes.
 */
#include "tests/support/probe_device.h"

#include <cstring>

DeviceRig::DeviceRig() {
  auto link = std::make_unique<MemoryBankLink>();
  // Taken before the move empties link.
  bank = link.get();
  device.SetLink(std::move(link));
  device.SetHostObserver(&host);
}

void DeviceRig::RunRound() {
  device.RefreshStatus();
  device.ExecutePendingRequests();
}

std::vector<unsigned char> RecordBytes(const zarvox_Data_t& record) {
  const auto* p = reinterpret_cast<const unsigned char*>(&record);
  return std::vector<unsigned char>(p, p + sizeof record);
}
