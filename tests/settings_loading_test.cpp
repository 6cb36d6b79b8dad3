// Loading of the device settings and the signal map file: the alarm scheme,
// the search under ./ini/, both file forms, the thresholdSetting items, the
// diagnostic lines, and what a failure leaves behind.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "core/cell_signal_names.h"
#include "tests/support/probe_device.h"

using zarvox_plugin::CellAlarmNames;
using zarvox_plugin::kCellAlarmSignalCount;
using zarvox_plugin::kZarvoxDataId;

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using AiMap = std::map<std::string, std::pair<std::string, std::string>>;
using TextMap = std::map<std::string, std::string>;
using ThresholdMap = std::map<std::string, SignalThreshold>;

// A text that does not parse fails the test but does not stop it; the message shows the text and
// the reader's errors.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text << ": " << errors;
  return value;
}

// Drops the line ends but keeps empty lines in between. A final newline adds no extra empty entry,
// so the expected lists need none.
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The eight candidate paths, in search order.
Lines Candidates(const std::string& id, const std::string& dir) {
  // The order matters to the tests: indexes 0 to 3 lie directly in ./ini/, 4 to 7 in the scheme
  // directory. Even indexes are YAML and odd ones INI, and within each half the data id comes
  // before the model name.
  const std::string d = "./ini/" + dir + "/";
  return {"./ini/" + id + ".yaml", "./ini/" + id + ".ini", "./ini/zarvox.yaml", "./ini/zarvox.ini",
          d + id + ".yaml",        d + id + ".ini",        d + "zarvox.yaml",   d + "zarvox.ini"};
}

/// Lines 2 to 4 of a search that stops at candidate `chosen` (-1: none exists).
Lines SearchLines(const std::string& id, const std::string& dir, int chosen) {
  const Lines candidates = Candidates(id, dir);
  Lines lines;
  // The search stops at the first file that exists, so candidate 3 means four tested paths; when
  // there is none, all eight are listed.
  const int tested = chosen < 0 ? 8 : chosen + 1;
  for (int i = 0; i < tested; ++i)
    lines.push_back("test ini/yaml:" + candidates[static_cast<std::size_t>(i)]);
  if (chosen < 0) lines.push_back("data_id:" + id + " model:zarvox b ini not found");
  // This line is printed even when nothing was found, with an empty name. AfterSearch relies on it
  // as the end of the search.
  lines.push_back("parse ini/yaml filename:" +
                  (chosen < 0 ? "" : candidates[static_cast<std::size_t>(chosen)]));
  return lines;
}

// Takes a by value, so shared lists such as kYamlLoad can be extended without being changed.
Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Outcome {
  Lines lines;      ///< standard output, line by line
  std::string err;  ///< standard error (the host's link refusal)
  bool threw = false;
  // Keeps this value when InitSetting throws, as the assignment is then not reached; it differs
  // from the results 0 and 1 the tests expect.
  int result = -100;

  /// The lines after line 4, the end of the search.
  Lines AfterSearch() const {
    // Looks for the line by its beginning, since the file name follows it. An empty result can
    // mean that nothing was printed after the search or that the search was not reached; tests
    // that need to tell these apart check threw or lines too.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("parse ini/yaml filename:", 0) == 0)
        return Lines(lines.begin() + i + 1, lines.end());
    return {};
  }
};

