/*
 * Produces the register contents that the simulator serves: a computed default image and, over it,
 * pairs read from a text file. The loader writes straight into the vector it is given, so
 * registers the file does not name keep their values, and the pairs before a bad line are already
 * in place when it fails.
 */
#include "sim/register_image.h"

#include <fstream>
#include <sstream>

#include "cli/number_parsing.h"

std::vector<std::uint16_t> DefaultRegisterImage() {
  std::vector<std::uint16_t> image(kSimRegisterCount, 0);
  for (int r = 0; r < 125; ++r) image[r] = static_cast<std::uint16_t>(0x1000 + r);

  std::uint32_t millivolts = 0;
  for (int n = 1; n <= kSimCellCount; ++n) {
    // The step and the modulus share no factor, which spreads neighbouring cells apart: cell 1
    // gets 537, cell 2 gets 514.
    image[CellRegister(n, 0)] = static_cast<std::uint16_t>(500 + n * 37 % 60);    // 0.5 mOhm
    image[CellRegister(n, 1)] = static_cast<std::uint16_t>(2450 + n * 53 % 100);  // 25 degrees
    image[CellRegister(n, 2)] = static_cast<std::uint16_t>(3280 + n * 29 % 40);   // 3.3 V
    image[CellRegister(n, 3)] = static_cast<std::uint16_t>(95 + n % 6);
    image[CellRegister(n, 4)] = 1;  // charging
  }
  for (const DefaultCellAlarm& alarm : kDefaultCellAlarms) {
    // ORed in, so the charging bit stays set: cell 42 with bit 8 ends as 0x0101.
    image[CellRegister(alarm.cell, 4)] |= static_cast<std::uint16_t>(1u << alarm.bit);
  }
  // The offline cell reads nothing; the alarmed ones read what raised the alarm.
  for (int e = 0; e < 4; ++e) image[CellRegister(17, e)] = 0;
  image[CellRegister(42, 2)] = 3650;
  image[CellRegister(200, 1)] = 4520;
  // Summed after the overrides above, so the bus voltage counts cell 17 as 0 and cell 42 as 3650.
  for (int n = 1; n <= kSimCellCount; ++n) millivolts += image[CellRegister(n, 2)];

  const std::uint32_t bus = millivolts / 100;  // 0.1 V
  image[60] = 25;                              // ambient temperature
  image[69] = static_cast<std::uint16_t>(bus >> 16);
  image[70] = static_cast<std::uint16_t>(bus & 0xFFFF);
  image[71] = 1250;  // 12.5 A
  image[72] = 86;    // state of charge
  image[73] = 1234;  // 123.4 remaining time
  image[74] = 1;     // faults
  image[75] = 2;     // alarms
  image[84] = 200;   // nominal capacity
  image[85] = 196;   // tested capacity
  image[86] = 172;   // remaining capacity
  image[87] = 1;     // Hall sensor
  image[88] = 1;     // current mode
  image[89] = 254;   // cells in all
  image[90] = 253;   // online
  image[91] = 1;     // offline
  return image;
}

bool LoadRegisterFile(const std::string& path, std::vector<std::uint16_t>& image,
                      std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string reg_text, value_text, extra;
    // Blank and comment-only lines are skipped but still counted, so the number in a message
    // matches the file.
    if (!(fields >> reg_text)) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (!(fields >> value_text) || (fields >> extra)) {
      error = where + "expected \"register value\"";
      return false;
    }
    // The command lines' parser: a leading 0 is a digit, not octal.
    int reg = 0;
    if (!ParseNumber(reg_text, 0, kSimRegisterCount - 1, reg)) {
      error = where + "register must be 0 to " + std::to_string(kSimRegisterCount - 1);
      return false;
    }
    std::uint16_t value = 0;
    if (!ParseNumber<std::uint16_t>(value_text, 0, 65535, value)) {
      error = where + "value must be 0 to 65535";
      return false;
    }
    // The register was checked against kSimRegisterCount, so the caller's image must have at least
    // that many entries. For a repeated register the last line wins.
    image[static_cast<std::size_t>(reg)] = value;
  }
  return true;
}
