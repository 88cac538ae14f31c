// The CIF dump of the 20 MB mmCIF of the read benchmark (bench/CifBenchFiles.h)
// with the shipped dictionaries' caches warm: it reads both dictionaries,
// reads the file against them and writes the listing of its 235 000 rows of
// 21 items to the log, which here only counts the bytes. It may take at most
// three times the library's own read of the file without a dictionary, in
// the same run (the best of three of each; both start without a cache of the
// file).

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/CifDump.h"
#include "bench/CifBenchFiles.h"
#include "core/numeric/Messages.h"
#include "crystal/cif/CifFile.h"

namespace {

constexpr double kAllowedRatio = 3.0;

// The log of the run: bytes reported, messages counted.
class CountingSink final : public MessageSink {
public:
  CountingSink() : mPrevious(SetMessageSink(this)) {}
  ~CountingSink() override { SetMessageSink(mPrevious); }
  void putMessage(const QString&) override { ++messages; }
  void report(const QString& text) override { bytes += text.size(); }
  std::atomic<int64_t> bytes{0};
  std::atomic<int> messages{0};

private:
  MessageSink* mPrevious;
};

template <class Start>
double SecondsSince(Start start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The library's own read, without a dictionary and without a cache.
double ReadSeconds(const std::string& path, bool* ok) {
  auto cif = std::make_unique<CifFile>();
  ForgetCifCaches();
  const auto start = std::chrono::steady_clock::now();
  *ok = cif->ReadFile(path.c_str(), nullptr, 0) == 1 && cif->_datablocks.Count() == 1;
  return SecondsSince(start);
}

// The dump with the dictionaries' caches kept and the file's removed.
double DumpSeconds(const std::string& path, CountingSink* sink, bool* ok) {
  for (const QString& cache : QDir(CacheHome().filePath("ciflib")).entryList({"atom_site_*"}))
    QFile::remove(CacheHome().filePath("ciflib/" + cache));
  sink->bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  *ok = DumpCifFile(QString::fromStdString(path), QUORIN_CIF_DICTIONARIES, {}) && sink->messages == 0;
  return SecondsSince(start);
}

void BM_DumpAgainstWarmDictionaries(benchmark::State& state) {
  const std::string path = AtomSiteFile(kRows);
  CountingSink sink;
  double readBest = 1e30, dumpBest = 1e30;
  int64_t listed = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 3; ++pass) {
      bool ok = false;
      readBest = std::min(readBest, ReadSeconds(path, &ok));
      if (!ok) {
        state.SkipWithError("the library's read failed");
        return;
      }
    }
    // Warms the dictionaries' caches.
    bool ok = false;
    DumpSeconds(path, &sink, &ok);
    for (int pass = 0; ok && pass < 3; ++pass) dumpBest = std::min(dumpBest, DumpSeconds(path, &sink, &ok));
    if (!ok) {
      state.SkipWithError("the dump failed (are the dictionaries in the build?)");
      return;
    }
    listed = sink.bytes;
    state.SetIterationTime(dumpBest);
  }
  state.counters["read_ms"] = readBest * 1e3;
  state.counters["dump_ms"] = dumpBest * 1e3;
  state.counters["ratio"] = dumpBest / readBest;
  state.counters["listing_MB"] = double(listed) / (1 << 20);
  if (dumpBest > kAllowedRatio * readBest) {
    static std::string message;
    message = "the dump takes " + std::to_string(dumpBest / readBest) + " times the library's read (allowed: 3)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_DumpAgainstWarmDictionaries)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