// Gives each test its own empty working directory, because the search uses paths relative to
// ./ini/. The device lives as long as the test, so its maps and scheme carry over between the
// cases of a loop, and a case that needs them empty has to clear them itself.
class SettingsLoading : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarvox-settings-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and pattern holds the
    // real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Saved before the change of directory, as TearDown has to return there.
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    // The data id is part of the file names searched for, hence ini/77.yaml and ini/77.ini in the
    // tests.
    device.data_id_ = 77;
  }
  void TearDown() override {
    // Leaves the directory before removing it, so that the process does not stay in one that no
    // longer exists.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  /// Writes `text` to `path` under the working directory; a null text makes a directory.
  static void Put(const std::string& path, const char* text) {
    // A directory under a candidate's name counts as existing for the search but cannot be read as
    // a file; the two directory cases of FileCases use this.
    if (text == nullptr) {
      fs::create_directories(path);
      return;
    }
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // Init reads it. Binary mode writes the line ends as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  // Runs one load and collects its output, result and failure. The settings are parsed before the
  // capture starts, so a message about bad test JSON is not swallowed by it.
  Outcome Init(const std::string& settings_json) {
    const Json::Value settings = ParseJson(settings_json);
    Outcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The exception is caught here so that both captures are ended in any case; a capture left
    // open would make the next CaptureStdout fail. What the device holds after the failure can
    // then be checked by the caller.
    try {
      outcome.result = static_cast<zarvox&>(device).InitSetting(settings);
    } catch (const std::exception&) {
      outcome.threw = true;
    }
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.lines = SplitLines(testing::internal::GetCapturedStdout());
    return outcome;
  }

  ProbeDevice device;

 private:
  fs::path dir_, old_cwd_;
};

// more is placed right after the appSetting object, so it has to begin with a comma:
// ",\"link\":true" gives {"appSetting":{"b_mode":1},"link":true}.
std::string Settings(int b_mode, const std::string& more = "") {
  return "{\"appSetting\":{\"b_mode\":" + std::to_string(b_mode) + "}" + more + "}";
}

// ---------------------------------------------------------------------------
// The search

struct SearchCase {
  const char* name;
  int b_mode;
  // A case may list files that must not be chosen, such as one in another scheme's directory; the
  // contents follow from the extension.
  std::vector<const char*> files;  ///< present under the working directory
  int chosen;                      ///< index of the candidate loaded, -1 for none
  const char* dir;                 ///< scheme directory searched
};

// The expected output is built from the chosen index: its position gives the tested paths, its
// parity the file form, and the scheme decides which entries are listed. For example, index 5 in
// scheme 2 gives six tested paths, no YAML load lines and no entry line.
TEST_F(SettingsLoading, SearchTestsCandidatesInOrderUntilOneExists) {
  // clang-format off
  const SearchCase cases[] = {
      {"yaml before ini", 1, {"ini/77.yaml", "ini/77.ini"}, 0, "norval"},
      {"data id before model", 1, {"ini/zarvox.yaml", "ini/77.ini"}, 1, "norval"},
      {"./ini/ before the scheme directory", 1, {"ini/norval/77.yaml", "ini/zarvox.ini"}, 3, "norval"},
      {"only the last candidate", 1, {"ini/norval/zarvox.ini"}, 7, "norval"},
      {"scheme 2: quessar", 2, {"ini/norval/77.yaml", "ini/quessar/77.ini"}, 5, "quessar"},
      {"scheme 3: tarvik", 3, {"ini/norval/77.yaml", "ini/tarvik/zarvox.yaml"}, 6, "tarvik"},
      {"scheme 5: norval", 5, {"ini/quessar/77.yaml", "ini/tarvik/77.yaml", "ini/norval/77.yaml"}, 4, "norval"},
      {"scheme 0: norval", 0, {"ini/quessar/zarvox.yaml", "ini/norval/zarvox.yaml"}, 6, "norval"},
      {"no file", 1, {"ini/other.yaml", "ini/norval/78.yaml"}, -1, "norval"},
  };
  // clang-format on
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier case could come first in the search and be loaded instead.
    fs::remove_all("ini");
    // The listing prints the whole map, not just what this load added. An entry k from a scheme 1
    // case would otherwise appear in the scheme 2 case that follows.
    device.ai_map_.clear();
    for (const char* file : c.files) {
      const bool yaml = std::string(file).find(".yaml") != std::string::npos;
      // Both forms hold the same entries, so the differences in output come from the reader and
      // the scheme, not from the data.
      Put(file, yaml ? "AI: {k: \"123456789,n\"}\nALARM: {x: 1}\n"
                     : "[AI]\nk=123456789,n\n[ALARM]\nx=1\n");
    }
    const Outcome out = Init(Settings(c.b_mode));
    Lines expected = {"InitSetting 77 b_mode_:" + std::to_string(c.b_mode)};
    expected = Concat(expected, SearchLines("77", c.dir, c.chosen));
    if (c.chosen >= 0) {
      // Even candidates are YAML files, and the load and alarm lines belong to that form; an INI
      // file goes straight on to the AI line.
      if (c.chosen % 2 == 0) {
        expected = Concat(expected, {"before load", "after load", "before parse alarm"});
        // In schemes 3 and 0 the YAML file is loaded too, but its alarms are not listed one by
        // one.
        if (c.b_mode == 1) expected.push_back("parse alarm:x >> 1");
        expected.push_back("after parse alarm");
      }
      expected.push_back("AI 77");
      if (c.b_mode == 1) expected.push_back("first:k second:123456789 name:n");
    }
    // Scheme 3 prints this with or without a signal map file, and here without any
    // thresholdSetting.
    if (c.b_mode == 3) expected.push_back("here 1");
    EXPECT_EQ(out.lines, expected);
    EXPECT_FALSE(out.threw);
    EXPECT_EQ(out.result, 0);
  }
}

// Read as signed 32-bit numbers these ids would be -2147483648 and -1. The check covers each place
// where the id appears: the first line, the file names, the AI line, the message about the absent
// member and the record header.
TEST_F(SettingsLoading, DataIdWithTheTopBitSetIsWrittenUnsigned) {
  for (const std::uint32_t id : {2147483648u, 4294967295u}) {
    const std::string text = std::to_string(id);
    SCOPED_TRACE(text);
    device.data_id_ = id;
    fs::remove_all("ini");
    // Just the larger id gets a file, so that one pass goes through the search without a hit and
    // the other finds candidate 5, the INI file named by data id in the scheme directory.
    if (id == 4294967295u) Put("ini/tarvik/" + text + ".ini", "[ALARM]\nx=1\n");
    const Outcome out =
        Init(Settings(3, ",\"thresholdSetting\":{\"A\":{\"ID\":1,\"SignalNumber\":2}}"));
    const int chosen = id == 4294967295u ? 5 : -1;
    Lines expected =
        Concat({"InitSetting " + text + " b_mode_:3"}, SearchLines(text, "tarvik", chosen));
    if (chosen >= 0) expected.push_back("AI " + text);
    expected = Concat(expected, {"here 1", "here 2", "here A", text + " NMAlarmID is missing",
                                 "tarvik:A:;1;2; level:0 value:0"});
    EXPECT_EQ(out.lines, expected);
    const std::uint32_t written = device.data_record_.data_id;  // packed: no reference to it
    EXPECT_EQ(written, id);
  }
}

// ---------------------------------------------------------------------------
// The scheme

struct SchemeCase {
  const char* settings;
  int b_mode;  ///< after the call; 9 is the scheme set before it
  bool line1;
};

