#include "image/PeakFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "core/numeric/TextLines.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TPeak3D.h"
#include "image/TPeakArray.h"
#include "image/TSelection.h"

namespace peakFiles {

// The microscope and imaging records that close every peak structure file.
constexpr char kStructureTail[] =
    "CM300 0.6 30.0 0.2\n800.0\n0.0 0.0\n10.0\nNO\n-400.0\n1.25\n 0.0 0.0 0.0 0.0\nx,y,z\n1\n0.0";
static_assert(sizeof kStructureTail - 1 == 81, "the tail is 81 bytes");

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
}

bool WriteWhole(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && file.commit();
  if (!ok) PutMessage(("Error writing " + path.toStdString()).c_str());
  return ok;
}

// The text of a file with a closing NUL, or nothing after the message.
bool ReadText(const QString& path, std::vector<char>& text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage(("Unable to open file " + path.toStdString() + ": " + file.errorString().toStdString()).c_str());
    return false;
  }
  const QByteArray bytes = file.readAll();
  text.assign(bytes.begin(), bytes.end());
  text.push_back('\0');
  return true;
}

QString AskOpen(const char* caption) {
  const auto& open = GetPeakListHooks().chooseOpenFile;
  if (!open) return QString();
  const QString folder = QSettings().value("images/opendirectory").toString();
  return open(caption, folder, "Text Files (*)");
}

QString AskStructureFile(const QString& name) {
  const auto& save = GetPeakListHooks().chooseSaveFile;
  if (!save) return QString();
  QString folder = QSettings().value("simulation/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  return save("Save File As", folder + "/" + name, "Text Files (*.at)", "at");
}

// The frame of the structure and binary kinds.
struct Frame {
  double left = 0.0, top = 0.0;
  int width = 512, height = 512;
  float cal = 1.0f;
};

Frame FrameOf(TPeakArray* array) {
  Frame f;
  TImage* image = array->GetImage();
  if (!image || !image->GetArray()) return f;
  f.width = image->GetArray()->width;
  f.height = image->GetArray()->height;
  f.cal = image->mCalibrationX;
  if (image->mCalibrationUnit == 2) f.cal /= 10.0f;
  const auto& selectionOf = GetPeakListHooks().selection;
  TSelection* selection = selectionOf ? selectionOf(array->GetWindow(), array->GetDrawingArea()) : nullptr;
  if (selection) {
    const TRect r(selection->selectionRect);
    f.left = r.left;
    f.top = r.top;
    f.width = r.right - r.left;
    f.height = r.bottom - r.top;
  }
  return f;
}

}  // namespace peakFiles

QString CompletePeakFilePath(const QString& path, const QString& ext) {
  const QFileInfo info(path);
  if (info.suffix() == ext) return path;
  return info.absolutePath() + "/" + info.fileName() + "." + ext;
}

// ---- 2-D writers ---------------------------------------------------------------------------

bool TPeakArray::Save(const QString& given, int32_t kind) {
  using namespace peakFiles;
  static const char* const kExtensions[] = {"txt", "at", "smp"};
  if (kind < 0 || kind > 2 || given.isEmpty()) return false;
  const QString path = CompletePeakFilePath(given, kExtensions[kind]);
  std::string bytes;
  const int n = std::max(count, 0);
  if (kind == PeakTextFile) {
    bytes = "X\tY\tIntensity\n";
    for (int i = 0; i < n; ++i)
      Append(bytes, "%f\t%f\t%f\n", double(x[size_t(i)]), double(y[size_t(i)]), double(value[size_t(i)]));
  } else {
    const Frame f = FrameOf(this);
    if (kind == PeakStructureFile) {
      Append(bytes, "peaks.at\n1\n%f %f 1.0 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n%d 1\n", double(f.cal * float(f.width)),
             double(f.cal * float(f.height)), n);
      for (int i = 0; i < n; ++i) {
        const float fx = float(double(x[size_t(i)]) - f.left) / float(f.width);
        const double fy = 1.0 - double(float(double(y[size_t(i)]) - f.top) / float(f.height));
        Append(bytes, "1 Cu %f %f 0.0 0.5 1.0\n", double(fx), fy);
      }
      bytes += kStructureTail;
    } else {
      std::vector<float> blocks(size_t(3) * size_t(n));
      for (int i = 0; i < n; ++i) {
        blocks[size_t(i)] = float(double(x[size_t(i)]) - f.width * 0.5);
        blocks[size_t(n + i)] = float(f.height * 0.5 - double(y[size_t(i)]));
        blocks[size_t(2 * n + i)] = value[size_t(i)];
      }
      // Little-endian IEEE floats, whatever the machine.
      for (float v : blocks) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int b = 0; b < 4; ++b) bytes.push_back(char((bits >> (8 * b)) & 0xFF));
      }
    }
  }
  return WriteWhole(path, bytes);
}

