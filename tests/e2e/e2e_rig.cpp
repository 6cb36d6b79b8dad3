/*
 * Runs the simulator and the runner as child processes in one temporary directory and hands back
 * what the runner wrote. The constructor sets up the directory; StartSim launches the simulator
 * and turns the line it prints into the link settings. The RunRunner variants differ in settings
 * and arguments and meet in Execute, which writes settings.json, waits for the runner and reads
 * its output files. StartSim has to succeed before RunRunner or RunRunnerPlain, since both take
 * their settings from link.
 */
#include "tests/e2e/e2e_rig.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "tests/support/temp_dir.h"

const char* TransportName(Transport t) { return t == Transport::kPty ? "pty" : "tcp"; }

E2eRig::E2eRig() {
  dir = MakeTempDir("zarvox-e2e");
  std::filesystem::create_directories(dir + "/ini");
  std::filesystem::copy_file(ZARVOX_SOURCE_DIR "/ini/zarvox.yaml", dir + "/ini/zarvox.yaml");
}

E2eRig::~E2eRig() {
  // The simulator has its working directory and its error file in dir, so it is stopped before the
  // directory is removed.
  sim.Stop();
  // With an error code, remove_all reports a failed removal there instead of throwing, which in a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

bool E2eRig::StartSim(Transport transport, const std::vector<std::string>& args, int timeout_ms) {
  std::vector<std::string> argv = {ZARVOX_SIM_PATH, "--max-seconds", "60"};
  if (transport == Transport::kPty) {
    argv.push_back("--pty");
  } else {
    argv.insert(argv.end(), {"--tcp", "0"});
  }
  argv.insert(argv.end(), args.begin(), args.end());
  if (!sim.Start(argv, dir, "", Path("sim.err"))) return false;
  std::string where;
  // Waiting for the line also makes sure the simulator has got as far as announcing its address
  // before a runner tries to reach it. On failure link keeps its former value.
  if (!sim.ReadLine(where, 5000)) return false;
  link = Json::Value(Json::objectValue);
  link["timeout_ms"] = timeout_ms;
  if (transport == Transport::kPty) {
    link["type"] = "rtu";
    // The device path is what follows the first space; a line without a space is taken whole,
    // because npos + 1 wraps to 0.
    link["device"] = where.substr(where.find(' ') + 1);
    link["baud"] = 9600;
    link["parity"] = "N";
    link["data_bits"] = 8;
    link["stop_bits"] = 1;
    link["slave"] = 1;
  } else {
    link["type"] = "tcp";
    link["host"] = "127.0.0.1";
    // The simulator was given port 0, so the real one is read from behind the last colon: a line
    // ending in ":40123" gives 40123.
    link["port"] = std::stoi(where.substr(where.rfind(':') + 1));
    link["unit"] = 1;
  }
  return true;
}

std::string E2eRig::LinkSettings() const {
  Json::Value settings(Json::objectValue);
  settings["link"] = link;
  settings["appSetting"]["b_mode"] = "1";
  return Json::writeString(Json::StreamWriterBuilder(), settings);
}

E2eRig::Run E2eRig::RunRunner(const std::vector<std::string>& args, int timeout_ms) {
  return RunRunnerWith(LinkSettings(), args, timeout_ms);
}

E2eRig::Run E2eRig::RunRunnerWith(const std::string& settings_text,
                                  const std::vector<std::string>& args, int timeout_ms) {
  std::vector<std::string> argv = {"--log", "log.txt", "--diagnostics", "diagnostics.txt"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Execute(settings_text, argv, timeout_ms);
}

E2eRig::Run E2eRig::RunRunnerPlain(const std::vector<std::string>& args, int timeout_ms) {
  return Execute(LinkSettings(), args, timeout_ms);
}

E2eRig::Run E2eRig::Execute(const std::string& settings_text, const std::vector<std::string>& args,
                            int timeout_ms) {
  // The temporary stream is closed at the end of this statement, so the settings are on file
  // before the runner starts.
  std::ofstream(Path("settings.json")) << settings_text;
  std::vector<std::string> argv = {ZARVOX_RUNNER_PATH, "--plugin", ZARVOX_PLUGIN_PATH, "--settings",
                                   "settings.json"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess runner;
  Run run;
  // If the runner cannot be started, status keeps its initial -1.
  if (runner.Start(argv, dir, Path("runner.out"), Path("runner.err"))) {
    run.status = runner.Wait(timeout_ms);
  }
  run.err = ReadFileText(Path("runner.err"));
  run.log = ReadFileText(Path("log.txt"));
  run.out = ReadFileText(Path("runner.out"));
  return run;
}

std::vector<std::string> E2eRig::Files() const {
  std::vector<std::string> names;
  // The listing is not recursive and comes in no fixed order; the ini directory is among the
  // names.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

Json::Value ParseDocument(const std::string& text) {
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::string why;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // EXPECT does not stop the test, so the caller still gets doc back after a failed parse.
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &doc, &why)) << why;
  return doc;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}
