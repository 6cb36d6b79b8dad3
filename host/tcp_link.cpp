/*
 * Supplies the TCP side of LibmodbusLink: NewContext turns the stored host, port and unit into a
 * libmodbus context.
 */
#include "host/tcp_link.h"

#include <modbus.h>

#include <cerrno>
#include <utility>

// The base is initialised first, so timeout_ms is read before settings is moved from.
TcpLink::TcpLink(TcpSettings settings)
    : LibmodbusLink(settings.timeout_ms, ModbusFraming::kTcp), settings_(std::move(settings)) {}

std::string TcpLink::Describe() const {
  return "tcp " + settings_.host + ":" + std::to_string(settings_.port) + " unit " +
         std::to_string(settings_.unit);
}

modbus_t* TcpLink::NewContext(std::string& error) const {
  const std::string service = std::to_string(settings_.port);
  modbus_t* ctx = modbus_new_tcp_pi(settings_.host.c_str(), service.c_str());
  if (ctx == nullptr || modbus_set_slave(ctx, settings_.unit) == -1) {
    error = "cannot set up " + Describe() + ": " + modbus_strerror(errno);
    // Non-null here means the unit was refused, and the context is still ours to free.
    if (ctx) modbus_free(ctx);
    return nullptr;
  }
  return ctx;
}
