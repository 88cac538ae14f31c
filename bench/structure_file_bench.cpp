// Opening structure files as the program opens them (the document that File >
// Open Structure File... builds: crystal, specimen, microscope and
// simulation, without its window), each against a floor in the same run:
// - the 20 and 40 MB mmCIF files of the CIF benchmarks (a cell, P 1 and
//   235 000 or 470 000 atom sites): the document may take at most 3 times
//   the CIF library's parse of the same file alone (ReadFileLeavingCache,
//   which leaves the cache unwritten) where the process has two processors
//   or more, and at most 3.4 times on one, where the cache is written and
//   the values freed before the document is done; the 40 MB file's document
//   at most 2.7 times the 20 MB one's. The cache write and the freeing of the
//   library's values, done on the release thread, are timed there and held
//   as a figure against the library's own cache write and free after its
//   parse;
// - the change marks that decide whether a command changed the 40 MB
//   document add at most 50 ms to a parameter edit;
// - the copy of the 20 MB document's specimen that its window shows (the
//   atoms deep copies) at most 1.6 times its floor, the basis and the
//   unit-cell atoms copied into new arrays as the copies of atoms are made
//   (NewAtomCopies);
// - a small CIF whose listed operators form a group of no table setting
//   (x,y,z; x,y,z+1/2) may take at most twice the same file listing the
//   operators of a table setting (x,y,z; -x,y+1/2,-z);
// - 140 000 sites of a P 1 cell on one line may take at most twice the same
//   number spread through the cell.
// Every read starts without a cache of the file, as a first opening does;
// the reads of a pair are taken in turn and the least time of each kept, so
// that a slow spell of a shared machine falls on both; the slowest of the
// later reads over the least is given beside, to say how steady it was.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <vector>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <sched.h>

#include "bench/BenchResources.h"
#include "bench/CifBenchFiles.h"
#include "core/progress/BackgroundRelease.h"
#include "crystal/Atoms.h"
#include "crystal/ScatteringFactors.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/cif/CifFile.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// The document against the library's parse alone, with two processors or
// more and with one, and the 40 MB document against the 20 MB one. A
// correct build beside other work on the machine reaches 2.6, 2.9 and 2.45
// (the least of five reads still falls in spells where the same read takes
// twice as long), so the bounds lie above those.
constexpr double kAllowedOverParse = 3.0;
constexpr double kAllowedOverParseOnOneProcessor = 3.4;
constexpr double kAllowedScaling = 2.7;
constexpr double kAllowedOverTableSetting = 2.0;
constexpr double kAllowedLineOverSpread = 2.0;
constexpr double kAllowedClustersOverSpread = 2.0;

int ProcessorsOfThisProcess() {
  cpu_set_t allowed;
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

template <class Work>
double Seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Fixed2(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x);
  return text;
}

// The library's parse of the file alone, without a cache, in *seconds, and
// then, timed on their own in *writeSeconds, the cache write the parse
// left and the freeing of its values (as the program's release thread does
// them); the number of atom_site rows read (-1 when reading failed).
int LibraryRead(const std::string& path, double* seconds, double* writeSeconds) {
  auto cif = std::make_unique<CifFile>();
  ForgetCifCaches();
  int result = 0;
  CifFile::PreparedCache cache;
  *seconds = Seconds([&] { result = cif->ReadFileLeavingCache(path.c_str(), nullptr, 0, &cache); });
  int rows = -1;
  if (result == 1 && cif->_datablocks.Count() == 1 && cache.ready) {
    const int c = cif->_datablocks[0].GetIndex("atom_site");
    rows = c < 0 ? -1 : cif->_datablocks[0]._categories[unsigned(c)].CountRows();
  }
  *writeSeconds = Seconds([&] {
    cif->WritePreparedCache(cache, true);
    cif.reset();
  });
  return rows;
}

// The program's opening of the file, without a cache, in *seconds; the
// document's basis atoms (-1 when it gave no document). What the read hands
// to the release thread (the cache write and the freeing of the library's
// values) is timed there, in *releaseSeconds, when asked; freeing the
// document is not timed.
int ProgramRead(const std::string& path, double* seconds, double* releaseSeconds = nullptr) {
  ForgetCifCaches();
  WaitForBackgroundReleases();
  const double releasedBefore = BackgroundReleaseSeconds();
  TQuorixDataObject* document = nullptr;
  *seconds = Seconds([&] {
    try {
      document = new TQuorixDataObject(QString::fromStdString(path));
    } catch (...) {
      document = nullptr;
    }
  });
  const int atoms = document && document->mCrystal ? document->mCrystal->mNumBasisAtoms : -1;
  // What the read hands to the release thread is done before the next
  // read is timed.
  WaitForBackgroundReleases();
  if (releaseSeconds) *releaseSeconds = BackgroundReleaseSeconds() - releasedBefore;
  delete document;
  return atoms;
}

