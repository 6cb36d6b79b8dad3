#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The battery monitor's holding registers as the simulator serves them,
// shared with the tests that check what reached the document and the cache.

constexpr int kSimRegisterCount = 1514;  // registers 0 to 1513
constexpr int kSimCellCount = 254;
constexpr int kSimFirstCellRegister = 244;

/// Register of element `element` (0 resistance, 1 temperature, 2 voltage,
/// 3 SOH, 4 status) of cell `cell` (1 to 254).
constexpr int CellRegister(int cell, int element) {
  return kSimFirstCellRegister + 5 * (cell - 1) + element;
}

/// Cells whose status word carries an alarm bit in the default image, with the bit.
struct DefaultCellAlarm {
  int cell;
  int bit;
};
constexpr DefaultCellAlarm kDefaultCellAlarms[] = {{17, 1}, {42, 8}, {200, 6}};

/// A monitor of 254 cells near 3.3 V and 25 degrees, charging, one cell
/// offline, one high-voltage and one high-temperature alarm; the group
/// registers it does not interpret hold 0x1000 + register, so a register
/// out of place shows.
std::vector<std::uint16_t> DefaultRegisterImage();

/// Sets registers from a text file: one "register value" pair a line, each
/// decimal or 0x-hex; "#" starts a comment. False with a message naming the line.
bool LoadRegisterFile(const std::string& path, std::vector<std::uint16_t>& image,
                      std::string& error);
