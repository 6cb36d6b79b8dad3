// InitSetting with arbitrary device settings and arbitrary signal map files
// in YAML and INI form, found under ./ini/ of a scratch directory. When the
// settings load, a round completes on them and the document is fetched, so
// whatever the files and settings configured is also evaluated.
//
// Input: a byte choosing which of the eight candidate paths exist (bit i
// for candidate i + 1: ./ini/<id>.yaml, ./ini/<id>.ini, ./ini/zarvox.yaml,
// ./ini/zarvox.ini, then the same in the scheme directories), a flags byte
// (bits 0-2 the data id, bit 3 makes the first chosen path a directory,
// bit 4 calls InitSetting twice), then the settings JSON text, a NUL, the
// YAML text, a NUL, the INI text. ".yaml" candidates get the YAML text,
// ".ini" candidates the INI text.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <json/reader.h>

#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_input.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAnswerSize = 1 << 20;

/// A private working directory for the process, removed at exit; the
/// device looks for its files relative to the working directory.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "zarvox-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(home_ >= 0);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    close(home_);
  }

  const fs::path& path() const { return path_; }
  void Enter() const { FUZZ_CHECK(chdir(path_.c_str()) == 0); }
  void Leave() const { FUZZ_CHECK(fchdir(home_) == 0); }

 private:
  fs::path path_;
  int home_;
};

ScratchDirectory& Scratch() {
  static ScratchDirectory scratch;
  return scratch;
}

/// The eight places the device searches, in its order.
std::vector<fs::path> Candidates(const fs::path& ini, unsigned long data_id, const char* dir) {
  const std::string id = std::to_string(data_id);
  return {ini / (id + ".yaml"),      ini / (id + ".ini"),        ini / "zarvox.yaml",
          ini / "zarvox.ini",        ini / dir / (id + ".yaml"), ini / dir / (id + ".ini"),
          ini / dir / "zarvox.yaml", ini / dir / "zarvox.ini"};
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  FUZZ_CHECK(out.good());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint32_t kDataIds[] = {5156, 0, 7, 2147483648u, 4294967295u, 42, 5156, 1};
  FuzzInput input(data, size);
  const std::uint8_t present = input.Byte();
  const std::uint8_t flags = input.Byte();
  const std::string settings_text = input.TextUntilNul();
  const std::string yaml_text = input.TextUntilNul();
  const std::string ini_text = input.TextUntilNul();

  Json::Value settings;
  Json::Reader reader;
  if (!reader.parse(settings_text, settings, false)) settings = Json::Value();
  // The port's link is the host's to set up, never something a fuzz input
  // opens.
  if (settings.isObject()) settings.removeMember("link");

  const ScratchDirectory& scratch = Scratch();
  const fs::path ini = scratch.path() / "ini";
  fs::remove_all(ini);
  for (const char* dir : {"norval", "quessar", "tarvik"}) fs::create_directories(ini / dir);

  FuzzRig rig(0);  // no maps filled in advance
  rig.device.b_mode_ = B_MODE_NORVAL;
  rig.device.data_id_ = kDataIds[flags & 7];
  // Files for every scheme directory, so whichever scheme the settings pick
  // finds them.
  bool first = true;
  for (const char* dir : {"norval", "quessar", "tarvik"}) {
    const auto candidates = Candidates(ini, rig.device.data_id_, dir);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (!(present & (1u << i)) || fs::exists(candidates[i])) continue;
      if (first && (flags & 8)) {
        fs::create_directory(candidates[i]);
      } else {
        WriteFile(candidates[i], candidates[i].extension() == ".yaml" ? yaml_text : ini_text);
      }
      first = false;
    }
  }

  scratch.Enter();
  bool loaded = true;
  for (int call = 0; call < (flags & 16 ? 2 : 1) && loaded; ++call) {
    loaded = AllowingLibraryErrors([&] { rig.device.InitSetting(settings); });
  }
  scratch.Leave();
  FUZZ_CHECK(rig.device.data_record_.data_id == rig.device.data_id_);
  if (!loaded) return 0;

  const auto record = PatternRecord(flags);
  if (!AllowingLibraryErrors(
          [&] { rig.device.LoadFromCache(record.data(), static_cast<int>(record.size())); })) {
    return 0;
  }
  int result = 0;
  int out_len = 0;
  std::vector<std::uint8_t> answer;
  AllowingLibraryErrors(
      [&] { rig.Control(CTRL_GET_JSON_TEXT, {}, kAnswerSize, result, out_len, answer); });
  return 0;
}