bool TPeakArray::SaveAsTextFile() {
  QString path;
  if (!ChooseSaveFile("Save Peaks as Tab-Delimited Text File:", "Peaks.txt", path, FourCharCode("TEXT")) ||
      path.isEmpty())
    return false;
  return Save(path, PeakTextFile);
}

bool TPeakArray::SaveAsQuorixFile() {
  const QString path = peakFiles::AskStructureFile("untitled.at");
  if (path.isEmpty()) return false;
  return Save(path, PeakStructureFile);
}

bool TPeakList::Save(const QString& path, int32_t kind) {
  TPeakArray array(this, nullptr);
  array.SetWindow(GetWindow());
  array.SetDrawingArea(GetDrawingArea());
  return array.Save(path, kind);
}

bool TPeakList::SaveAsTextFile() {
  TPeakArray array(this, nullptr);
  return array.SaveAsTextFile();
}

bool TPeakList::SaveAsQuorixFile() {
  TPeakArray array(this, nullptr);
  array.SetWindow(GetWindow());
  array.SetDrawingArea(GetDrawingArea());
  return array.SaveAsQuorixFile();
}

// ---- readers -------------------------------------------------------------------------------

TImage* ReadPeakListFromFile(QString path) {
  using namespace peakFiles;
  if (path.isEmpty()) path = AskOpen("Open Peak File");
  if (path.isEmpty()) return nullptr;
  std::vector<char> text;
  if (!ReadText(path, text)) return nullptr;
  char* cursor = text.data();
  char line[512];
  if (!ReadLine(line, int(sizeof line), &cursor)) {
    PutMessage(("Error Reading the file " + path.toStdString()).c_str());
    return nullptr;
  }
  std::vector<float> rows;
  auto take = [&rows](const char* l) {
    double px = 0.0, py = 0.0;
    float pv = 0.0f;
    if (std::sscanf(l, "%lf %lf %f", &px, &py, &pv) != 3) return false;
    rows.insert(rows.end(), {float(px), float(py), pv});
    return true;
  };
  // The first line is a heading unless it is a peak.
  if (!take(line)) {
    char w1[32], w2[32], w3[32];
    if (std::sscanf(line, "%31s %31s %31s", w1, w2, w3) < 3) {
      PutMessage(("Error Reading the file " + path.toStdString()).c_str());
      return nullptr;
    }
  }
  while (ReadLine(line, int(sizeof line), &cursor)) take(line);
  const int n = int(rows.size() / 3);
  if (n == 0) return nullptr;
  // Row i holds the file's peak i: the rows a peak-list image of the saved
  // list has, so that a save and a read give the list's own order.
  return new TImage(3, n, rows.data(), 1.0f, FloatData);
}