// The value is first turned into text and then read as atoi does: " -12abc" gives -12, 3.9 gives
// 3, and true becomes a word, which gives 0. A null or absent b_mode, or an appSetting that is not
// an object, leaves the scheme alone.
TEST_F(SettingsLoading, SchemeIsTheAtoiOfBModeTextInsideAnObjectAppSetting) {
  const SchemeCase cases[] = {
      {R"({"appSetting":{"b_mode":3}})", 3, true},
      {R"({"appSetting":{"b_mode":"3"}})", 3, true},
      {R"({"appSetting":{"b_mode":"2"}})", 2, true},
      {R"({"appSetting":{"b_mode":" -12abc"}})", -12, true},
      {R"({"appSetting":{"b_mode":"abc"}})", 0, true},
      {R"({"appSetting":{"b_mode":3.9}})", 3, true},
      {R"({"appSetting":{"b_mode":true}})", 0, true},
      {R"({"appSetting":{"b_mode":null}})", 9, false},
      {R"({"appSetting":{}})", 9, false},
      {R"({"appSetting":"3"})", 9, false},
      {R"({"appSetting":[3]})", 9, false},
      {R"({"appSetting":null})", 9, false},
      {R"({})", 9, false},
      {R"(null)", 9, false},
  };
  for (const SchemeCase& c : cases) {
    SCOPED_TRACE(c.settings);
    // None of the settings yields 9, so finding it afterwards means that the scheme was not
    // touched.
    device.b_mode_ = 9;
    const Outcome out = Init(c.settings);
    EXPECT_EQ(device.b_mode_, c.b_mode);
    ASSERT_FALSE(out.lines.empty());
    // The first line is printed only when a scheme was read; without one the output begins with
    // the search.
    if (c.line1) {
      EXPECT_EQ(out.lines[0], "InitSetting 77 b_mode_:" + std::to_string(c.b_mode));
    } else {
      EXPECT_EQ(out.lines[0].rfind("test ini/yaml:", 0), 0u) << out.lines[0];
    }
    // Schemes other than 2 and 3 search in norval, including the odd values -12, 0 and 9.
    const char* dir = c.b_mode == 3 ? "tarvik" : c.b_mode == 2 ? "quessar" : "norval";
    // No file exists here, so nothing is loaded and the single line scheme 3 prints is all that
    // can follow the search.
    EXPECT_EQ(out.AfterSearch().size(), c.b_mode == 3 ? 1u : 0u);
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(),
                        "test ini/yaml:./ini/" + std::string(dir) + "/77.yaml"),
              out.lines.end());
  }
}

TEST_F(SettingsLoading, SettingsThatCannotBeReadFailAfterTheRecordHeader) {
  for (const char* settings : {R"([1])", R"("text")", R"({"appSetting":{"b_mode":[1]}})",
                               R"({"appSetting":{"b_mode":{"a":1}}})"}) {
    SCOPED_TRACE(settings);
    // Cleared so that the 77 below proves that this call wrote the header before it failed on the
    // settings. The failure comes before any output and before the scheme changes.
    device.data_record_.data_id = 0;
    device.b_mode_ = 9;
    const Outcome out = Init(settings);
    EXPECT_TRUE(out.threw);
    EXPECT_TRUE(out.lines.empty());
    const std::uint32_t written = device.data_record_.data_id;  // packed: no reference to it
    EXPECT_EQ(written, 77u);
    EXPECT_EQ(device.b_mode_, 9);
  }
}

TEST_F(SettingsLoading, ResultIsTheHostsForTheSameSettings) {
  EXPECT_EQ(Init("{}").result, 0);
  // The host refuses this link type: its result 1 is passed on and the reason goes to standard
  // error. SignalMapFormsAndTheirFailures uses the same refusal to tell whether the host was
  // reached.
  const Outcome refused = Init(R"({"link":{"type":"none"}})");
  EXPECT_EQ(refused.result, 1);
  EXPECT_NE(refused.err, "");
}

// ---------------------------------------------------------------------------
// The two forms of the signal map file

struct FileCase {
  const char* name;
  int b_mode;
  const char* file;  ///< path under the working directory
  const char* text;  ///< contents; null makes the path a directory
  bool throws;
  // The maps are compared after failures as well. Entries read before the error stay, and the
  // entry being read may remain with empty text, as b does in the cases with a nested value.
  AiMap ai;
  TextMap alarms;
  Lines after_search;  ///< lines after line 4
};

// Covers how values split: an AI value is cut at the comma into id and name, and without a comma
// the whole text serves as both, as for plain. A scheme 1 alarm keeps the part before its first
// comma, so "A1,extra,more" gives A1. An alarm without a value becomes "null", and of two equal
// keys the later one wins although both are listed.
const char kYamlScheme1[] = R"(# a comment line
AI:
  温度: "0170010011,环境 温度"
  plain: 123456789
  trailing: "123456789,"
ALARM:
  "V-BUS-1 1#电池-掉线故障": "A1,extra,more"
  V-BUS-1 1#电池-温度高故障: ",x"
  empty_value:
  dup: first
  dup: second
  hash#in: A5 # a trailing comment
)";

// The line before the first section is ignored, and blanks around keys and values are trimmed
// while the one inside "环境 温度" stays. An alarm without a value becomes an empty text here, where
// the YAML form gives "null".
const char kIniScheme1[] = R"(stray=before any section
[AI]
; a comment
# another comment
  温度  =  0170010011,环境 温度
