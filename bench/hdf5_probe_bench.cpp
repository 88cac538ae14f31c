// What the HDF5 probe adds to opening a small file: the file examined in
// this process (the floor) against the same examination in the probe child
// (the program started in its probe mode). The child may add at most 0.3 s;
// the run reports an error when it adds more. And the examination of a file
// declaring a huge dataset with nothing written: it reads a bounded part, so
// it may take at most a second.
#include <benchmark/benchmark.h>

#include <hdf5.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <vector>

#include "image/hdf5/HDFImageWriters.h"
#include "image/hdf5/HDFProbe.h"

namespace {

constexpr double kMaximumOverheadSeconds = 0.3;

// A small HDF5 image file of the kind the program writes.
QString SmallFile(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("small.hdf"));
  std::vector<float> pixels(256 * 256, 1.0f);
  const double calibration[2] = {0.1, 0.1};
  SaveHDFImageFile(path, QStringLiteral("/small"), pixels.data(), 256, 256, false, QStringLiteral("nm"), calibration);
  return path;
}

// The program beside this benchmark's folder: build/app/quorin.
QString Program() {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return QFileInfo(self).absolutePath() + QStringLiteral("/../app/quorin");
}

double SecondsOf(const std::function<void()>& f) {
  QElapsedTimer clock;
  clock.start();
  f();
  return double(clock.nsecsElapsed()) * 1e-9;
}

void BM_ExamineInProcess(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = SmallFile(dir);
  for (auto _ : state) benchmark::DoNotOptimize(ExamineHDFFile(path));
}
BENCHMARK(BM_ExamineInProcess)->Unit(benchmark::kMillisecond);

void BM_ExamineInProbeChild(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = SmallFile(dir);
  if (!QFileInfo::exists(Program())) {
    state.SkipWithError("the quorin program is not built");
    return;
  }
  SetHDFProbeCommand(Program());
  double overhead = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double child = SecondsOf([&] {
      QString error;
      if (!ProbeHDFFile(path, &error)) state.SkipWithError(qPrintable(error));
    });
    state.PauseTiming();
    const double floor = SecondsOf([&] { ExamineHDFFile(path); });
    state.ResumeTiming();
    overhead += child - floor;
    ++runs;
  }
  SetHDFProbeCommand(QString());
  const double mean = runs ? overhead / double(runs) : 0.0;
  state.counters["overhead_s"] = mean;
  if (mean > kMaximumOverheadSeconds) state.SkipWithError("the probe child adds more than 0.3 s to opening a small file");
}
BENCHMARK(BM_ExamineInProbeChild)->Unit(benchmark::kMillisecond)->Iterations(10);

constexpr double kMostSecondsForAHugeDataset = 1.0;

void WriteIntAttribute(hid_t object, const char* name, int value) {
  const hid_t space = H5Screate(H5S_SCALAR);
  const hid_t attribute = H5Acreate2(object, name, H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(attribute, H5T_NATIVE_INT, &value);
  H5Aclose(attribute);
  H5Sclose(space);
}

void WriteTextAttribute(hid_t object, const char* name, const char* text) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, std::strlen(text));
  const hid_t space = H5Screate(H5S_SCALAR);
  const hid_t attribute = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
  H5Awrite(attribute, type, text);
  H5Aclose(attribute);
  H5Sclose(space);
  H5Tclose(type);
}

// An EMD data group declaring 46340 x 46340 floats (8.6 GB) of which nothing
// is written, with its two axes.
QString UnwrittenHugeFile(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("unwritten.emd"));
  const hid_t file = H5Fcreate(path.toUtf8().constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  WriteIntAttribute(file, "version_major", 0);
  WriteIntAttribute(file, "version_minor", 2);
  const hid_t data = H5Gcreate2(file, "data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  const hid_t group = H5Gcreate2(data, "image", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  WriteIntAttribute(group, "emd_group_type", 1);
  const hsize_t huge[2] = {46340, 46340};
  hid_t space = H5Screate_simple(2, huge, nullptr);
  H5Dclose(H5Dcreate2(group, "data", H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
  H5Sclose(space);
  const hsize_t two = 2;
  const float axis[2] = {0.0f, 1.0f};
  for (const char* name : {"dim1", "dim2"}) {
    space = H5Screate_simple(1, &two, nullptr);
    const hid_t dim = H5Dcreate2(group, name, H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(dim, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, axis);
    WriteTextAttribute(dim, "name", name[3] == '1' ? "axis1" : "axis2");
    WriteTextAttribute(dim, "units", "[n_m]");
    H5Dclose(dim);
    H5Sclose(space);
  }
  H5Gclose(group);
  H5Gclose(data);
  H5Fclose(file);
  return path;
}

void BM_ExamineUnwrittenHugeDataset(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = UnwrittenHugeFile(dir);
  double seconds = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    seconds += SecondsOf([&] {
      const QString message = ExamineHDFFile(path);
      if (!message.isEmpty()) state.SkipWithError(qPrintable(message));
    });
    ++runs;
  }
  const double mean = runs ? seconds / double(runs) : 0.0;
  state.counters["seconds"] = mean;
  if (mean > kMostSecondsForAHugeDataset)
    state.SkipWithError("examining a huge unwritten dataset takes more than a second: more than a bounded part is read");
}
BENCHMARK(BM_ExamineUnwrittenHugeDataset)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