// The steps of the document's road, each timed on its own after a read of
// the file as the document's road reads it: the structure reader (the
// parse and the sites read from the library's cells, less the release work
// done on the calling thread), and the crystal made from
// them as the document makes it (its view deferred, the sites let go of as
// they are no longer needed). false when
// the file gave no crystal.
struct RoadSteps {
  double sites = 1e30, crystal = 1e30;
};
bool TimeRoadSteps(const std::string& path, RoadSteps* steps) {
  ForgetCifCaches();
  WaitForBackgroundReleases();
  const double releasedBefore = BackgroundReleaseSeconds();
  std::unique_ptr<TCrystalStructureData> data;
  const double read = Seconds([&] { data = std::make_unique<TCrystalStructureData>(QString::fromStdString(path)); });
  const double inline_ = BackgroundReleaseSeconds() - releasedBefore;
  if (!data->isValid()) return false;
  std::unique_ptr<TCrystal> crystal;
  const double made = Seconds([&] { crystal.reset(data->createCrystalFreeingSites(true)); });
  WaitForBackgroundReleases();
  if (!crystal) return false;
  // On one processor the release is done inside the read.
  const double own = ProcessorsOfThisProcess() < 2 ? read - inline_ : read;
  steps->sites = std::min(steps->sites, own);
  steps->crystal = std::min(steps->crystal, made);
  return true;
}

// The floors of those steps, from the library's cells of the file: the
// five numbers of every row (position, occupancy, B) taken from their
// texts; and fresh memory of one TAtom per row written, with one 64-bit key
// per row sorted (the atoms in their order by element and type).
struct StepFloors {
  double numbers = 1e30, atoms = 1e30;
};
bool TimeStepFloors(const std::string& path, StepFloors* floors) {
  auto cif = std::make_unique<CifFile>();
  ForgetCifCaches();
  CifFile::PreparedCache cache;
  if (cif->ReadFileLeavingCache(path.c_str(), nullptr, 0, &cache) != 1 || cif->_datablocks.Count() != 1) return false;
  CifDataBlock& block = cif->_datablocks[0];
  std::vector<ReVarCifArray<CifItemValue>*> columns;
  for (const char* item : {"Cartn_x", "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv"}) {
    columns.push_back(block.GetColumnItemValues(CifString("atom_site"), CifString(item)));
    if (!columns.back()) return false;
  }
  const unsigned rows = columns[0]->Count();
  std::vector<double> numbers(size_t(rows) * columns.size());
  double sum = 0;
  floors->numbers = std::min(floors->numbers, Seconds([&] {
    for (unsigned r = 0; r < rows; ++r)
      for (size_t c = 0; c < columns.size(); ++c) {
        const CifString& text = (*columns[c])[r]._text;
        std::from_chars(text.Text(), text.Text() + text.Length(), numbers[r * columns.size() + c]);
      }
  }));
  for (double x : numbers) sum += x;
  floors->atoms = std::min(floors->atoms, Seconds([&] {
    std::unique_ptr<TAtom[]> atoms(new TAtom[rows]);
    std::vector<uint64_t> keys(rows);
    for (unsigned r = 0; r < rows; ++r) {
      atoms[r].x = numbers[r * 5];
      keys[r] = uint64_t(numbers[r * 5 + 4] * 100.0) << 32 | r;
    }
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(atoms.get());
    benchmark::DoNotOptimize(keys.data());
  }));
  benchmark::DoNotOptimize(sum);
  return true;
}