trailing=123456789,
[ALARM]
V-BUS-1 1#电池-掉线故障 = A1,extra
empty=
comma=,x
)";

// The output up to the start of the alarm section. A failure while loading or in the AI section
// ends earlier in this list, a failure in the alarms ends after it.
const Lines kYamlLoad = {"before load", "after load", "before parse alarm"};

// In scheme 1 the AI section is read before ALARM, so a file with a broken or absent ALARM still
// leaves its AI entries behind. Scheme 3 needs ALARM but not AI and keeps whole values, "A9,upper"
// included. Schemes 2 and 5 accept an INI file without ALARM. Errors of the file itself, such as a
// duplicate INI key, fail regardless of the sections needed.
std::vector<FileCase> FileCases() {
  // A YAML file without the sections is no error: the load runs to its end and finds nothing to
  // list.
  const Lines yaml_empty = Concat(kYamlLoad, {"after parse alarm", "AI 77"});
  // clang-format off
  return {
      {"yaml, scheme 1", 1, "ini/77.yaml", kYamlScheme1, false,
       {{"温度", {"0170010011", "环境 温度"}}, {"plain", {"123456789", "123456789"}}, {"trailing", {"123456789", ""}}},
       {{"V-BUS-1 1#电池-掉线故障", "A1"}, {"V-BUS-1 1#电池-温度高故障", ""}, {"empty_value", "null"},
        {"dup", "second"}, {"hash#in", "A5"}},
       Concat(kYamlLoad, {"parse alarm:V-BUS-1 1#电池-掉线故障 >> A1", "parse alarm:V-BUS-1 1#电池-温度高故障 >> ",
                          "parse alarm:empty_value >> null", "parse alarm:dup >> first", "parse alarm:dup >> second",
                          "parse alarm:hash#in >> A5", "after parse alarm", "AI 77",
                          "first:plain second:123456789 name:123456789", "first:trailing second:123456789 name:",
                          "first:温度 second:0170010011 name:环境 温度"})},
      {"yaml without the sections", 1, "ini/77.yaml", "OTHER: {a: b}\n", false, {}, {}, yaml_empty},
      {"yaml, empty document", 1, "ini/77.yaml", "", false, {}, {}, yaml_empty},
      {"yaml, scheme 3: whole ALARM values, no AI", 3, "ini/77.yaml",
       "AI: {k: \"123456789,n\"}\nALARM: {环境温度_1: \"A9,upper\", b: }\n", false, {},
       {{"环境温度_1", "A9,upper"}, {"b", "null"}}, Concat(yaml_empty, {"here 1"})},
      {"yaml, scheme 2 reads no section", 2, "ini/77.yaml", "AI: [1]\nALARM: [1, 2]\n", false, {}, {}, yaml_empty},
      {"yaml that does not parse", 1, "ini/77.yaml", "AI: {a: b\n", true, {}, {}, {"before load"}},
      {"yaml scalar document, scheme 1", 1, "ini/77.yaml", "just text\n", true, {}, {}, {"before load", "after load"}},
      {"yaml scalar document, scheme 2", 2, "ini/77.yaml", "just text\n", true, {}, {}, kYamlLoad},
      {"yaml sequence AI", 1, "ini/77.yaml", "AI: [a, b]\nALARM: {k: v}\n", true, {}, {}, {"before load", "after load"}},
      {"yaml sequence ALARM", 1, "ini/77.yaml", "AI: {m: \"123456789,n\"}\nALARM: [a]\n", true,
       {{"m", {"123456789", "n"}}}, {}, kYamlLoad},
      {"yaml AI value that is a sequence", 1, "ini/77.yaml", "AI:\n  a: \"123456789,x\"\n  b: [1]\n  c: z\n", true,
       {{"a", {"123456789", "x"}}, {"b", {"", ""}}}, {}, {"before load", "after load"}},
      {"yaml ALARM value that is a map, scheme 1", 1, "ini/77.yaml", "ALARM:\n  a: A1\n  b: {x: y}\n  c: C1\n", true,
       {}, {{"a", "A1"}, {"b", ""}}, Concat(kYamlLoad, {"parse alarm:a >> A1"})},
      {"yaml ALARM value that is a map, scheme 3", 3, "ini/77.yaml", "ALARM:\n  a: A1\n  b: {x: y}\n  c: C1\n", true,
       {}, {{"a", "A1"}, {"b", ""}}, kYamlLoad},
      {"yaml ALARM key that is a sequence", 1, "ini/77.yaml", "ALARM:\n  a: A1\n  [k]: B1\n", true, {},
       {{"a", "A1"}}, Concat(kYamlLoad, {"parse alarm:a >> A1"})},
      {"ini, scheme 1", 1, "ini/77.ini", kIniScheme1, false,
       {{"温度", {"0170010011", "环境 温度"}}, {"trailing", {"123456789", ""}}},
       {{"V-BUS-1 1#电池-掉线故障", "A1"}, {"empty", ""}, {"comma", ""}},
       {"AI 77", "first:trailing second:123456789 name:", "first:温度 second:0170010011 name:环境 温度"}},
      {"ini, scheme 3: whole ALARM values, no AI needed", 3, "ini/77.ini", "[ALARM]\nk_1 = A9,upper\n", false, {},
       {{"k_1", "A9,upper"}}, {"AI 77", "here 1"}},
      {"ini without ALARM, scheme 1", 1, "ini/77.ini", "[AI]\nm=123456789,n\n", true, {{"m", {"123456789", "n"}}},
       {}, {}},
      {"ini without ALARM, scheme 2", 2, "ini/77.ini", "[AI]\nm=123456789,n\n", false, {}, {}, {"AI 77"}},
      {"ini without ALARM, scheme 5", 5, "ini/77.ini", "[AI]\nm=123456789,n\n", false, {}, {}, {"AI 77"}},
      {"ini without ALARM, scheme 3", 3, "ini/77.ini", "[AI]\nm=123456789,n\n", true, {}, {}, {}},
      {"ini without AI, scheme 1", 1, "ini/77.ini", "[ALARM]\na=A1\n", true, {}, {}, {}},
      {"ini duplicate key", 1, "ini/77.ini", "[AI]\n[ALARM]\na=1\na=2\n", true, {}, {}, {}},
      {"ini duplicate section, scheme 2", 2, "ini/77.ini", "[AI]\nk=1\n[ALARM]\na=1\n[AI]\nj=2\n", true, {}, {}, {}},
      // The INI reader drops a section without entries, so it counts as missing.
      {"ini with an empty ALARM section, scheme 1", 1, "ini/77.ini", "[AI]\nm=123456789,n\n[ALARM]\n; none yet\n",
       true, {{"m", {"123456789", "n"}}}, {}, {}},
      {"ini line without =, scheme 2", 2, "ini/77.ini", "[AI]\njunk\n", true, {}, {}, {}},
      {"directory named as yaml", 1, "ini/77.yaml", nullptr, true, {}, {}, {"before load"}},
      {"directory named as ini", 2, "ini/77.ini", nullptr, true, {}, {}, {}},
  };
  // clang-format on
}

