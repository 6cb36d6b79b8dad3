#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// One row of a tool's command-line table: the arguments after the program
/// name give the default options changed by `expect`, or fail with `error`.
template <class Options>
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  void (*expect)(Options&);
  const char* error;  ///< the exact message ("" when the arguments are good)
};

template <class Options>
void PrintTo(const CommandLineCase<Options>& c, std::ostream* os) {
  *os << c.name;
}

/// Parses `args` (the program name first) with `parse` and checks the result
/// against `c`: the message, or `want` changed by the row and compared by
/// `expect_same`.
template <class Options>
void CheckCommandLine(bool (*parse)(int, char**, Options&, bool&, std::string&),
                      std::vector<std::string> args, const CommandLineCase<Options>& c,
                      Options want, void (*expect_same)(const Options&, const Options&)) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Options got;
  bool help = true;
  std::string error;
  const bool ok = parse(static_cast<int>(argv.size()), argv.data(), got, help, error);
  EXPECT_FALSE(help);
  if (*c.error) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, c.error);
    return;
  }
  ASSERT_TRUE(ok) << error;
  c.expect(want);
  expect_same(got, want);
}