void BM_OpenLargeStructureFile(benchmark::State& state) {
  LoadBenchResources();
  constexpr int kReads = 5;
  const int sizes[2] = {kRows, 2 * kRows};
  const int processors = ProcessorsOfThisProcess();
  const double allowed = processors < 2 ? kAllowedOverParseOnOneProcessor : kAllowedOverParse;
  double parse[2] = {1e30, 1e30}, write[2] = {1e30, 1e30}, program[2] = {1e30, 1e30}, release[2] = {1e30, 1e30};
  // The slowest read of each after the first (which also finds the
  // process's memory), so that a run can be told from the spell of the
  // machine it ran in: a spread well above 1 says the least times, and the
  // ratios of them, come from a machine that was not steady.
  double slowestParse[2] = {0, 0}, slowestProgram[2] = {0, 0};
  RoadSteps steps[2];
  StepFloors floors[2];
  for (auto _ : state) {
    for (int pass = 0; pass < kReads; ++pass)
      for (int s = 0; s < 2; ++s) {
        const std::string path = AtomSiteFile(sizes[s]);
        double once = 0, after = 0;
        if (LibraryRead(path, &once, &after) != sizes[s])
          return state.SkipWithError("the library's read failed or gave a wrong number of rows");
        parse[s] = std::min(parse[s], once);
        if (pass > 0) slowestParse[s] = std::max(slowestParse[s], once);
        write[s] = std::min(write[s], after);
        if (ProgramRead(path, &once, &after) != sizes[s])
          return state.SkipWithError("the program gave no crystal or a wrong number of atoms");
        program[s] = std::min(program[s], once);
        if (pass > 0) slowestProgram[s] = std::max(slowestProgram[s], once);
        release[s] = std::min(release[s], after);
        if (!TimeRoadSteps(path, &steps[s]) || !TimeStepFloors(path, &floors[s]))
          return state.SkipWithError("the steps of the road or their floors could not be timed");
      }
    state.SetIterationTime(program[0]);
  }
  const double ratio20 = program[0] / parse[0], ratio40 = program[1] / parse[1];
  const double scaling = program[1] / program[0];
  state.counters["processors"] = processors;
  state.counters["over_parse_20"] = ratio20;
  state.counters["over_parse_40"] = ratio40;
  state.counters["scaling_ratio"] = scaling;
  state.counters["release_over_library_write_20"] = release[0] / write[0];
  state.counters["release_over_library_write_40"] = release[1] / write[1];
  for (int s = 0; s < 2; ++s) {
    const std::string size = s == 0 ? "_20" : "_40";
    state.counters["slowest_over_least_parse" + size] = slowestParse[s] / parse[s];
    state.counters["slowest_over_least_document" + size] = slowestProgram[s] / program[s];
  }
  for (int s = 0; s < 2; ++s)
    std::printf("%d MB on %d processor(s): the library's parse alone %.0f ms, then its cache write and free %.0f ms; "
                "the document %.0f ms (%.2f x the parse), its release work %.0f ms (%.2f x the library's write and "
                "free); the slowest of the %d reads after the first: parse %.0f ms, document %.0f ms\n",
                20 * (s + 1), processors, 1e3 * parse[s], 1e3 * write[s], 1e3 * program[s], program[s] / parse[s],
                1e3 * release[s], release[s] / write[s], kReads - 1, 1e3 * slowestParse[s], 1e3 * slowestProgram[s]);
  for (int s = 0; s < 2; ++s) {
    const double sites = std::max(0.0, steps[s].sites - parse[s]);
    std::printf("%d MB, the steps of the road: the structure reader %.0f ms, %.0f ms past the parse (floor: the "
                "sites' numbers from the cells' texts, %.0f ms); making the crystal %.0f ms (floor: fresh atoms "
                "written and their keys sorted, %.0f ms: %.2f x); the rest of the document (specimen, microscope, "
                "simulation) %.0f ms\n",
                20 * (s + 1), 1e3 * steps[s].sites, 1e3 * sites, 1e3 * floors[s].numbers, 1e3 * steps[s].crystal,
                1e3 * floors[s].atoms, steps[s].crystal / floors[s].atoms,
                1e3 * std::max(0.0, program[s] - steps[s].sites - steps[s].crystal -
                                        (processors < 2 ? release[s] : 0.0)));
  }
  state.counters["crystal_over_floor_20"] = steps[0].crystal / floors[0].atoms;
  state.counters["crystal_over_floor_40"] = steps[1].crystal / floors[1].atoms;
  std::printf("the document of the 40 MB file over the 20 MB one's: %.2f x\n", scaling);
  if (ratio20 > allowed || ratio40 > allowed || scaling > kAllowedScaling) {
    static std::string message;
    message = "the document takes " + std::to_string(ratio20) + " and " + std::to_string(ratio40) +
              " times the library's parse of the 20 and 40 MB files (at most " + std::to_string(allowed) + " on " +
              std::to_string(processors) + " processors), and " + std::to_string(scaling) +
              " times as long for twice the file (at most " + Fixed2(kAllowedScaling) +
              "); the slowest of the later reads over the least, 20 and 40 MB: parse " +
              Fixed2(slowestParse[0] / parse[0]) + " and " + Fixed2(slowestParse[1] / parse[1]) +
              ", document " + Fixed2(slowestProgram[0] / program[0]) + " and " + Fixed2(slowestProgram[1] / program[1]);
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_OpenLargeStructureFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a command of the 40 MB document's window adds to the command itself
// to decide whether the document changed: its change mark before and after
// (a parameter edit here), at most 50 ms more than the edit alone.
void BM_ChangeMarkOfALargeDocument(benchmark::State& state) {
  LoadBenchResources();
  constexpr double kAllowedMilliseconds = 50.0;
  constexpr int kEdits = 5;
  std::unique_ptr<TQuorixDataObject> document;
  try {
    document = std::make_unique<TQuorixDataObject>(QString::fromStdString(AtomSiteFile(2 * kRows)));
  } catch (...) {
    return state.SkipWithError("the file gave no document");
  }
  WaitForBackgroundReleases();
  double edit = 1e30, watched = 1e30;
  bool changed = true;
  for (auto _ : state) {
    for (int pass = 0; pass < kEdits; ++pass) {
      edit = std::min(edit, Seconds([&] { document->mMicroscope->focus -= 1.0; }));
      watched = std::min(watched, Seconds([&] {
        const DocumentChangeMark before = document->ChangeMark();
        document->mMicroscope->focus -= 1.0;
        changed &= document->ChangeMark() != before;
      }));
    }
    state.SetIterationTime(watched);
  }
  const double added = 1e3 * (watched - edit);
  state.counters["mark_ms"] = added;
  std::printf("a parameter edit of the 40 MB document: %.3f ms, with its change marks %.3f ms (%.1f ms more)\n",
              1e3 * edit, 1e3 * watched, added);
  if (!changed) return state.SkipWithError("the change mark did not see the edit");
  if (added > kAllowedMilliseconds) {
    static std::string message;
    message = "the change marks add " + std::to_string(added) + " ms to a parameter edit (at most 50)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_ChangeMarkOfALargeDocument)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window's copy of the 20 MB document's specimen (TSpecimen(TSpecimen*),
// as the structure window makes it before it turns its view) against its
// floor: the specimen's basis and unit-cell atoms copied into new arrays
// (NewAtomCopies), the least a copy whose atoms are its own must do. Eight
// of each in turn, least of each; the view the window then makes along the
// zone is a figure.
void BM_WindowCopyOfALargeSpecimen(benchmark::State& state) {
  LoadBenchResources();
  // Beside other work on the machine a correct build reaches 1.41.
  constexpr double kAllowedOverFloor = 1.6;
  constexpr int kCopies = 8;
  std::unique_ptr<TQuorixDataObject> document;
  try {
    document = std::make_unique<TQuorixDataObject>(QString::fromStdString(AtomSiteFile(kRows)));
  } catch (...) {
    return state.SkipWithError("the file gave no document");
  }
  WaitForBackgroundReleases();
  TSpecimen* specimen = document->mSpecimen;
  if (!specimen || specimen->mNumAtoms != kRows) return state.SkipWithError("the document has no specimen of the file");
  double copy = 1e30, floor = 1e30, view = 1e30;
  bool same = true;
  for (auto _ : state) {
    for (int pass = 0; pass < kCopies; ++pass) {
      std::unique_ptr<TSpecimen> shown;
      copy = std::min(copy, Seconds([&] { shown = std::make_unique<TSpecimen>(specimen); }));
      same &= shown->mNumAtoms == specimen->mNumAtoms && shown->mNumBasisAtoms == specimen->mNumBasisAtoms &&
              shown->mAtoms != specimen->mAtoms && shown->mBasisAtoms != specimen->mBasisAtoms;
      view = std::min(view, Seconds([&] {
        TVector zone{0.0, 0.0, 1.0, 0.0};
        shown->SetViewingDirection(zone);
      }));
      shown.reset();
      std::unique_ptr<TAtom[]> basis, atoms;
      floor = std::min(floor, Seconds([&] {
        basis.reset(NewAtomCopies(specimen->mBasisAtoms, size_t(specimen->mNumBasisAtoms)));
        atoms.reset(NewAtomCopies(specimen->mAtoms, size_t(specimen->mNumAtoms)));
      }));
    }
    state.SetIterationTime(copy);
  }
  const double ratio = copy / floor;
  state.counters["copy_over_floor"] = ratio;
  std::printf("the window's copy of the 20 MB document's specimen: %.1f ms (floor: its two atom arrays copied, %.1f "
              "ms: %.2f x); its view along the zone %.1f ms\n",
              1e3 * copy, 1e3 * floor, ratio, 1e3 * view);
  if (!same) return state.SkipWithError("the copy's atoms are not its own or not all of them");
  if (ratio > kAllowedOverFloor) {
    static std::string message;
    message = "the window's copy of the specimen takes " + std::to_string(ratio) + " times its floor (at most " +
              Fixed2(kAllowedOverFloor) + ")";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_WindowCopyOfALargeSpecimen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A small structure with the listed operators.
QString SmallStructure(const char* operators) {
  return QString(
             "data_small\n_cell_length_a 5.1\n_cell_length_b 6.2\n_cell_length_c 7.3\n"
             "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
             "loop_\n_symmetry_equiv_pos_as_xyz\n%1\n"
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\nFe1 Fe 0.1 0.2 0.3\nO1 O 0.31 0.12 0.05\nO2 O 0.41 0.33 0.16\n")
      .arg(operators);
}

// The least of `reads` program reads of each of two files, read in turn
// (the first pass left out when it only warms the program up); false when
// a read gave another number of atoms than `atoms`.
bool LeastOfReadsInTurn(const std::string& first, const std::string& second, int reads, bool warmUp, int atoms,
                        double (&least)[2]) {
  for (int pass = 0; pass < reads + (warmUp ? 1 : 0); ++pass)
    for (int k = 0; k < 2; ++k) {
      double once = 0;
      if (ProgramRead(k == 0 ? first : second, &once) != atoms) return false;
      if (!warmUp || pass > 0) least[k] = std::min(least[k], once);
    }
  return true;
}

// Reports the ratio of the two files' least reads as `counter` and ends the
// benchmark with `refusal` (followed by the ratio's words) above `bound`.
void HoldTwoFileRatio(benchmark::State& state, const char* counter, double ratio, double bound,
                      const std::string& refusal) {
  state.counters[counter] = ratio;
  if (ratio <= bound) return;
  static std::string message;
  message = refusal + " (" + std::to_string(ratio) + " times, at most " + std::to_string(bound) + ")";
  state.SkipWithError(message.c_str());
}

void BM_OperatorsOfNoTableSetting(benchmark::State& state) {
  LoadBenchResources();
  QTemporaryDir folder;
  const std::string none = folder.filePath("none.cif").toStdString(), table = folder.filePath("table.cif").toStdString();
  for (const auto& [path, operators] : {std::pair{none, "'x,y,z'\n'x,y,z+1/2'"}, {table, "'x,y,z'\n'-x,y+1/2,-z'"}}) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(SmallStructure(operators).toUtf8()) <= 0)
      return state.SkipWithError("the files could not be written");
  }
  constexpr int kReads = 30;
  double least[2] = {1e30, 1e30};
  for (auto _ : state) {
    // The first pass builds the tables the search keeps.
    if (!LeastOfReadsInTurn(none, table, kReads, true, 3, least)) return state.SkipWithError("a file gave no crystal");
    state.SetIterationTime(least[0]);
  }
  const double ratio = least[0] / least[1];
  std::printf("operators of no table setting %.2f ms, of a table setting %.2f ms (%.2f x)\n", 1e3 * least[0],
              1e3 * least[1], ratio);
  HoldTwoFileRatio(state, "over_table_setting", ratio, kAllowedOverTableSetting,
                   "a file whose operators match no table setting takes longer than the same file with a table "
                   "setting's operators");
}
BENCHMARK(BM_OperatorsOfNoTableSetting)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A P 1 structure in a cube of 60 A of the given atom_site rows, each
// "Si<i> Si x y z".
bool WriteP1Structure(const std::string& path, const std::vector<std::array<double, 3>>& sites) {
  std::string text =
      "data_sites\n_cell_length_a 60\n_cell_length_b 60\n_cell_length_c 60\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
      "_symmetry_space_group_name_H-M 'P 1'\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n";
  char row[96];
  for (size_t i = 0; i < sites.size(); ++i) {
    std::snprintf(row, sizeof row, "Si%zu Si %.7f %.7f %.7f\n", i + 1, sites[i][0], sites[i][1], sites[i][2]);
    text += row;
  }
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// 140 000 sites on one line (0.5 0.5 z) may take at most twice as long to
// open as the same number spread through the cell.
void BM_SitesOnALine(benchmark::State& state) {
  LoadBenchResources();
  constexpr size_t kSites = 140000;
  constexpr int kReads = 3;
  QTemporaryDir folder;
  const std::string line = folder.filePath("line.cif").toStdString(), spread = folder.filePath("spread.cif").toStdString();
  std::vector<std::array<double, 3>> onLine, through;
  for (size_t i = 0; i < kSites; ++i) {
    const double t = double(i) / double(kSites);
    onLine.push_back({0.5, 0.5, t});
    // A low-discrepancy spread: no two rows at one place.
    through.push_back({std::fmod(t * 7919.0 * 0.618034, 1.0), std::fmod(t * 104729.0 * 0.754878, 1.0), t});
  }
  if (!WriteP1Structure(line, onLine) || !WriteP1Structure(spread, through))
    return state.SkipWithError("the files could not be written");
  double least[2] = {1e30, 1e30};
  for (auto _ : state) {
    if (!LeastOfReadsInTurn(line, spread, kReads, false, int(kSites), least))
      return state.SkipWithError("a file gave no crystal");
    state.SetIterationTime(least[0]);
  }
  const double ratio = least[0] / least[1];
  std::printf("140 000 sites on a line %.0f ms, spread through the cell %.0f ms (%.2f x)\n", 1e3 * least[0],
              1e3 * least[1], ratio);
  HoldTwoFileRatio(state, "over_spread", ratio, kAllowedLineOverSpread,
                   "sites on a line take longer than the same number spread through the cell");
}
BENCHMARK(BM_SitesOnALine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two cubes of k x k x k sites 0.006 Å apart, far from each other in the
// cell, may take at most twice as long to open as the same number of sites
// spread through the cell: the shortest-distance search sizes its cells by
// the space the sites fill, not by the cell's box.
void BM_TwoTightClusters(benchmark::State& state) {
  LoadBenchResources();
  const int k = int(state.range(0));
  const size_t sites = 2 * size_t(k) * size_t(k) * size_t(k);
  constexpr double kSpacing = 0.006 / 60.0;  // in lengths of the 60 Å edge
  constexpr int kReads = 3;
  QTemporaryDir folder;
  const std::string clusters = folder.filePath("clusters.cif").toStdString(),
                    spread = folder.filePath("spread.cif").toStdString();
  std::vector<std::array<double, 3>> inClusters, through;
  for (const double corner : {0.2, 0.7})
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j)
        for (int l = 0; l < k; ++l)
          inClusters.push_back({corner + i * kSpacing, corner + j * kSpacing, corner + l * kSpacing});
  for (size_t i = 0; i < sites; ++i) {
    const double t = double(i) / double(sites);
    through.push_back({std::fmod(t * 7919.0 * 0.618034, 1.0), std::fmod(t * 104729.0 * 0.754878, 1.0), t});
  }
  if (!WriteP1Structure(clusters, inClusters) || !WriteP1Structure(spread, through))
    return state.SkipWithError("the files could not be written");
  double least[2] = {1e30, 1e30};
  for (auto _ : state) {
    if (!LeastOfReadsInTurn(clusters, spread, kReads, false, int(sites), least))
      return state.SkipWithError("a file gave no crystal");
    state.SetIterationTime(least[0]);
  }
  const double ratio = least[0] / least[1];
  std::printf("%zu sites in two tight cubes %.0f ms, spread through the cell %.0f ms (%.2f x)\n", sites,
              1e3 * least[0], 1e3 * least[1], ratio);
  HoldTwoFileRatio(state, "over_spread", ratio, kAllowedClustersOverSpread,
                   "sites in two tight clusters take longer than the same number spread through the cell");
}
BENCHMARK(BM_TwoTightClusters)->Arg(26)->Arg(33)->Arg(41)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