TEST_F(SettingsLoading, SignalMapFormsAndTheirFailures) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    // Loading adds to these maps, so entries of the previous case would otherwise count as results
    // of this one.
    device.ai_map_.clear();
    device.alarm_id_map_.clear();
    fs::remove_all("ini");
    Put(c.file, c.text);
    // The link member makes the host refuse: it shows whether the host was reached.
    const Outcome out = Init(Settings(c.b_mode, ",\"link\":true"));
    EXPECT_EQ(out.threw, c.throws);
    if (c.throws) {
      // The refusal text would be here if the host had been called, so an empty text shows that
      // the error ended the call before it.
      EXPECT_EQ(out.err, "") << "the host's InitSetting ran after the error";
    } else {
      EXPECT_EQ(out.result, 1);
    }
    EXPECT_EQ(device.ai_map_, c.ai);
    EXPECT_EQ(device.alarm_id_map_, c.alarms);
    // The AI listing follows the byte order of the map's keys, which puts 温度 after the Latin
    // names, while YAML alarms are listed in file order, with duplicates.
    EXPECT_EQ(out.AfterSearch(), c.after_search);
  }
}

// ---------------------------------------------------------------------------
// Scheme 3 items

TEST_F(SettingsLoading, Scheme3ItemsFillSignalNamesAndAlarmTexts) {
  // Values for three of the items are set beforehand to show that the lookup finds them by item
  // name. The others print 0.
  device.threshold_level_map_["A2"] = 2;
  device.threshold_value_map_["A2"] = 1.5f;
  device.threshold_level_map_["A5"] = -3;
  // The output has six significant digits, so this prints as 123457 while the map keeps the full
  // float; 1e-7f prints as 1e-07.
  device.threshold_value_map_["A5"] = 123456.789f;
  device.threshold_value_map_["A6"] = 1e-7f;
  // The items differ in what they leave out. A null member counts as missing and is reported, an
  // empty one is accepted without a message, and A3 is not an object, so it prints its name and
  // leaves no trace in the maps.
  const Outcome out = Init(Settings(3, R"(,"thresholdSetting":{
      "A1": {},
      "A2": {"SignalName": "环境温度", "NMAlarmID": "n2", "ID": 7, "SignalNumber": "s2"},
      "A3": 5,
      "A4": {"SignalName": null, "NMAlarmID": "n4", "ID": null},
      "A5": {"SignalName": "x", "NMAlarmID": "n5", "ID": "i5", "SignalNumber": "s5"},
      "A6": {"SignalName": "", "NMAlarmID": "", "ID": "", "SignalNumber": true}})"));
  const Lines expected = {"here 1",
                          "here 2",
                          "here A1",
                          "77 NMAlarmID is missing",
                          "77 ID is missing",
                          "77 SignalNumber is missing",
                          "tarvik:A1:;;; level:0 value:0",
                          "here A2",
                          "tarvik:A2:n2;7;s2; level:2 value:1.5",
                          "here A3",
                          "here A4",
                          "77 ID is missing",
                          "77 SignalNumber is missing",
                          "tarvik:A4:n4;;; level:0 value:0",
                          "here A5",
                          "tarvik:A5:n5;i5;s5; level:-3 value:123457",
                          "here A6",
                          "tarvik:A6:;;true; level:0 value:1e-07"};
  EXPECT_EQ(out.AfterSearch(), expected);
  // An entry needs a SignalName that is present and not null: A1 has none and A4 has null. The
  // empty name of A6 is stored.
  EXPECT_EQ(device.signal_name_map_, (TextMap{{"A2", "环境温度"}, {"A5", "x"}, {"A6", ""}}));
  // The text is NMAlarmID, ID and SignalNumber, each followed by a semicolon. Missing parts stay
  // empty, so A1 still gets ";;;", and a number or a true is written as text.
  EXPECT_EQ(device.alarm_text_map_, (TextMap{{"A1", ";;;"},
                                             {"A2", "n2;7;s2;"},
                                             {"A4", "n4;;;"},
                                             {"A5", "n5;i5;s5;"},
                                             {"A6", ";;true;"}}));
  // The inserting lookups leave every object item's name in the host's maps.
  EXPECT_EQ(device.threshold_level_map_,
            (std::map<std::string, int>{{"A1", 0}, {"A2", 2}, {"A4", 0}, {"A5", -3}, {"A6", 0}}));
  // A1 and A4 were not set above; their zeros come from the lookup. A3 is absent because it is
  // passed over before that.
  EXPECT_EQ(device.threshold_value_map_,
            (std::map<std::string, float>{
                {"A1", 0.0f}, {"A2", 1.5f}, {"A4", 0.0f}, {"A5", 123456.789f}, {"A6", 1e-7f}}));
}

