// The cell alarm evaluation: which signals are reported, in which order,
// with which state and sequence number. It is run here on a record and a map
// of its own, without a device.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alarms/cell_alarm_evaluation.h"
#include "core/cell_signal_names.h"

using zarvox_plugin::CellAlarmEvaluation;
using zarvox_plugin::kCellAlarmKindCount;
using zarvox_plugin::kCellCount;

namespace {

// Holds copies of the strings the callback receives by reference, so a test can compare them after
// the run has ended.
struct Report {
  std::string id, name;
  bool state;
  unsigned short seq;
};

// Keeps one evaluation object for all runs of a test, beside a zeroed record, an empty map and the
// counter, so anything remembered between runs would show in the later ones.
class CellAlarms : public testing::Test {
 protected:
  // One run as a round starts it: the counter at `start`.
  std::vector<Report> Run(unsigned short start = 1) {
    check_seq_ = start;
    std::vector<Report> reports;
    // The counter goes in by reference: the run takes numbers from it and leaves it at the next
    // free one, which the tests read back from `check_seq_`.
    evaluation_.Run(
        record_, alarm_ids_, check_seq_,
        [&](const std::string& id, const std::string& name, bool state, unsigned short seq) {
          reports.push_back({id, name, state, seq});
        });
    return reports;
  }
  // Cells are numbered from 1 but stored from index 0, so cell 254 is `cell_regs[253]`.
  void SetStatus(int cell, std::uint16_t word) { record_.cell_regs[cell - 1].cell_status = word; }
  std::map<std::string, std::string>& map() { return alarm_ids_; }

  zarvox_Data_t record_{};
  std::map<std::string, std::string> alarm_ids_;
  std::uint16_t check_seq_ = 0;
  CellAlarmEvaluation evaluation_;
};

TEST_F(CellAlarms, LastSignalAloneIsReportedOnceWithItsBitAndNumberOne) {
  map()["V-BUS-1 254#电池-内阻低告警"] = "ID254-11";
  // Bit 11 is the bit of kind 11, the last kind, on the last cell.
  SetStatus(254, 1u << 11);
  const auto calls = Run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id, "ID254-11");
  EXPECT_EQ(calls[0].name, "V-BUS-1 254#电池-内阻低告警");
  EXPECT_TRUE(calls[0].state);
  EXPECT_EQ(calls[0].seq, 1);
  EXPECT_EQ(check_seq_, 2);
}

TEST_F(CellAlarms, CellsComeInOrderAndOnlyConfiguredSignalsUseNumbers) {
  map()["V-BUS-1 2#电池-掉线故障"] = "second";
  map()["V-BUS-1 1#电池-内阻低告警"] = "first";
  map()["V-BUS-1 1#电池-掉线故障"] = "";        // empty id: as if absent
  map()["V-BUS-1 01#电池-掉线故障"] = "zero";   // leading zero: no signal
  map()["V-BUS-1 3#电池-掉线故障 "] = "space";  // trailing blank: no signal
  map()["V-BUS-1 3#电池"] = "prefix";           // a prefix of signal names
  map()["!"] = "before all";
  map()["\xff"] = "after all";
  // The map iterates in byte order of its keys, not in cell order; the expected order is that of
  // the cells, so "first" takes number 1 though it was added after "second".
  const auto calls = Run();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, "first");
  EXPECT_EQ(calls[0].seq, 1);
  EXPECT_FALSE(calls[0].state);  // a clear bit is reported all the same
  EXPECT_EQ(calls[1].id, "second");
  EXPECT_EQ(calls[1].seq, 2);
  EXPECT_EQ(check_seq_, 3);
  EXPECT_EQ(map().size(), 8u);  // read, never changed
}

