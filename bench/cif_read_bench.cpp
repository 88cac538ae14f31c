// Reading a large mmCIF without a dictionary: 235 000 and 470 000 atom_site
// rows (about 20 and 40 MB); the shipped dictionaries, and the large files
// read against them. The files come from the folder named by
// QUORIN_CIF_BENCH_DIR (written by bench/make_cif_bench_files.py, which
// bench/time_gemmi_cif_read.py times with gemmi), or are written here with
// the same text when it is not set. Reading must grow in proportion to the
// file: twice the rows may take at most 2.1 times as long. Reads keep a
// cache of the parsed file (in a folder of this run): the cold reads here
// start without one, and the dictionaries' warm reads, from their caches,
// may take at most a tenth of their cold ones. The 20 and 40 MB reads are
// also held against the floors of what they must do, measured in the same
// run, in wall and in processor time (the reader and the floors run on one
// thread, so a busy machine shows in the first and hardly in the second):
// a token pass over the file (read into memory taken as the library takes
// a file's text), fresh memory of one value per cell, and writing the
// cache's bytes of text.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "bench/CifBenchFiles.h"
#include "crystal/cif/CifFile.h"

namespace {

constexpr double kAllowedScaling = 2.1;
// Reads of each size for the least times the scaling bounds compare (see
// BM_ReadScaling).
constexpr int kScalingReads = 7;

// The processor time of the calling thread, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Reads the file and gives the number of atom_site rows read (-1 when
// reading failed) and the seconds the reading took, in wall and (when
// asked) in processor time; freeing the blocks afterwards is not timed.
int ReadAtomSites(const std::string& path, double* seconds, double* cpuSeconds = nullptr) {
  auto cif = std::make_unique<CifFile>();
  ForgetCifCaches();
  const double cpuStart = ThreadSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int result = cif->ReadFile(path.c_str(), nullptr, 0);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (cpuSeconds) *cpuSeconds = ThreadSeconds() - cpuStart;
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

// The file's bytes in a block taken as the library takes a file's text
// (zero-filled, large ones in huge pages), read in one piece; empty when
// the file could not be read.
std::unique_ptr<char, decltype(&std::free)> LoadText(const std::string& path, size_t* size) {
  std::unique_ptr<char, decltype(&std::free)> none(nullptr, &std::free);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return none;
  const qint64 length = QFileInfo(QString::fromStdString(path)).size();
  std::unique_ptr<char, decltype(&std::free)> text(static_cast<char*>(std::calloc(size_t(length) + 1, 1)), &std::free);
  if (text) CifAdviseLargeBlock(text.get(), size_t(length));
  const bool read = text && std::fread(text.get(), 1, size_t(length), file) == size_t(length);
  std::fclose(file);
  if (!read) return none;
  *size = size_t(length);
  return text;
}

// The floor no reader can go below: the file read into memory and one pass
// over its bytes finding every token boundary (white space, comments,
// quoted strings, text fields) and counting the loop's values, which
// divided by its tags give the rows. -1 rows when the file could not be
// read.
int TokenFloor(const std::string& path, double* seconds, double* cpuSeconds = nullptr) {
  const double cpuStart = ThreadSeconds();
  const auto start = std::chrono::steady_clock::now();
  size_t size = 0;
  const auto bytes = LoadText(path, &size);
  if (!bytes) return -1;
  const char* p = bytes.get();
  const char* const end = p + size;
  int64_t tags = 0, values = 0;
  bool lineStart = true;
  while (p < end) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      lineStart = c == '\n';
      ++p;
      continue;
    }
    if (c == '#') {
      while (p < end && *p != '\n') ++p;
      continue;
    }
    if (c == ';' && lineStart) {  // a text field, to a line starting with ';'
      ++p;
      while (p < end && !(p[0] == ';' && p[-1] == '\n')) ++p;
      ++p;
      ++values;
      lineStart = false;
      continue;
    }
    const char* token = p;
    if (c == '\'' || c == '"') {  // to the quote followed by white space
      ++p;
      while (p < end && !(*p == c && (p + 1 == end || p[1] == ' ' || p[1] == '\t' || p[1] == '\n' || p[1] == '\r')))
        ++p;
      ++p;
    } else {
      while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    }
    lineStart = false;
    if (*token == '_') {
      if (values == 0) ++tags;
    } else if (tags > 0 && !(p - token == 5 && std::memcmp(token, "loop_", 5) == 0)) {
      ++values;
    } else if (p - token == 5 && std::memcmp(token, "loop_", 5) == 0) {
      tags = values = 0;  // the file's one loop follows
    }
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (cpuSeconds) *cpuSeconds = ThreadSeconds() - cpuStart;
  return tags > 0 ? int(values / tags) : -1;
}

// The reader against the token pass alone, the best of three of each in
// one run, in wall and processor time. A figure, not a bound: the reader
// also keeps one value object per cell and writes its cache after every
// read from text, and neither is in a token pass; BM_ReadParts holds the
// read against the floors of all three.
void BM_ReadAgainstTokenFloor(benchmark::State& state) {
  const int rows = int(state.range(0));
  const std::string path = AtomSiteFile(rows);
  double floor = 1e30, read = 1e30, floorCpu = 1e30, readCpu = 1e30;
  for (auto _ : state) {
    for (int pass = 0; pass < 3; ++pass) {
      double floorSeconds = 0, readSeconds = 0, floorCpuSeconds = 0, readCpuSeconds = 0;
      if (TokenFloor(path, &floorSeconds, &floorCpuSeconds) != rows ||
          ReadAtomSites(path, &readSeconds, &readCpuSeconds) != rows) {
        state.SkipWithError("the floor or the reader gave a wrong number of rows");
        return;
      }
      floor = std::min(floor, floorSeconds);
      read = std::min(read, readSeconds);
      floorCpu = std::min(floorCpu, floorCpuSeconds);
      readCpu = std::min(readCpu, readCpuSeconds);
    }
    state.SetIterationTime(read);
  }
  const double megabytes = double(QFile(QString::fromStdString(path)).size()) / 1e6;
  state.counters["floor_ms"] = 1e3 * floor;
  state.counters["read_ms"] = 1e3 * read;
  state.counters["ratio"] = read / floor;
  state.counters["cpu_ratio"] = readCpu / floorCpu;
  std::printf("%d rows: floor %.1f MB/s, reader %.1f MB/s (%.2f x the floor); processor time: floor %.1f ms, "
              "reader %.1f ms (%.2f x)\n",
              rows, megabytes / floor, megabytes / read, read / floor, 1e3 * floorCpu, 1e3 * readCpu,
              readCpu / floorCpu);
}
BENCHMARK(BM_ReadAgainstTokenFloor)->Arg(kRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 20 and 40 MB reads cut into their three parts, each against a floor
// of its own in the same run (the best of three of each, of nine for
// parsing and the token floor, in wall and in processor time):
// - parsing: the library's tokenizer over the whole file (loading it
//   included), against the token floor;
// - the cache: the same blocks written again with PermanentWrite (the read
//   writes them once at its end), against writing as many bytes of text to
//   a file in the same folder;
// - building the values: the read less the other two, against writing
//   fresh memory of one CifItemValue per cell (what holding one value per
//   row of every column costs at the least).
// Parsing, the part of the read a token pass stands for, may take at most
// 1.5 times the token floor, in wall or in processor time. The other two
// parts and the read against the three floors together are figures: how
// far they stay above their floors shows what the values and the cache
// cost beyond the bytes they must write.
constexpr double kAllowedOverTokenFloor = 1.5;

// Wall and processor seconds of one thread's work.
struct Seconds {
  double wall = 1e30, cpu = 1e30;
  void KeepLeast(const Seconds& other) {
    wall = std::min(wall, other.wall);
    cpu = std::min(cpu, other.cpu);
  }
};

// Times work() on the calling thread.
template <class Work>
Seconds Timed(Work&& work) {
  const double cpuStart = ThreadSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ThreadSeconds() - cpuStart};
}

int64_t TokenizerValues(const std::string& path) {
  CifFileIo io(path.c_str(), 'r');
  CifDataBlock scratch;
  int64_t n = 0;
  while (io.GetNextCifToken(&scratch, nullptr) != TokenEnd) n += io._tokenCode == TokenValue;
  return n;
}

// Writes bytes of text to a new file of the folder through a 1 MB buffer
// filled anew for every piece; false when the file could not be written.
bool WriteText(const QString& folder, int64_t bytes) {
  const std::string path = QDir(folder).filePath("floor.txt").toStdString();
  std::vector<char> buffer(size_t(1) << 20);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = true;
  for (int64_t left = bytes, piece = 0; left > 0 && written; left -= int64_t(buffer.size()), ++piece) {
    const size_t n = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
    std::memset(buffer.data(), '0' + int(piece % 10), n);
    written = std::fwrite(buffer.data(), 1, n, file) == n;
  }
  written = std::fclose(file) == 0 && written;
  return written;
}

// The cells of the blocks read: the values of every column.
int64_t CountCells(CifFile& cif) {
  int64_t cells = 0;
  for (unsigned b = 0; b < cif._datablocks.Count(); ++b) {
    CifDataBlock& block = cif._datablocks[b];
    for (unsigned c = 0; c < block._categories.Count(); ++c) {
      CifCategory& category = block._categories[c];
      for (unsigned i = 0; i < category._items.Count(); ++i) cells += category._items[i]._itemValues.Count();
    }
  }
  return cells;
}

// Fresh memory of one CifItemValue per cell, one block per column taken
// as the library takes a column's, every byte written; freeing it is not
// timed.
Seconds CellMemoryFloor(int columns, int rows) {
  std::vector<void*> blocks(size_t(columns), nullptr);
  const size_t bytes = size_t(rows) * sizeof(CifItemValue);
  const Seconds seconds = Timed([&] {
    for (void*& block : blocks) {
      block = std::malloc(bytes);
      CifAdviseLargeBlock(block, bytes);
      if (block) std::memset(block, 1, bytes);
    }
  });
  for (void* block : blocks) std::free(block);
  return seconds;
}

int64_t CacheBytes() {
  int64_t bytes = 0;
  for (const QFileInfo& info : QDir(CacheHome().filePath("ciflib")).entryInfoList({"*.cifsav"}, QDir::Files))
    bytes += info.size();
  return bytes;
}

// The least times of one pass over every part and floor.
struct ReadParts {
  Seconds read, parse, cache, tokenFloor, textFloor, cellFloor;
  int64_t cacheBytes = 0, cells = 0;
};

constexpr int kParseTimings = 3;

// One pass: false (with the reason) when a part gave a wrong count or
// could not write.
bool MeasureReadParts(const std::string& path, int rows, ReadParts* parts, const char** failure) {
  const int64_t columns = int64_t(sizeof kTags / sizeof kTags[0]);
  Seconds floor, read;
  if (TokenFloor(path, &floor.wall, &floor.cpu) != rows || ReadAtomSites(path, &read.wall, &read.cpu) != rows) {
    *failure = "the floor or the reader gave a wrong number of rows";
    return false;
  }
  parts->tokenFloor.KeepLeast(floor);
  parts->read.KeepLeast(read);
  // Parsing and its floor take a tenth of a read or less, so they are
  // timed three times more, one after the other, for least times as sure
  // as the read's.
  for (int again = 0; again < kParseTimings; ++again) {
    int64_t values = 0;
    parts->parse.KeepLeast(Timed([&] { values = TokenizerValues(path); }));
    // and the values of the entry, the cell and the group
    if (values != int64_t(rows) * columns + 8) {
      *failure = "the tokenizer gave a wrong number of values";
      return false;
    }
    if (again + 1 < kParseTimings) {
      if (TokenFloor(path, &floor.wall, &floor.cpu) != rows) {
        *failure = "the floor gave a wrong number of rows";
        return false;
      }
      parts->tokenFloor.KeepLeast(floor);
    }
  }
  // The cache again, from blocks just read.
  auto cif = std::make_unique<CifFile>();
  cif->ReadFile(path.c_str(), nullptr, 0);
  // The atom_site columns, the block name the reader adds to each row and
  // the values of the entry, the cell and the group.
  parts->cells = CountCells(*cif);
  ForgetCifCaches();
  parts->cache.KeepLeast(Timed([&] { cif->PermanentWrite(path.c_str()); }));
  parts->cacheBytes = CacheBytes();
  cif.reset();
  const QString folder = CacheHome().filePath("ciflib");
  bool written = false;
  const Seconds text = Timed([&] { written = WriteText(folder, parts->cacheBytes); });
  QFile::remove(QDir(folder).filePath("floor.txt"));
  if (parts->cacheBytes <= 0 || !written) {
    *failure = "the cache or its floor could not be written";
    return false;
  }
  parts->textFloor.KeepLeast(text);
  parts->cellFloor.KeepLeast(CellMemoryFloor(int(parts->cells / rows), rows));
  return true;
}

void BM_ReadParts(benchmark::State& state) {
  const int rows = int(state.range(0));
  const std::string path = AtomSiteFile(rows);
  ReadParts parts;
  for (auto _ : state) {
    for (int pass = 0; pass < 3; ++pass) {
      const char* failure = nullptr;
      if (!MeasureReadParts(path, rows, &parts, &failure)) {
        state.SkipWithError(failure);
        return;
      }
    }
    state.SetIterationTime(parts.read.wall);
  }
  const double build = std::max(0.0, parts.read.wall - parts.parse.wall - parts.cache.wall);
  const double floors = parts.tokenFloor.wall + parts.cellFloor.wall + parts.textFloor.wall;
  const double floorsCpu = parts.tokenFloor.cpu + parts.cellFloor.cpu + parts.textFloor.cpu;
  const double ratio = parts.read.wall / floors, ratioCpu = parts.read.cpu / floorsCpu;
  const double megabytes = double(QFile(QString::fromStdString(path)).size()) / 1e6;
  const double parseRatio = parts.parse.wall / parts.tokenFloor.wall;
  const double parseRatioCpu = parts.parse.cpu / parts.tokenFloor.cpu;
  state.counters["parse_ratio"] = parseRatio;
  state.counters["parse_ratio_processor"] = parseRatioCpu;
  state.counters["build_ratio"] = build / parts.cellFloor.wall;
  state.counters["cache_ratio"] = parts.cache.wall / parts.textFloor.wall;
  state.counters["cache_MB"] = double(parts.cacheBytes) / 1e6;
  state.counters["MB_per_s"] = megabytes / parts.read.wall;
  state.counters["parts_floor_ratio"] = ratio;
  state.counters["parts_floor_ratio_processor"] = ratioCpu;
  std::printf("%d rows, %.0f ms (%.1f MB/s): parsing %.0f ms (%.2f x the token floor, %.0f ms), building values "
              "%.0f ms (%.2f x writing %.0f MB of fresh cells, %.0f ms), writing the %.0f MB cache %.0f ms (%.2f x "
              "writing as much text, %.0f ms); %.2f x the three floors together (%.2f in processor time)\n",
              rows, 1e3 * parts.read.wall, megabytes / parts.read.wall, 1e3 * parts.parse.wall, parseRatio,
              1e3 * parts.tokenFloor.wall, 1e3 * build,
              build / parts.cellFloor.wall, double(parts.cells / rows * rows) * sizeof(CifItemValue) / 1e6,
              1e3 * parts.cellFloor.wall, double(parts.cacheBytes) / 1e6, 1e3 * parts.cache.wall,
              parts.cache.wall / parts.textFloor.wall, 1e3 * parts.textFloor.wall, ratio, ratioCpu);
  if (parseRatio > kAllowedOverTokenFloor && parseRatioCpu > kAllowedOverTokenFloor) {
    static std::string message;
    message = "parsing takes " + std::to_string(parseRatio) + " times the token floor (" +
              std::to_string(parseRatioCpu) + " in processor time; at most 1.5)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_ReadParts)->Arg(kRows)->Arg(2 * kRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
// (the dictionaries are read once, outside the timing), one after the other
// seven times, so that a slow spell of the machine falls on both sizes:
// twice the file may take at most 2.1 times as long, the least of the seven
// reads of each. The token floor of each file, the best of three, is timed
// in the same run for comparison.
CifFile& Dictionaries() {
  static CifFile* dictionaries = [] {
    auto* cif = new CifFile;
    cif->ReadFile(QUORIN_CIF_DICTIONARIES "/ddl_core", nullptr, 1);
    if (cif->_datablocks.Count() == 1)
      cif->ReadFile(QUORIN_CIF_DICTIONARIES "/cif_mm.dic", cif->_datablocks[0]._name.Text(), 1);
    return cif;
  }();
  return *dictionaries;
}

// One read of the file against the dictionaries, its cache removed first;
// false when it failed or gave another number of rows.
bool ReadAgainstDictionaries(const std::string& path, int rows, Seconds* seconds) {
  CifFile& dictionaries = Dictionaries();
  for (const QString& cache : QDir(CacheHome().filePath("ciflib")).entryList({"atom_site_*"}))
    QFile::remove(CacheHome().filePath("ciflib/" + cache));
  int result = 0;
  seconds->KeepLeast(
      Timed([&] { result = dictionaries.ReadFile(path.c_str(), dictionaries._datablocks[1]._name.Text(), 0); }));
  const bool read = result == 1 && dictionaries._datablocks.Count() == 3;
  const int c = read ? dictionaries._datablocks[2].GetIndex("atom_site") : -1;
  const bool complete = c >= 0 && dictionaries._datablocks[2]._categories[unsigned(c)].CountRows() == rows;
  if (dictionaries._datablocks.Count() > 2) dictionaries._datablocks.DeleteAt(2, dictionaries._datablocks.Count() - 2);
  return complete;
}

// The 20 and 40 MB files, and the least times of kScalingReads reads of
// each taken in turn by read(path, rows, seconds) (false when a read
// failed); false when one did.
constexpr int kScalingSizes[2] = {kRows, 2 * kRows};
template <class Read>
bool LeastOfAlternateReads(Read&& read, Seconds least[2]) {
  for (int pass = 0; pass < kScalingReads; ++pass)
    for (int s = 0; s < 2; ++s)
      if (!read(AtomSiteFile(kScalingSizes[s]), kScalingSizes[s], &least[s])) return false;
  return true;
}

void BM_ReadAgainstDictionary(benchmark::State& state) {
  if (Dictionaries()._datablocks.Count() != 2) return state.SkipWithError("reading the dictionaries failed");
  Seconds floor[2], read[2];
  for (int s = 0; s < 2; ++s)
    for (int pass = 0; pass < 3; ++pass) {
      Seconds once;
      if (TokenFloor(AtomSiteFile(kScalingSizes[s]), &once.wall, &once.cpu) != kScalingSizes[s])
        return state.SkipWithError("the floor gave a wrong number of rows");
      floor[s].KeepLeast(once);
    }
  for (auto _ : state) {
    if (!LeastOfAlternateReads(ReadAgainstDictionaries, read))
      return state.SkipWithError("reading against the dictionaries failed or gave a wrong number of rows");
    state.SetIterationTime(read[0].wall);
  }
  for (int s = 0; s < 2; ++s) {
    const double megabytes = double(QFile(QString::fromStdString(AtomSiteFile(kScalingSizes[s]))).size()) / 1e6;
    const std::string size = s ? "40" : "20";
    state.counters["MB_per_s_" + size] = megabytes / read[s].wall;
    state.counters["floor_ratio_" + size] = read[s].wall / floor[s].wall;
    std::printf("%d rows against the dictionaries: %.1f MB/s, %.2f x the token floor (%.1f MB/s); processor time "
                "%.2f x\n",
                kScalingSizes[s], megabytes / read[s].wall, read[s].wall / floor[s].wall, megabytes / floor[s].wall,
                read[s].cpu / floor[s].cpu);
  }
  const double ratio = read[1].wall / read[0].wall, cpuRatio = read[1].cpu / read[0].cpu;
  state.counters["scaling_ratio"] = ratio;
  state.counters["scaling_ratio_processor"] = cpuRatio;
  if (ratio > kAllowedScaling && cpuRatio > kAllowedScaling) {
    static std::string message;
    message = "against the dictionaries the 40 MB file takes " + std::to_string(ratio) + " times the 20 MB one (" +
              std::to_string(cpuRatio) + " in processor time; allowed: 2.1)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_ReadAgainstDictionary)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both dictionaries read cold (from their text, writing their caches) and
// warm (from the caches), the best of three of each in one run. The
// macromolecular dictionary, whose validation the cache is for, and the
// pair as the program reads them may take at most a tenth of their cold
// reads when warm; the small core dictionary's ratio is a figure (its cold
// read takes about 8 ms, and its warm read's fixed part, finding the cache
// and checking the files it depends on, is a good part of its 0.3-0.9 ms).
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
  state.counters["pair_ratio"] = (warmCore + warmMm) / (coldCore + coldMm);
  if (warmMm > coldMm / 10 || warmCore + warmMm > (coldCore + coldMm) / 10) {
    static std::string message;
    message = "a warm read takes more than a tenth of its cold read (ddl_core " + std::to_string(warmCore * 1e3) +
              " ms against " + std::to_string(coldCore * 1e3) + " ms, cif_mm.dic " + std::to_string(warmMm * 1e3) +
              " ms against " + std::to_string(coldMm * 1e3) + " ms)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_DictionaryCache)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 20 MB file read from its cache against the parse of the text it
// replaces (ReadFileLeavingCache: the read from text without the cache
// write, which is timed on its own after it), in turn five times, the
// least of each: the cache read may take at most as long as the parse
// alone. The floor of what it must do at the least, reading the cache's
// bytes once (mapped, one pass over every byte), is a figure.
constexpr int kCacheReads = 5;

// The cache file of the run (there is one after a read from text).
QString CacheFile() {
  const QFileInfoList caches = QDir(CacheHome().filePath("ciflib")).entryInfoList({"*.cifsav"}, QDir::Files);
  return caches.size() == 1 ? caches[0].absoluteFilePath() : QString();
}

// One pass over the bytes of a file, mapped; -1 when it could not be read.
int64_t CountNewlines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const qint64 size = file.size();
  const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
  if (!bytes) return -1;
  int64_t lines = 0;
  for (const uchar* p = bytes; (p = static_cast<const uchar*>(std::memchr(p, '\n', size_t(bytes + size - p))));
       ++p)
    ++lines;
  return lines;
}

// The atom_site rows of a read (-1 when it gave none).
int AtomSiteRows(CifFile& cif) {
  if (cif._datablocks.Count() != 1 || cif._datablocks[0]._errors.Count() != 0) return -1;
  const int c = cif._datablocks[0].GetIndex("atom_site");
  return c < 0 ? -1 : cif._datablocks[0]._categories[unsigned(c)].CountRows();
}

void BM_CacheRead(benchmark::State& state) {
  const std::string path = AtomSiteFile(kRows);
  Seconds parse, write, cache, floor;
  int64_t cacheBytes = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < kCacheReads; ++pass) {
      {
        auto cif = std::make_unique<CifFile>();
        ForgetCifCaches();
        CifFile::PreparedCache prepared;
        int result = 0;
        parse.KeepLeast(Timed([&] { result = cif->ReadFileLeavingCache(path.c_str(), nullptr, 0, &prepared); }));
        if (result != 1 || AtomSiteRows(*cif) != kRows || !prepared.ready)
          return state.SkipWithError("the read from text failed or left no cache to write");
        write.KeepLeast(Timed([&] { cif->WritePreparedCache(prepared); }));
      }
      const QString cacheFile = CacheFile();
      if (cacheFile.isEmpty()) return state.SkipWithError("the read from text wrote no cache");
      const QDateTime written = QFileInfo(cacheFile).lastModified();
      cacheBytes = QFileInfo(cacheFile).size();
      auto cif = std::make_unique<CifFile>();
      int result = 0;
      cache.KeepLeast(Timed([&] { result = cif->ReadFile(path.c_str(), nullptr, 0); }));
      if (result != 1 || AtomSiteRows(*cif) != kRows)
        return state.SkipWithError("the read from the cache failed or gave a wrong number of rows");
      // A cache that read is left as it was; one that failed is written anew.
      if (QFileInfo(cacheFile).lastModified() != written || !QFileInfo::exists(cacheFile))
        return state.SkipWithError("the cache was not read");
      cif.reset();
      int64_t lines = 0;
      floor.KeepLeast(Timed([&] { lines = CountNewlines(cacheFile); }));
      if (lines <= 0) return state.SkipWithError("the cache's bytes could not be read");
    }
    state.SetIterationTime(cache.wall);
  }
  const double ratio = cache.wall / parse.wall;
  state.counters["cache_over_parse"] = ratio;
  state.counters["cache_over_parse_processor"] = cache.cpu / parse.cpu;
  state.counters["bytes_floor_ms"] = 1e3 * floor.wall;
  state.counters["write_ms"] = 1e3 * write.wall;
  state.counters["cache_MB"] = double(cacheBytes) / 1e6;
  std::printf("20 MB: parsing its text %.0f ms (then writing its %.0f MB cache %.0f ms), reading the cache %.0f ms "
              "(%.2f x the parse; processor time %.2f x); reading the cache's bytes once %.0f ms\n",
              1e3 * parse.wall, double(cacheBytes) / 1e6, 1e3 * write.wall, 1e3 * cache.wall, ratio,
              cache.cpu / parse.cpu, 1e3 * floor.wall);
  if (ratio > 1.0 && cache.cpu > parse.cpu) {
    static std::string message;
    message = "the read from the cache takes " + std::to_string(ratio) + " times the parse of the text (at most 1)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_CacheRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 40 MB file against the 20 MB one in the same run, the best of seven
// reads of each, one after the other, each on fresh memory as a program's
// read is. On a virtual machine that hands freed memory back to its host
// the time to get it again varies from read to read (the system part of a
// 40 MB read took 146 to 499 ms in one process, its user part 290 to 350),
// so the least of seven is taken; keeping freed memory in the process
// instead was tried and gave slower reads, from small pages.
void BM_ReadScaling(benchmark::State& state) {
  double ratio = 0, cpuRatio = 0;
  for (auto _ : state) {
    Seconds least[2];
    const auto read = [](const std::string& path, int rows, Seconds* seconds) {
      Seconds once;
      const bool complete = ReadAtomSites(path, &once.wall, &once.cpu) == rows;
      seconds->KeepLeast(once);
      return complete;
    };
    if (!LeastOfAlternateReads(read, least))
      return state.SkipWithError("reading failed or gave a wrong number of rows");
    ratio = least[1].wall / least[0].wall;
    cpuRatio = least[1].cpu / least[0].cpu;
    state.SetIterationTime(least[1].wall);
    std::printf("20 -> 40 MB: %.0f -> %.0f ms (%.2f x); processor time %.0f -> %.0f ms (%.2f x)\n",
                1e3 * least[0].wall, 1e3 * least[1].wall, ratio, 1e3 * least[0].cpu, 1e3 * least[1].cpu, cpuRatio);
  }
  state.counters["ratio"] = ratio;
  state.counters["cpu_ratio"] = cpuRatio;
  if (ratio > kAllowedScaling) {
    static std::string message;
    message = "the 40 MB file takes " + std::to_string(ratio) + " times the 20 MB one (allowed: 2.1)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_ReadScaling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