struct Scheme3Case {
  const char* threshold_setting;  ///< the member's JSON, or "" for none
  bool throws;
  Lines after_search;
  TextMap signal_names, alarm_texts;
};

// A null or absent thresholdSetting stops after the first line, and a number, a text or an empty
// array passes with no items. A failing item leaves what was stored before the failure: B1 keeps
// its signal name when NMAlarmID is an array, but gets no alarm text.
TEST_F(SettingsLoading, Scheme3ThresholdSettingShapes) {
  // clang-format off
  const Scheme3Case cases[] = {
      {"", false, {"here 1"}, {}, {}},
      {"null", false, {"here 1"}, {}, {}},
      {"5", false, {"here 1", "here 2"}, {}, {}},
      {"\"text\"", false, {"here 1", "here 2"}, {}, {}},
      {"[]", false, {"here 1", "here 2"}, {}, {}},
      {"[{}]", true, {"here 1", "here 2", "here 0"}, {}, {}},
      {R"({"B1":{"SignalName":"s","NMAlarmID":[1]}})", true, {"here 1", "here 2", "here B1"}, {{"B1", "s"}}, {}},
      {R"({"B1":{"SignalName":{}}})", true, {"here 1", "here 2", "here B1"}, {}, {}},
  };
  // clang-format on
  for (const Scheme3Case& c : cases) {
    SCOPED_TRACE(c.threshold_setting);
    device.signal_name_map_.clear();
    device.alarm_text_map_.clear();
    // An empty case text leaves the member out altogether, which is not the same input as the JSON
    // null of the next case.
    const std::string member =
        *c.threshold_setting ? std::string(",\"thresholdSetting\":") + c.threshold_setting : "";
    const Outcome out = Init(Settings(3, member));
    EXPECT_EQ(out.threw, c.throws);
    EXPECT_EQ(out.AfterSearch(), c.after_search);
    EXPECT_EQ(device.signal_name_map_, c.signal_names);
    EXPECT_EQ(device.alarm_text_map_, c.alarm_texts);
  }
}

// ---------------------------------------------------------------------------
// Scheme 5 items

struct Scheme5Case {
  const char* name;
  const char* threshold_setting;
  // Listed in the order of the id suffixes: Up gives 001, Up2 002, Low 003 and Low2 004.
  ThresholdMap up, up2, low, low2;
};

// The active flag is false because a load creates its entries inactive; the id is the full one,
// with the level's suffix, such as "S1001" for item ID "S1".
SignalThreshold T(const char* id, float value, float recover, int level) {
  return SignalThreshold(id, value, recover, false, level);
}