TEST_F(CellAlarms, StateIsTheKindsBitOfTheCellsStatusWord) {
  struct Case {
    std::uint16_t word;
    std::uint16_t states;  // bit k: expected state of kind k
  };
  // Bit 0 and bits 12 to 15 belong to no kind, so the first two words give no active alarm. 0x0FFE
  // sets bits 1 to 11, hence every kind, and 0x0A0A sets just 1, 3, 9 and 11.
  const Case cases[] = {{0x0001, 0}, {0xF000, 0}, {0x0FFE, 0x0FFE}, {0x0A0A, 0x0A0A}};
  for (int kind = 1; kind <= kCellAlarmKindCount; ++kind)
    map()[CellAlarmName(100, kind)] = "K" + std::to_string(kind);
  for (const Case& c : cases) {
    SetStatus(100, c.word);
    const auto calls = Run();
    ASSERT_EQ(calls.size(), 11u);
    for (int kind = 1; kind <= kCellAlarmKindCount; ++kind) {
      EXPECT_EQ(calls[kind - 1].id, "K" + std::to_string(kind));
      EXPECT_EQ(calls[kind - 1].state, ((c.states >> kind) & 1) != 0)
          << "word " << c.word << " kind " << kind;
    }
  }
}

TEST_F(CellAlarms, AllSignalsConfiguredAreNumberedOneToTheirCountInCellMajorOrder) {
  for (int cell = 1; cell <= kCellCount; ++cell) {
    // The multiplier gives the cells differing bit patterns. Cell 1 gets 0x9E37, where kinds 1, 2,
    // 4, 5, 9, 10 and 11 are set and 3, 6, 7 and 8 are clear.
    SetStatus(cell, static_cast<std::uint16_t>(cell * 0x9E37));
    for (int kind = 1; kind <= kCellAlarmKindCount; ++kind)
      map()[CellAlarmName(cell, kind)] = std::to_string(cell) + "/" + std::to_string(kind);
  }
  for (int round = 0; round < 2; ++round) {  // every round the same numbers
    const auto calls = Run();
    ASSERT_EQ(calls.size(), 2794u);
    for (int i = 0; i < 2794; ++i) {
      // With 11 kinds per cell, index 11 is cell 2, kind 1, with number 12, and index 2793 is cell
      // 254, kind 11, with number 2794.
      const int cell = i / 11 + 1, kind = i % 11 + 1;
      const Report& c = calls[static_cast<std::size_t>(i)];
      ASSERT_EQ(c.seq, i + 1);
      ASSERT_EQ(c.id, std::to_string(cell) + "/" + std::to_string(kind));
      ASSERT_EQ(c.name, CellAlarmName(cell, kind));
      // The product is not cut to 16 bits here, but the shift is at most 11, so the bit read is
      // the same as in the stored word.
      ASSERT_EQ(c.state, ((cell * 0x9E37) >> kind & 1) != 0) << c.name;
    }
    EXPECT_EQ(check_seq_, 2795);
  }
}

TEST_F(CellAlarms, AChangedMapCountsFromTheNextRun) {
  map()["V-BUS-1 9#电池-掉线故障"] = "A";
  ASSERT_EQ(Run().size(), 1u);
  // One entry goes and one comes, so the map's size stays 1 and only its content tells that it
  // changed.
  map().erase("V-BUS-1 9#电池-掉线故障");
  map()["V-BUS-1 100#电池-温度高故障"] = "B";
  const auto calls = Run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id, "B");
  EXPECT_EQ(calls[0].name, "V-BUS-1 100#电池-温度高故障");
}

TEST_F(CellAlarms, CounterWrapsFromTheLastNumberToZero) {
  map()["V-BUS-1 1#电池-掉线故障"] = "A";
  map()["V-BUS-1 1#电池-温度高故障"] = "B";
  // The first signal takes 65535, the 16-bit counter wraps to 0 for the second, and 1 is left for
  // the next; zero is not skipped.
  const auto calls = Run(65535);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].seq, 65535);
  EXPECT_EQ(calls[1].seq, 0);
  EXPECT_EQ(check_seq_, 1);
}

}  // namespace
