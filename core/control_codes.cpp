// Control codes and the value query.

#include <stdexcept>

#include "core/zarvox.h"

int zarvox::DeviceIoControl(int code, const void* in, int in_len, void* out, int out_size,
                            int& out_len) {
  return KvaroVDevice::DeviceIoControl(code, in, in_len, out, out_size, out_len);
}

double zarvox::Get_Value(unsigned int, const std::string&) const {
  throw std::out_of_range("数据未就绪");
}