// A level is stored when its value, recover value and alarm level are all present and not empty.
// Texts convert by their leading number: "1.5e1x" gives 15, "2x" gives 2, and "abc" or true gives
// 0 without dropping the level. Two items with one signal name replace each other level by level,
// so s takes Up from B but keeps Low from A.
TEST_F(SettingsLoading, Scheme5ItemsFillTheFourThresholdMaps) {
  // clang-format off
  const Scheme5Case cases[] = {
      {"every level",
       R"({"t":{"ID":"S1","SignalName":"环境温度",
          "UpValue":"40.5","UpReconverValue":38,"UpAlarmLevel":"2",
          "Up2Value":"50","Up2ReconverValue":"48","Up2AlarmLevel":3,
          "LowValue":"5","LowReconverValue":"7","LowAlarmLevel":"1",
          "Low2Value":"-5","Low2ReconverValue":"-3","Low2AlarmLevel":"4"}})",
       {{"环境温度", T("S1001", 40.5f, 38.0f, 2)}},
       {{"环境温度", T("S1002", 50.0f, 48.0f, 3)}},
       {{"环境温度", T("S1003", 5.0f, 7.0f, 1)}},
       {{"环境温度", T("S1004", -5.0f, -3.0f, 4)}}},
      {"a level needs all three members",
       R"({"t":{"ID":"S","SignalName":"v","UpValue":"1","UpReconverValue":"0.5","UpAlarmLevel":"1",
          "Low2Value":"1","Low2ReconverValue":"2"}})",
       {{"v", T("S001", 1.0f, 0.5f, 1)}}, {}, {}, {}},
      {"texts convert as atof and atoi",
       R"({"t":{"ID":12,"SignalName":"v","UpValue":"abc","UpReconverValue":"1.5e1x","UpAlarmLevel":"2x",
          "LowValue":true,"LowReconverValue":" 0.1","LowAlarmLevel":-7}})",
       {{"v", T("12001", 0.0f, 15.0f, 2)}}, {}, {{"v", T("12003", 0.0f, 0.1f, -7)}}, {}},
      // Each item fails one of ReadThresholdLevel's tests at level Up; the
      // later tests are not reached, so their members are not read as text.
      {"a level failing a test is left out",
       R"({"n1":{"ID":"I","SignalName":"n1","UpReconverValue":"1","UpAlarmLevel":"1"},
          "n2":{"ID":"I","SignalName":"n2","UpValue":"1","UpReconverValue":null,"UpAlarmLevel":"1"},
          "n3":{"ID":"I","SignalName":"n3","UpValue":"1","UpReconverValue":"1"},
          "n4":{"ID":"I","SignalName":"n4","UpValue":"","UpReconverValue":[1],"UpAlarmLevel":"1"},
          "n5":{"ID":"I","SignalName":"n5","UpValue":"1","UpReconverValue":"","UpAlarmLevel":[1]},
          "n6":{"ID":"I","SignalName":"n6","UpValue":"1","UpReconverValue":"1","UpAlarmLevel":""},
          "n7":{"ID":"I","SignalName":"n7","UpValue":null,"UpReconverValue":[1],"UpAlarmLevel":{}}})",
       {}, {}, {}, {}},
      {"an item failing its tests is skipped",
       R"({"a":5,
          "b":{"SignalName":"b","UpValue":"1","UpReconverValue":"1","UpAlarmLevel":"1"},
          "c":{"ID":"","SignalName":"c","UpValue":"1","UpReconverValue":"1","UpAlarmLevel":"1"},
          "d":{"ID":"I","UpValue":"1","UpReconverValue":"1","UpAlarmLevel":"1"},
          "e":{"ID":"I","SignalName":"","UpValue":"1","UpReconverValue":"1","UpAlarmLevel":"1"}})",
       {}, {}, {}, {}},
      {"a later item with the same name replaces per level",
       R"({"a":{"ID":"A","SignalName":"s","UpValue":"1","UpReconverValue":"1","UpAlarmLevel":"1",
                "LowValue":"2","LowReconverValue":"3","LowAlarmLevel":"2"},
          "b":{"ID":"B","SignalName":"s","UpValue":"9","UpReconverValue":"8","UpAlarmLevel":"3"}})",
       {{"s", T("B001", 9.0f, 8.0f, 3)}}, {}, {{"s", T("A003", 2.0f, 3.0f, 2)}}, {}},
      {"thresholdSetting not an object",
       R"([{"ID":"S","SignalName":"v","UpValue":"1","UpReconverValue":"1","UpAlarmLevel":"1"}])", {}, {}, {}, {}},
      {"thresholdSetting null", "null", {}, {}, {}, {}},
  };
  // clang-format on
  for (const Scheme5Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries of an earlier load, one of them active: a reload drops them.
    for (ThresholdMap* map : {&device.up_threshold_map_, &device.up2_threshold_map_,
                              &device.low_threshold_map_, &device.low2_threshold_map_}) {
      (*map)["stale"] = SignalThreshold("X", 1.0f, 1.0f, true, 1);
    }
    // Passes the shape as it stands. An array or a null still empties the maps of their stale
    // entries but adds none, and neither of them is an error.
    const Outcome out =
        Init(Settings(5, std::string(",\"thresholdSetting\":") + c.threshold_setting));
    EXPECT_FALSE(out.threw);
    EXPECT_EQ(out.AfterSearch(), Lines{});  // scheme 5 prints nothing of its own
    // Whole maps are compared, so a stale entry or a level that should have been left out fails
    // the case.
    EXPECT_EQ(device.up_threshold_map_, c.up);
    EXPECT_EQ(device.up2_threshold_map_, c.up2);
    EXPECT_EQ(device.low_threshold_map_, c.low);
    EXPECT_EQ(device.low2_threshold_map_, c.low2);
  }
}

TEST_F(SettingsLoading, OnlyAScheme5LoadResetsTheActiveFlags) {
  const std::string items = R"(,"thresholdSetting":{"t":{"ID":"S","SignalName":"v",
      "UpValue":"1","UpReconverValue":"1","UpAlarmLevel":"1"}})";
  // Loads once in scheme 5, so that there is an entry whose flag can be set.
  Init(Settings(5, items));
  ASSERT_EQ(device.up_threshold_map_.count("v"), 1u);
  // Marks the threshold as active by hand, as if its limit had been passed.
  std::get<kThresholdActive>(device.up_threshold_map_["v"]) = true;
  // The same thresholdSetting goes in under other schemes. They must not rebuild the maps, or an
  // active alarm would lose its state.
  for (int other : {1, 2, 3}) {
    Init(Settings(other, items));
    EXPECT_TRUE(std::get<kThresholdActive>(device.up_threshold_map_["v"])) << "scheme " << other;
  }
  Init(Settings(5, items));
  // The entry is built anew from the settings, so its flag is false again while its values are as
  // before.
  EXPECT_EQ(device.up_threshold_map_, (ThresholdMap{{"v", T("S001", 1.0f, 1.0f, 1)}}));
}

// ---------------------------------------------------------------------------
// Later calls

