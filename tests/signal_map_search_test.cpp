// Reading the plug-in's search for its signal map file from its lines.

#include <gtest/gtest.h>

#include "runner/signal_map_search.h"

namespace {

// The diagnostics are the plug-in's own log text. A "parse" line with a filename means a map was
// found, while an empty filename makes the case "none", with both tried paths joined by ", " in
// the order tested. Empty diagnostics are not a missing map.
TEST(SignalMapSearch, NamesTheCandidatesOnlyWhenNoneWasFound) {
  const struct {
    const char* name;
    const char* diagnostics;
    bool missing;
    const char* looked_for;
  } cases[] = {
      {"found_first", "test ini/yaml:./ini/5156.yaml\nparse ini/yaml filename:./ini/5156.yaml\n",
       false, ""},
      {"found_later",
       "InitSetting 5156 b_mode_:1\ntest ini/yaml:./ini/5156.yaml\ntest ini/yaml:./ini/5156.ini\n"
       "parse ini/yaml filename:./ini/5156.ini\n",
       false, ""},
      {"none",
       "test ini/yaml:./ini/5156.yaml\ntest ini/yaml:./ini/norval/zarvox.ini\n"
       "data_id:5156 model:zarvox b ini not found\nparse ini/yaml filename:\n",
       true, "./ini/5156.yaml, ./ini/norval/zarvox.ini"},
      {"no_search_lines", "", false, ""},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so no earlier list can leak in.
    std::string looked_for;
    EXPECT_EQ(NoSignalMapFound(c.diagnostics, looked_for), c.missing) << c.name;
    EXPECT_EQ(looked_for, c.looked_for) << c.name;
  }
}

}  // namespace
