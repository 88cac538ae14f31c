// Reading a large mmCIF without a dictionary: 235 000 and 470 000 atom_site
// rows (about 20 and 40 MB); the shipped dictionaries, and the large files
// read against them. The files come from the folder named by
// QUORIN_CIF_BENCH_DIR (written by bench/make_cif_bench_files.py, which
// bench/time_gemmi_cif_read.py times with gemmi), or are written here with
// the same text when it is not set. Reading must grow in proportion to the
// file: twice the rows may take at most 2.3 times as long. Reads keep a
// cache of the parsed file (in a folder of this run): the cold reads here
// start without one, and the dictionaries' warm reads, from their caches,
// may take at most a tenth of their cold ones.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/CifBenchFiles.h"
#include "crystal/cif/CifFile.h"

namespace {

constexpr double kAllowedScaling = 2.3;

// Reads the file and gives the number of atom_site rows read (-1 when
// reading failed) and the seconds the reading took; freeing the blocks
// afterwards is not timed.
int ReadAtomSites(const std::string& path, double* seconds) {
  auto cif = std::make_unique<CifFile>();
  ForgetCifCaches();
  const auto start = std::chrono::steady_clock::now();
  const int result = cif->ReadFile(path.c_str(), nullptr, 0);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result != 1 || cif->_datablocks.Count() != 1) return -1;
  CifDataBlock& block = cif->_datablocks[0];
  if (block._errors.Count() != 0) return -1;
  const int c = block.GetIndex("atom_site");
  return c < 0 ? -1 : block._categories[unsigned(c)].CountRows();
}