TEST_F(SettingsLoading, LaterCallsAddToTheMapsAndKeepTheScheme) {
  Put("ini/77.yaml", "AI: {a: \"111111111,A\"}\nALARM: {x: X1}\n");
  Init(Settings(1));

  // The YAML file comes before the INI file of the same name and would be loaded again if it
  // stayed.
  fs::remove("ini/77.yaml");
  Put("ini/77.ini", "[AI]\nb=222222222,B\na=333333333,A2\n[ALARM]\ny=Y1\n");
  Outcome out = Init("{}");  // no scheme given: scheme 1 stays
  EXPECT_EQ(device.b_mode_, 1);
  // The map now holds both loads: a was replaced by the later file, and b was added. Alarm x below
  // survives although the new file does not mention it.
  EXPECT_EQ(out.AfterSearch(), (Lines{"AI 77", "first:a second:333333333 name:A2",
                                      "first:b second:222222222 name:B"}));
  EXPECT_EQ(device.alarm_id_map_, (TextMap{{"x", "X1"}, {"y", "Y1"}}));

  // This file has no AI section, which scheme 3 allows. The switch also changes how alarms are
  // read: x now takes its whole value, comma included.
  Put("ini/77.ini", "[ALARM]\nx=X3,upper\n");
  out = Init(Settings(
      3,
      R"(,"thresholdSetting":{"T1":{"SignalName":"s1","NMAlarmID":"n","ID":"i","SignalNumber":"1"}})"));
  EXPECT_EQ(device.alarm_id_map_, (TextMap{{"x", "X3,upper"}, {"y", "Y1"}}));
  EXPECT_EQ(device.ai_map_, (AiMap{{"a", {"333333333", "A2"}}, {"b", {"222222222", "B"}}}));
  // The AI entries are still listed under scheme 3, because the listing shows what the map holds
  // and not what this file brought.
  EXPECT_EQ(out.AfterSearch(),
            (Lines{"AI 77", "first:a second:333333333 name:A2", "first:b second:222222222 name:B",
                   "here 1", "here 2", "here T1", "tarvik:T1:n;i;1; level:0 value:0"}));

  // No scheme is given, so scheme 3 stays in force and the items are read again. T2 joins T1 in
  // both maps instead of replacing it.
  Init(
      R"({"thresholdSetting":{"T2":{"SignalName":"s2","NMAlarmID":"m","ID":"j","SignalNumber":"2"}}})");
  EXPECT_EQ(device.signal_name_map_, (TextMap{{"T1", "s1"}, {"T2", "s2"}}));
  EXPECT_EQ(device.alarm_text_map_, (TextMap{{"T1", "n;i;1;"}, {"T2", "m;j;2;"}}));
}

// ---------------------------------------------------------------------------
// The shipped signal map

TEST_F(SettingsLoading, ShippedSignalMapConfiguresGroupValuesAndEveryCellAlarm) {
  fs::create_directories("ini");
  // Copied into the temporary directory because the search looks below the working directory; the
  // source tree is read but not changed.
  fs::copy_file(fs::path(ZARVOX_SOURCE_DIR) / "ini" / "zarvox.yaml", "ini/zarvox.yaml",
                fs::copy_options::overwrite_existing);
  // Replaces the 77 of the fixture. The file is found by its model name, after the two names with
  // the data id have been tried.
  device.data_id_ = kZarvoxDataId;
  // Names no scheme, so the one the device starts with applies; the checks below need it to read
  // both sections.
  const Outcome out = Init("{}");
  ASSERT_FALSE(out.threw);
  EXPECT_NE(
      std::find(out.lines.begin(), out.lines.end(), "parse ini/yaml filename:./ini/zarvox.yaml"),
      out.lines.end());

  const std::set<std::string> group = {
      "环境温度",           "1组设备-母线电压",     "1组设备-母线电流",    "1组设备-SOC",
      "1组设备-剩余时间",   "1组设备-故障数",       "1组设备-告警数",      "1组设备-标称容量",
      "1组设备-核容容量",   "1组设备-剩余容量",     "1组设备-霍尔传感器",  "1组设备-电流模式",
      "1组设备-总电池节数", "1组设备-在线电池节数", "1组设备-离线电池节数"};
  // The size together with the membership test in the loop makes the two sets equal: 15 distinct
  // keys that all belong to the 15 names leave no room for a missing one.
  ASSERT_EQ(device.ai_map_.size(), 15u);
  std::set<std::string> signal_ids;
  for (const auto& entry : device.ai_map_) {
    EXPECT_EQ(group.count(entry.first), 1u) << entry.first;
    EXPECT_GE(entry.second.first.size(), 9u)
        << entry.first;  // the analog rule rewrites indexes 3 and 8
    EXPECT_FALSE(entry.second.second.empty()) << entry.first;
    signal_ids.insert(entry.second.first);
  }
  // Signal ids have to be distinct; two signals with one id would make this set smaller than the
  // map.
  EXPECT_EQ(signal_ids.size(), 15u);

  ASSERT_EQ(device.alarm_id_map_.size(), static_cast<std::size_t>(kCellAlarmSignalCount));
  std::set<std::string> alarm_ids;
  for (int i = 0; i < kCellAlarmSignalCount; ++i) {
    const auto found = device.alarm_id_map_.find(CellAlarmNames::Get().name(i));
    // Fatal, because found is dereferenced below. With the size checked above, finding every name
    // also shows that the file has no alarm entry the device does not know.
    ASSERT_NE(found, device.alarm_id_map_.end()) << CellAlarmNames::Get().name(i);
    EXPECT_FALSE(found->second.empty());
    alarm_ids.insert(found->second);
  }
  // Two cell alarms with the same id could not be told apart in their reports, so the ids must be
  // as many as the names.
  EXPECT_EQ(alarm_ids.size(), static_cast<std::size_t>(kCellAlarmSignalCount));
}

}  // namespace
