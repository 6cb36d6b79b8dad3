// The simulator's register file: "register value" lines over the default
// image, numbers read as on the command lines (decimal or 0x, no octal).

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "sim/register_image.h"
#include "tests/support/temp_dir.h"

namespace {

// One small register file and what loading it must do: change a single register of the default
// image, or fail with a message that names the line.
struct RegisterFileCase {
  const char* name;
  const char* text;
  int reg;            // register expected to change; -1 when the file is refused
  int value;          // its value
  const char* error;  // the message after "FILE:", when refused
};

void PrintTo(const RegisterFileCase& c, std::ostream* os) { *os << c.name; }

class RegisterFile : public testing::TestWithParam<RegisterFileCase> {};

// Writes the text to a real file and loads it over a fresh default image.
TEST_P(RegisterFile, SetsTheRegisterOrNamesTheLine) {
  const RegisterFileCase& c = GetParam();
  const std::string dir = MakeTempDir("register-file");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/registers.txt";
  std::ofstream(path) << c.text;

  std::vector<std::uint16_t> image = DefaultRegisterImage();
  // Kept so that the comparison covers the whole image and a line that also changes another
  // register fails.
  const std::vector<std::uint16_t> before = image;
  std::string error;
  const bool ok = LoadRegisterFile(path, image, error);

  if (c.reg < 0) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, path + ":" + c.error);
    return;
  }
  // Stops here on a failed load, with the loader's own message, before the images are compared.
  ASSERT_TRUE(ok) << error;
  std::vector<std::uint16_t> want = before;
  want[static_cast<std::size_t>(c.reg)] = static_cast<std::uint16_t>(c.value);
  EXPECT_EQ(image, want);
}

// "0100 010" must set register 100 to 10; read as octal it would set register 64 to 8. Registers
// 1513 and 1514 stand on either side of the end of the image, and 65536 is the first value too
// large for 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegisterFile,
    testing::Values(
        RegisterFileCase{"decimal", "69 32768\n", 69, 32768, ""},
        RegisterFileCase{"leading_zero_is_decimal", "0100 010\n", 100, 10, ""},
        RegisterFileCase{"hex", "0x45 0xFFFF # bus voltage\n", 0x45, 0xFFFF, ""},
        RegisterFileCase{"comments_and_blank_lines", "# image\n\n  1513 7\n", 1513, 7, ""},
        RegisterFileCase{"register_past_the_end", "1514 1\n", -1, 0,
                         "1: register must be 0 to 1513"},
        RegisterFileCase{"negative_register", "-1 1\n", -1, 0, "1: register must be 0 to 1513"},
        RegisterFileCase{"value_too_large", "\n5 65536\n", -1, 0, "2: value must be 0 to 65535"},
        RegisterFileCase{"trailing_text", "5 12abc\n", -1, 0, "1: value must be 0 to 65535"},
        RegisterFileCase{"one_field", "5\n", -1, 0, "1: expected \"register value\""},
        RegisterFileCase{"three_fields", "5 6 7\n", -1, 0, "1: expected \"register value\""}),
    [](const testing::TestParamInfo<RegisterFileCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here, so case names must keep to
      // those and be unique.
      return std::string(info.param.name);
    });

}  // namespace