TListArray<TPeak3D>* Read3DPeakListFromFile(QString path) {
  using namespace peakFiles;
  if (path.isEmpty()) path = AskOpen("Open 3D-Peak File");
  if (path.isEmpty()) return nullptr;
  std::vector<char> text;
  if (!ReadText(path, text)) return nullptr;
  char* cursor = text.data();
  char line[512];
  char w1[32], w2[32], w3[32], w4[32];
  if (!ReadLine(line, int(sizeof line), &cursor) || std::sscanf(line, "%31s %31s %31s %31s", w1, w2, w3, w4) < 4) {
    PutMessage(("Error Reading the file " + path.toStdString()).c_str());
    return nullptr;
  }
  auto* peaks = new TListArray<TPeak3D>;
  while (ReadLine(line, int(sizeof line), &cursor)) {
    double px, py, pz;
    float pv;
    if (std::sscanf(line, "%lf %lf %lf %f", &px, &py, &pz, &pv) != 4) continue;
    auto* peak = new TPeak3D;
    peak->x = px, peak->y = py, peak->z = pz, peak->value = pv;
    peaks->AddObject(peak);
  }
  return peaks;
}

// ---- 3-D writers ---------------------------------------------------------------------------

bool Write3DPeaksTextFile(const QString& given, TListArray<TPeak3D>* peaks) {
  using namespace peakFiles;
  if (!peaks || given.isEmpty()) return false;
  std::string bytes = "X\tY\tZ\tPeakValue\n";
  for (int i = 0; i < peaks->count; ++i) {
    const TPeak3D* p = peaks->GetObject(i);
    if (p)
      Append(bytes, "%f\t%f\t%f\t%f\n", double(float(p->x)), double(float(p->y)), double(float(p->z)),
             double(p->value));
  }
  return WriteWhole(CompletePeakFilePath(given, "txt"), bytes);
}

bool Write3DPeaksStructureFile(const QString& given, TListArray<TPeak3D>* peaks, TImage3D* volume) {
  using namespace peakFiles;
  if (!peaks || !volume || given.isEmpty() || volume->width < 1 || volume->height < 1 || volume->depth < 1)
    return false;
  float cx = volume->samplingX, cy = volume->samplingY, cz = volume->samplingZ;
  if (volume->calibrationUnit == 2) cx /= 10.0f, cy /= 10.0f;
  if (volume->zCalibrationUnit == 2) cz /= 10.0f;
  const double nx = volume->width, ny = volume->height, nz = volume->depth;
  std::string bytes;
  Append(bytes, "Structure File\n1\n%.4f %.4f %.4f 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n%d 1\n",
         double(cx * float(volume->width)), double(cy * float(volume->height)), double(float(volume->depth) * cz),
         int(peaks->count));
  for (int i = 0; i < peaks->count; ++i) {
    const TPeak3D* p = peaks->GetObject(i);
    if (p) Append(bytes, "1 Cu %.4f %.4f %.4f 0.5 1.0\n", p->x / nx, 1.0 - p->y / ny, p->z / nz);
  }
  bytes += kStructureTail;
  return WriteWhole(CompletePeakFilePath(given, "at"), bytes);
}

bool Save3DPeaksAsTextFile(TImage3D* volume) {
  if (!volume || !volume->peaks) return false;
  const auto& save = GetPeakListHooks().chooseSaveFile;
  if (!save) return false;
  QString name = volume->name.isEmpty() ? QStringLiteral("Peaks3D.txt") : volume->name;
  QString folder = QSettings().value("simulation/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  if (!volume->filePath.isEmpty()) {
    const QFileInfo info(volume->filePath);
    name = info.completeBaseName() + "-Peaks3D.txt";
    folder = info.absolutePath();
  }
  const QString path = save("Save Peaks As", folder + "/" + name, "Text Files (*.txt)", "txt");
  return !path.isEmpty() && Write3DPeaksTextFile(path, volume->peaks);
}

bool SavePeaksAsStructureFile(TListArray<TPeak3D>* peaks, TImage3D* volume) {
  if (!peaks || !volume) return false;
  const QString path = peakFiles::AskStructureFile("untitled.at");
  return !path.isEmpty() && Write3DPeaksStructureFile(path, peaks, volume);
}

bool Save3DPeaksAsQuorinFile(TImage3D* volume) {
  return volume && SavePeaksAsStructureFile(volume->peaks, volume);
}
