/*
 * Keeps a device's Modbus link and a first-in, first-out queue of the requests it issues. Requests
 * go in through QueueRequest and leave one at a time through TakePendingRequest, so queuing one
 * never runs it. Polling and port opening both go through EnsureLinkOpen, which reopens a link
 * that has closed since the last round.
 */
#include "host/kvaro_sp_device.h"

#include <utility>

KvaroSPDevice::KvaroSPDevice() = default;

KvaroSPDevice::~KvaroSPDevice() {
  if (link_) link_->Close();
}

int KvaroSPDevice::Init(std::weak_ptr<KvaroController> controller, unsigned int data_id,
                        const Json::Value& settings) {
  return KvaroVDevice::Init(std::move(controller), data_id, settings);
}

void KvaroSPDevice::Reset() { host_observer().OnReset(); }

int KvaroSPDevice::RefreshStatus() {
  host_observer().OnRefreshStatus();
  return EnsureLinkOpen() ? 0 : -1;
}

// Whole Modbus replies arrive through the link; raw frames are not used.
int KvaroSPDevice::process(unsigned char*, unsigned int) { return 0; }

bool KvaroSPDevice::IsProcessing() { return !pending_.empty(); }

bool KvaroSPDevice::IsStalled() { return false; }

int KvaroSPDevice::SendData(const unsigned char*, unsigned int) { return -1; }

int KvaroSPDevice::SendParityData(const unsigned char*, unsigned int, EnumParity) { return -1; }

int KvaroSPDevice::OpenPort() {
  host_observer().OnOpenPort();
  return EnsureLinkOpen() ? 0 : -1;
}

// Having no link counts as success, so a device without one still gets 0 from RefreshStatus and
// OpenPort.
bool KvaroSPDevice::EnsureLinkOpen() {
  if (!link_ || link_->IsOpen()) return true;
  port_error_.clear();
  return link_->Open(port_error_);
}

int KvaroSPDevice::ClosePort() {
  if (link_) link_->Close();
  return 0;
}

// Requests already queued stay queued across the change of link.
void KvaroSPDevice::SetLink(std::unique_ptr<ModbusLink> link) {
  if (link_) link_->Close();
  link_ = std::move(link);
}

void KvaroSPDevice::QueueRequest(ModbusRequest request) { pending_.push_back(std::move(request)); }

bool KvaroSPDevice::TakePendingRequest(ModbusRequest& request) {
  if (pending_.empty()) return false;
  request = std::move(pending_.front());
  pending_.pop_front();
  return true;
}
