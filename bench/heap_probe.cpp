// Heap held by one device: every allocation of the process goes through
// the counting functions below (C and C++ alike, since operator new and the
// libraries' own strings end in malloc), which keep the bytes in use, as
// malloc_usable_size gives them, and the number of calls.
//
//   heap_probe [ROUNDS]
//
// prints the heap of one device after its settings and first round (the
// device object itself included; the host's register bank excluded), what
// all devices of the process share, and the allocations of a steady round.

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rig.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

struct Counts {
  long long in_use = 0;  // usable bytes of live blocks
  long long peak = 0;    // highest in_use so far
  long long calls = 0;   // allocating calls (malloc, calloc, realloc, memalign)
  long long blocks = 0;  // live blocks
};
Counts counts;  // the probe is single-threaded

void* Took(void* p) {
  if (p != nullptr) {
    counts.in_use += static_cast<long long>(malloc_usable_size(p));
    ++counts.blocks;
    if (counts.in_use > counts.peak) counts.peak = counts.in_use;
  }
  ++counts.calls;
  return p;
}

void Gave(void* p) {
  if (p == nullptr) return;
  counts.in_use -= static_cast<long long>(malloc_usable_size(p));
  --counts.blocks;
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) { return Took(__libc_malloc(n)); }
void* calloc(std::size_t n, std::size_t size) { return Took(__libc_calloc(n, size)); }
void free(void* p) {
  Gave(p);
  __libc_free(p);
}
void* realloc(void* p, std::size_t n) {
  const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, n);
  if (q == nullptr && n != 0) return nullptr;  // the old block stays
  counts.in_use -= before;
  if (p) --counts.blocks;
  if (q == nullptr) return nullptr;  // realloc(p, 0) freed it
  return Took(q);
}
void* memalign(std::size_t alignment, std::size_t n) { return Took(__libc_memalign(alignment, n)); }
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  void* p = memalign(alignment, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

double KiB(long long bytes) { return static_cast<double>(bytes) / 1024.0; }

// A device as the host would hold it: created, configured from the default
// signal map file and through its first round, with the register bank made
// beforehand so that it does not count.
struct Device {
  Device() : link(std::make_unique<MemoryBankLink>()) {
    bank = link.get();
    bench::FillRegisters(bank->registers, 0);
    bench::FillRegisters(other, 1);
  }
  void Create() {
    device = std::make_unique<bench::BenchDevice>();
    device->SetLink(std::move(link));
    device->SetHostObserver(&host);
  }
  void Configure(const std::string& root = bench::YamlRoot()) {
    bench::Configure(*device, B_MODE_NORVAL, root);
  }
  void Round() {
    device->RefreshStatus();
    device->ExecutePendingRequests();
    bank->executed.clear();
    bank->registers.swap(other);
  }
  // The bank's log of requests belongs to the test host, not the device.
  void DropBankLog() { std::vector<ModbusRequest>().swap(bank->executed); }

  bench::CountingHost host;
  std::unique_ptr<MemoryBankLink> link;
  MemoryBankLink* bank;
  std::vector<std::uint16_t> other;
  std::unique_ptr<bench::BenchDevice> device;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  bench::QuietStdout quiet;

  // What every device of the process shares, made by the first one: the
  // table of cell alarm names and the libraries' own statics.
  const long long start = counts.in_use;
  {
    Device first;
    first.Create();
    first.Configure();
    first.Round();
  }
  const long long shared = counts.in_use - start;

  Device one;
  const long long base = counts.in_use;
  one.Create();
  const long long created = counts.in_use - base;
  counts.peak = counts.in_use;
  one.Configure();
  const long long configured = counts.in_use - base;
  const long long configure_peak = counts.peak - base;
  one.Round();
  one.DropBankLog();
  const long long first_round = counts.in_use - base;
  const long long blocks_after_first = counts.blocks;

  const long long calls_before = counts.calls;
  const long long before_rounds = counts.in_use;
  for (int i = 0; i < rounds; ++i) one.Round();
  one.DropBankLog();
  const double calls_per_round = static_cast<double>(counts.calls - calls_before) / rounds;
  const long long growth = counts.in_use - before_rounds;

  // The same settings from the INI form of the file, for its peak.
  bench::IniRoot();  // written before the count starts
  long long ini_peak = 0;
  {
    Device other;
    const long long other_base = counts.in_use;
    other.Create();
    counts.peak = counts.in_use;
    other.Configure(bench::IniRoot());
    ini_peak = counts.peak - other_base;
  }

  std::fprintf(stderr, "sizeof(zarvox): %zu bytes\n", sizeof(zarvox));
  std::fprintf(stderr, "heap of one device after construction: %lld bytes (%.1f KiB)\n", created,
               KiB(created));
  std::fprintf(stderr,
               "heap of one device after InitSetting: %lld bytes (%.1f KiB), at its peak during it "
               "%lld bytes (%.1f KiB)\n",
               configured, KiB(configured), configure_peak, KiB(configure_peak));
  std::fprintf(
      stderr,
      "heap of a device at its peak during InitSetting from the INI form: %lld bytes (%.1f KiB)\n",
      ini_peak, KiB(ini_peak));
  std::fprintf(stderr,
               "heap of one device after its first round: %lld bytes (%.1f KiB, %.2f MiB)\n",
               first_round, KiB(first_round), KiB(first_round) / 1024.0);
  std::fprintf(stderr, "live blocks of the process after the first round: %lld\n",
               blocks_after_first);
  std::fprintf(stderr, "shared by all devices of the process: %lld bytes (%.1f KiB)\n", shared,
               KiB(shared));
  std::fprintf(
      stderr,
      "steady round: %.1f allocating calls per round, heap change over %d rounds: %lld bytes\n",
      calls_per_round, rounds, growth);
  return 0;
}
