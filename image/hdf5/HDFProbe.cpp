#include "image/hdf5/HDFProbe.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <H5Cpp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFInspectorData.h"

namespace {

QMutex gProbeMutex;
QString gProgram;
QStringList gLeadingArguments;

constexpr const char* kResultPrefix = "quorin-hdf5-probe ";

// Reads at most kHDFProbeReadBytes of the first plane of a numeric dataset
// (the first rows over its first two dimensions), so that the library's read
// path meets the dataset's real layout even where the preview is too large.
void readBoundedFirstPlane(H5::H5File& file, const QString& path) {
  try {
    H5::DataSet ds = file.openDataSet(path.toUtf8().constData());
    H5::DataSpace space = ds.getSpace();
    const int rank = space.getSimpleExtentNdims();
    if (rank < 1) return;
    // Only the number types the inspector shows.
    if (!HDFReadableNumbers(ds.getDataType().getId())) return;
    std::vector<hsize_t> dims(size_t(rank), 0), start(size_t(rank), 0), count(size_t(rank), 1);
    space.getSimpleExtentDims(dims.data());
    for (hsize_t d : dims)
      if (d == 0) return;
    const hsize_t columns = rank >= 2 ? dims[1] : dims[0];
    const hsize_t rowBytes = columns * 8;
    const hsize_t rows = std::max<hsize_t>(1, std::min<hsize_t>(rank >= 2 ? dims[0] : 1, hsize_t(kHDFProbeReadBytes) / std::max<hsize_t>(rowBytes, 1)));
    if (rank >= 2) {
      count[0] = rows;
      count[1] = std::min<hsize_t>(columns, hsize_t(kHDFProbeReadBytes) / 8);
    } else {
      count[0] = std::min<hsize_t>(columns, hsize_t(kHDFProbeReadBytes) / 8);
    }
    space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
    hsize_t n = 1;
    for (hsize_t c : count) n *= c;
    std::vector<double> buffer(static_cast<size_t>(n));
    H5::DataSpace memory(1, &n);
    ds.read(buffer.data(), H5::PredType::NATIVE_DOUBLE, memory, space);
  } catch (const H5::Exception&) {
    // A dataset the library cannot read is shown as such by the inspector.
  }
}

// What opening the file in the inspector does first: the listing, every
// group's and dataset's description with its attributes, every attribute,
// the EMD calibration and the (bounded) preview of every dataset.
} // namespace

QString ExamineHDFFile(const QString& path) {
  QString error;
  HDFFileContent* content = ListHDFFile(path, false, &error);
  if (!content) return error.isEmpty() ? QStringLiteral("Error reading %1: its objects cannot be listed").arg(path) : error;
  HDFInspectorData data(content);
  data.mSliceByteLimit = kHDFProbeReadBytes;
  data.linkNodes();
  std::vector<HDFFileObject*> nodes;
  for (int i = 0; i < content->objects.count; ++i)
    if (HDFFileObject* node = content->objects.GetObject(i)) nodes.push_back(node);
  for (HDFFileObject* node : nodes) {
    QString text;
    for (int a = 0; a < node->attributes.count; ++a)
      if (const h5Object* attribute = node->attributes.GetObject(a)) data.describeAttribute(attribute->name, node->name, &text);
    if (node->kind == kHDFGroupKind) {
      data.describeGroup(node->name, 0, &text);
    } else if (node->kind == kHDFDataSetKind) {
      const HDFDatasetDescription d = data.describeDataset(node->name);
      if (!d.opened) continue;
      data.prepareEMDGroup(node->name, d.rank);
      data.readCurrentSlice(HDFSelectors());
      readBoundedFirstPlane(*content->file, node->name);
    }
  }
  return QString();
}

int RunHDFProbe(const QString& path) {
  H5::Exception::dontPrint();
  QString error;
  try {
    error = ExamineHDFFile(path);
  } catch (const std::exception& e) {
    error = QStringLiteral("Error reading %1: %2").arg(path, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    error = QStringLiteral("Error reading %1").arg(path);
  }
  const QByteArray line = kResultPrefix + (error.isEmpty() ? QByteArray("ok") : "error " + error.toUtf8()) + "\n";
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
  return error.isEmpty() ? 0 : 1;
}

void SetHDFProbeCommand(const QString& program, const QStringList& leadingArguments) {
  QMutexLocker lock(&gProbeMutex);
  gProgram = program;
  gLeadingArguments = leadingArguments;
}

QString HDFProbeProgram() {
  QMutexLocker lock(&gProbeMutex);
  return gProgram;
}

bool ProbeHDFFile(const QString& path, QString* error, int timeLimitMs) {
  QString program;
  QStringList arguments;
  {
    QMutexLocker lock(&gProbeMutex);
    program = gProgram;
    arguments = gLeadingArguments;
  }
  if (program.isEmpty()) return true;
  const QString name = QFileInfo(path).fileName();
  auto refuse = [&](const QString& why) {
    if (error) *error = QStringLiteral("Error reading %1: %2").arg(name, why);
    return false;
  };
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.setStandardErrorFile(QProcess::nullDevice());
  // The file name is an argument of its own, never interpreted by a shell.
  child.start(program, arguments << QString::fromLatin1(kHDFProbeArgument) << path);
  if (!child.waitForStarted(timeLimitMs)) return refuse(QStringLiteral("the file could not be examined"));
  if (!child.waitForFinished(timeLimitMs)) {
    child.kill();
    child.waitForFinished(1000);
    return refuse(QStringLiteral("examining the file took longer than %1 s").arg(timeLimitMs / 1000.0));
  }
  if (child.exitStatus() == QProcess::CrashExit)
    return refuse(QStringLiteral("the HDF5 library fails on this file"));
  const QByteArray out = child.readAllStandardOutput();
  const int at = out.lastIndexOf(kResultPrefix);
  const QByteArray result = at < 0 ? QByteArray() : out.mid(at + int(qstrlen(kResultPrefix))).trimmed();
  if (child.exitCode() == 0 && result == "ok") return true;
  if (result.startsWith("error ")) {
    if (error) *error = QString::fromUtf8(result.mid(6));
    return false;
  }
  return refuse(QStringLiteral("the file could not be examined"));
}
