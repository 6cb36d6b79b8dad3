// The runner's host side: which reports reach the log in each detail, and
// how many alarms are active after them.

#include <gtest/gtest.h>

#include <sstream>

#include "runner/runner_host.h"

namespace {

struct Report {
  const char* id;
  bool state;
};

// Each round's alarm reports in order, numbered from 1 as the device does.
void Feed(RunnerHost& host, const std::vector<std::vector<Report>>& rounds) {
  // The numbering starts again in each round, while the host keeps the states it learned in
  // earlier rounds; the change cases depend on that.
  for (const auto& round : rounds) {
    unsigned short seq = 1;
    for (const Report& r : round) {
      // The same id goes in twice, which is why a log line repeats it, as in "alarm 2: cell 2
      // [2]".
      host.OnCheckThresholdBool(2, r.id, r.id, std::string("cell ") + r.id, "", r.state, seq++);
    }
  }
}

TEST(RunnerHost, ChangesOfStateReachTheLogAndCountAsActive) {
  // Alarm 2 is active after round 1, alarms 2 and 3 after round 2. In round 3 alarm 1 comes and
  // alarm 2 goes, so the count stays at 2 although two lines are logged.
  const std::vector<std::vector<Report>> rounds = {
      {{"1", false}, {"2", true}, {"3", false}},
      {{"1", false}, {"2", true}, {"3", true}},
      {{"1", true}, {"2", false}, {"3", true}},
  };
  const struct {
    LogDetail detail;
    int rounds;
    const char* log;
    int active;
  } cases[] = {
      // An alarm not reported before is normal: only an active one is a change.
      {LogDetail::kChanges, 1, "alarm 2: cell 2 [2] level 2 ACTIVE\n", 1},
      {LogDetail::kChanges, 2,
       "alarm 2: cell 2 [2] level 2 ACTIVE\n"
       "alarm 3: cell 3 [3] level 2 ACTIVE\n",
       2},
      {LogDetail::kChanges, 3,
       "alarm 2: cell 2 [2] level 2 ACTIVE\n"
       "alarm 3: cell 3 [3] level 2 ACTIVE\n"
       "alarm 1: cell 1 [1] level 2 ACTIVE\n"
       "alarm 2: cell 2 [2] level 2 normal\n",
       2},
      {LogDetail::kEveryReport, 2,
       "alarm 1: cell 1 [1] level 2 normal\n"
       "alarm 2: cell 2 [2] level 2 ACTIVE\n"
       "alarm 3: cell 3 [3] level 2 normal\n"
       "alarm 1: cell 1 [1] level 2 normal\n"
       "alarm 2: cell 2 [2] level 2 ACTIVE\n"
       "alarm 3: cell 3 [3] level 2 ACTIVE\n",
       2},
  };
  for (const auto& c : cases) {
    // A host remembers alarm states, so each case needs its own host and log.
    std::ostringstream log;
    RunnerHost host(log, c.detail, "");
    // Feeding a growing prefix of the rounds shows what each further round adds to the log.
    Feed(host, {rounds.begin(), rounds.begin() + c.rounds});
    EXPECT_EQ(log.str(), c.log) << c.rounds;
    EXPECT_EQ(host.active_alarms(), c.active) << c.rounds;
  }
}

TEST(RunnerHost, ValueReportsAndRecordsOnlyForEveryReport) {
  for (const LogDetail detail : {LogDetail::kChanges, LogDetail::kEveryReport}) {
    std::ostringstream log;
    RunnerHost host(log, detail, "");
    const unsigned char record[4] = {};
    host.OnSendSP(5156, record, sizeof record, false);
    // 1.5 and 2.5 are exact in binary, so the logged text does not depend on float rounding.
    host.OnCheckThreshold("7", "volts", 1.5f, 1);
    host.OnCheckAOReport("8", 2.5f);
    host.OnDoBatchCheckThreshold(std::vector<rule_value>(2));
    ModbusRequest request;
    request.start = 10;
    request.count = 1;
    // A failed request is logged in both details, while the reports above it reach the log under
    // kEveryReport alone.
    host.OnModbusError(request, "read 1 registers from 10: Connection timed out");
    const std::string failure = "modbus error: read 1 registers from 10: Connection timed out\n";
    EXPECT_EQ(log.str(), detail == LogDetail::kChanges ? failure
                                                       : "record sent: data id 5156, 4 bytes\n"
                                                         "threshold: id 7, volts = 1.5, flag 1\n"
                                                         "report: id 8 = 2.5\n"
                                                         "rules: 2 to check\n" +
                                                             failure);
  }
}

}  // namespace