void BM_ReadAtomSiteFile(benchmark::State& state) {
  const int rows = int(state.range(0));
  const std::string path = AtomSiteFile(rows);
  for (auto _ : state) {
    double seconds = 0;
    if (ReadAtomSites(path, &seconds) != rows) {
      static std::string message;
      message = "reading " + path + " failed or gave a wrong number of rows";
      state.SkipWithError(message.c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * QFile(QString::fromStdString(path)).size());
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ReadAtomSiteFile)->Arg(kRows)->Arg(2 * kRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The 40 MB file against the 20 MB one in the same run, the best of three
// reads of each, one after the other without giving memory back between
// them.
void BM_ReadScaling(benchmark::State& state) {
  const std::string small = AtomSiteFile(kRows), large = AtomSiteFile(2 * kRows);
  double ratio = 0;
  for (auto _ : state) {
    double smallBest = 1e30, largeBest = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
      double smallSeconds = 0, largeSeconds = 0;
      const int smallRows = ReadAtomSites(small, &smallSeconds);
      const int largeRows = ReadAtomSites(large, &largeSeconds);
      smallBest = std::min(smallBest, smallSeconds);
      largeBest = std::min(largeBest, largeSeconds);
      if (smallRows != kRows || largeRows != 2 * kRows) {
        state.SkipWithError("reading failed or gave a wrong number of rows");
        return;
      }
    }
    ratio = largeBest / smallBest;
    state.SetIterationTime(largeBest);
  }
  state.counters["ratio"] = ratio;
  if (ratio > kAllowedScaling) {
    static std::string message;
    message = "the 40 MB file takes " + std::to_string(ratio) + " times the 20 MB one (allowed: 2.3)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_ReadScaling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The cold read of both shipped dictionaries as the program reads them: the
// DDL2 core without a dictionary, then the PDBx/mmCIF dictionary against it,
// both validating. Compare with time_gemmi_cif_read.py's dictionary line.
void BM_ReadDictionaries(benchmark::State& state) {
  for (auto _ : state) {
    auto cif = std::make_unique<CifFile>();
    ForgetCifCaches();
    const auto start = std::chrono::steady_clock::now();
    const int core = cif->ReadFile(QUORIN_CIF_DICTIONARIES "/ddl_core", nullptr, 1);
    const int mm = core == 1 ? cif->ReadFile(QUORIN_CIF_DICTIONARIES "/cif_mm.dic", cif->_datablocks[0]._name.Text(), 1)
                             : 0;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (mm != 1) {
      state.SkipWithError("reading the dictionaries failed");
      return;
    }
    state.counters["records"] = cif->_datablocks[1]._nameAttributes.Count();
  }
}
BENCHMARK(BM_ReadDictionaries)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 20 and 40 MB files read against the dictionaries without validation
// (the dictionaries are read once, outside the timing): twice the file
// should take about twice the time.
void BM_ReadAgainstDictionary(benchmark::State& state) {
  static CifFile* dictionaries = [] {
    auto* cif = new CifFile;
    cif->ReadFile(QUORIN_CIF_DICTIONARIES "/ddl_core", nullptr, 1);
    if (cif->_datablocks.Count() == 1)
      cif->ReadFile(QUORIN_CIF_DICTIONARIES "/cif_mm.dic", cif->_datablocks[0]._name.Text(), 1);
    return cif;
  }();
  if (dictionaries->_datablocks.Count() != 2) {
    state.SkipWithError("reading the dictionaries failed");
    return;
  }
  const int rows = int(state.range(0));
  const std::string path = AtomSiteFile(rows);
  for (auto _ : state) {
    for (const QString& cache : QDir(CacheHome().filePath("ciflib")).entryList({"atom_site_*"}))
      QFile::remove(CacheHome().filePath("ciflib/" + cache));
    const auto start = std::chrono::steady_clock::now();
    const int result = dictionaries->ReadFile(path.c_str(), dictionaries->_datablocks[1]._name.Text(), 0);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const bool read = result == 1 && dictionaries->_datablocks.Count() == 3;
    const int c = read ? dictionaries->_datablocks[2].GetIndex("atom_site") : -1;
    const bool complete = c >= 0 && dictionaries->_datablocks[2]._categories[unsigned(c)].CountRows() == rows;
    if (dictionaries->_datablocks.Count() > 2)
      dictionaries->_datablocks.DeleteAt(2, dictionaries->_datablocks.Count() - 2);
    if (!complete) {
      state.SkipWithError("reading against the dictionaries failed or gave a wrong number of rows");
      return;
    }
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ReadAgainstDictionary)->Arg(kRows)->Arg(2 * kRows)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Both dictionaries read cold (from their text, writing their caches) and
// warm (from the caches), the best of three of each in one run.
void BM_DictionaryCache(benchmark::State& state) {
  double coldCore = 1e30, coldMm = 1e30, warmCore = 1e30, warmMm = 1e30;
  auto seconds = [](auto start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    for (int pass = 0; pass < 3; ++pass) {
      for (int warm = 0; warm < 2; ++warm) {
        if (!warm) ForgetCifCaches();
        auto cif = std::make_unique<CifFile>();
        auto start = std::chrono::steady_clock::now();
        const int core = cif->ReadFile(QUORIN_CIF_DICTIONARIES "/ddl_core", nullptr, 1);
        const double coreSeconds = seconds(start);
        start = std::chrono::steady_clock::now();
        const int mm = core == 1
                           ? cif->ReadFile(QUORIN_CIF_DICTIONARIES "/cif_mm.dic", cif->_datablocks[0]._name.Text(), 1)
                           : 0;
        const double mmSeconds = seconds(start);
        if (mm != 1) {
          state.SkipWithError("reading the dictionaries failed");
          return;
        }
        (warm ? warmCore : coldCore) = std::min(warm ? warmCore : coldCore, coreSeconds);
        (warm ? warmMm : coldMm) = std::min(warm ? warmMm : coldMm, mmSeconds);
      }
    }
    state.SetIterationTime(warmCore + warmMm);
  }
  state.counters["cold_core_ms"] = coldCore * 1e3;
  state.counters["warm_core_ms"] = warmCore * 1e3;
  state.counters["cold_mm_ms"] = coldMm * 1e3;
  state.counters["warm_mm_ms"] = warmMm * 1e3;
  state.counters["core_ratio"] = warmCore / coldCore;
  state.counters["mm_ratio"] = warmMm / coldMm;
  if (warmCore > coldCore / 10 || warmMm > coldMm / 10) {
    static std::string message;
    message = "a warm read takes more than a tenth of its cold read (ddl_core " + std::to_string(warmCore * 1e3) +
              " ms against " + std::to_string(coldCore * 1e3) + " ms, cif_mm.dic " + std::to_string(warmMm * 1e3) +
              " ms against " + std::to_string(coldMm * 1e3) + " ms)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_DictionaryCache)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
