#include "simulation/document/LayeredStructureFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/numeric/Random.h"
#include "core/numeric/TextLines.h"
#include "crystal/Atoms.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/multislice/StackingInfo.h"

namespace {

constexpr int kLineSize = 512;  // 511 characters and the terminator
constexpr int kEntriesPerLine = 30;

bool Fail(TQuorixDataRec& record, const char* text) {
  StructureFileReadError(text);
  record.valid = false;
  return false;
}

void Append(QByteArray& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(QByteArray& out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out.append(text, std::clamp(n, 0, int(sizeof text) - 1));
}

// The lines left in the text (empty lines not counted), without moving.
long RemainingLines(char* cursor) {
  char line[kLineSize];
  long n = 0;
  while (ReadLine(line, kLineSize, &cursor)) ++n;
  return n;
}

// Blue, green, red drawn in turn, each in a statement of its own, so that a
// seeded stream gives one colour whatever the compiler.
QColor RandomColour() {
  const float blue = float(ran1());
  const float green = float(ran1());
  const float red = float(ran1());
  return QColor::fromRgbF(red, green, blue);
}

float Fraction(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// File texts are UTF-8 when they are valid UTF-8, else Latin-1 (older files).
QString DecodePath(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes);
  return text;
}

// Thickness, the path between the first and the last double quote (or the
// first word when the line holds no two quotes), and the colour after it; a
// line without colour keeps a random one.
bool ReadCurrentLayer(const char* line, TLayerRecord& layer) {
  char word[kLineSize] = {0};
  float thickness = 0.0f;
  int consumed = 0;
  if (std::sscanf(line, "%f %511s%n", &thickness, word, &consumed) < 2) return false;
  const char* colours = line + consumed;
  const char* first = std::strchr(line, '"');
  const char* last = std::strrchr(line, '"');
  if (first && last && first != last) {
    layer.path = DecodePath(QByteArray(first + 1, int(last - first - 1)));
    colours = last + 1;
  } else {
    layer.path = DecodePath(QByteArray(word));
  }
  layer.thickness = thickness;
  layer.color = RandomColour();
  float red = 0, green = 0, blue = 0;
  if (std::sscanf(colours, "%f %f %f", &red, &green, &blue) == 3)
    layer.color = QColor::fromRgbF(Fraction(red), Fraction(green), Fraction(blue));
  return true;
}

// Thickness and a name; a name without a slash lies beside the layered
// file, and a name without "pout" in its suffix gets ".pout".
bool ReadOldLayer(const char* line, const QString& folder, TLayerRecord& layer) {
  char name[kLineSize] = {0};
  float thickness = 0.0f;
  short unused1 = 0;
  int unused2 = 0;
  if (std::sscanf(line, "%f %511s %hd %d", &thickness, name, &unused1, &unused2) < 2) return false;
  QString path = DecodePath(QByteArray(name));
  if (!path.contains('/')) path = folder + "/" + path;
  if (!QFileInfo(path).suffix().contains("pout", Qt::CaseInsensitive)) path += ".pout";
  layer.path = path;
  layer.thickness = thickness;
  layer.color = RandomColour();
  return true;
}

// m layer numbers, whatever the line ends between them; each names one of
// the n layers.
bool ReadSequence(char** cursor, long m, long n, TStackingInfo& stacking) {
  char* p = *cursor;
  for (long i = 0; i < m; ++i) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(p, &end, 10);
    if (end == p || errno != 0 || value < 1 || value > n) return false;
    stacking.sequence.append(int32_t(value));
    p = end;
  }
  *cursor = p;
  return true;
}

// After the sequence the rest of its last line is the microscope line only
// when it is longer than 7 characters; otherwise reading goes on at the next
// line.
void SkipSequenceLineEnd(char** cursor) {
  char* p = *cursor;
  char* end = p;
  while (*end && *end != '\n' && *end != '\r') ++end;
  if (end - p <= 7) *cursor = end;
}

// The calculation lines after the optic axis: each may be missing, and a
// value that does not convert keeps its default.
void ReadCalculationLines(char** cursor, TQuorixDataRec& r) {
  char line[kLineSize];
  r.monoLayer = 0;
  if (!ReadLine(line, kLineSize, cursor)) return;
  short state = r.calculationState;
  if (std::sscanf(line, "%hd", &state) == 1) r.calculationState = state == 15 ? 31 : state;

  if (!ReadLine(line, kLineSize, cursor)) return;
  float v[3] = {r.vibration[0], r.vibration[1], r.vibration[2]};
  const int nv = std::sscanf(line, "%f %f %f", &v[0], &v[1], &v[2]);
  if (nv == 1) v[1] = v[0], v[2] = 0.0f;
  if (nv >= 1 && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
    std::copy(v, v + 3, r.vibration);

  if (!ReadLine(line, kLineSize, cursor)) return;
  long mode = 0;
  if (std::sscanf(line, "%ld", &mode) == 1 && mode >= 1 && mode <= 3) {
    r.absorptionMode = int32_t(mode);
    int flag = 0;
    if (mode == 3)
      std::sscanf(line, "%ld %f %f %f %d", &mode, &r.absorptionParameters[0], &r.absorptionParameters[1],
                  &r.absorptionParameters[2], &flag);
    else if (mode == 2)
      std::sscanf(line, "%ld %f %d", &mode, &r.absorptionParameter, &flag);
    r.absorptionOn = flag != 0;
  }

  if (!ReadLine(line, kLineSize, cursor)) return;
  float intensity = 8.0f;
  if (std::sscanf(line, "%f", &intensity) == 1)
    r.minLensIntensity = (intensity >= 1.0f && intensity <= 16.0f) ? intensity : 8.0f;
}

bool CellIsSound(const TQuorixDataRec& r) {
  const double cell[6] = {r.a, r.b, r.c, r.alpha, r.beta, r.gamma};
  if (RefusedCellEntry(cell) >= 0) return false;
  return r.gMax > 0.0f && std::isfinite(r.gMax);
}

}  // namespace

QByteArray FormatLayeredStructureText(const TQuorixDataRec& r, const TStackingInfo* stacking, bool hasPhasePlate) {
  QByteArray out;
  const qsizetype layers = stacking ? stacking->layers.size() : 0;
  const qsizetype entries = stacking ? stacking->sequence.size() : 0;
  Append(out, "Quorin Layered Structure File\n1\n");
  Append(out, "%f %f %f %f %f %f\n", r.a, r.b, r.c, 90.0, 90.0, r.gamma);
  Append(out, "%f\n0 0 1\n", r.gMax);
  Append(out, "%d %d\n", int(layers), int(entries));
  for (qsizetype i = 0; i < layers; ++i) {
    const TLayerRecord& layer = *stacking->layers[i];
    Append(out, "%f \"", layer.thickness);
    out.append(layer.path.toUtf8());
    Append(out, "\" %.2f %.2f %.2f\n", layer.color.redF(), layer.color.greenF(), layer.color.blueF());
  }
  if (entries > 0) {
    for (qsizetype i = 0; i < entries; ++i) {
      if (i > 0 && i % kEntriesPerLine == 0) out.append('\n');
      Append(out, "%d ", int(stacking->sequence[i]));
    }
    out.append('\n');
  }
  out.append(FormatStructureTextOptics(r, hasPhasePlate));
  Append(out, "%d\n", int(r.calculationState));
  Append(out, "%f %f %f\n", r.vibration[0], r.vibration[1], r.vibration[2]);
  if (r.absorptionMode == 2)
    Append(out, "%d %f %d\n", 2, r.absorptionParameter, r.absorptionOn ? 1 : 0);
  else if (r.absorptionMode == 3)
    Append(out, "%d %f %f %f %d\n", 3, r.absorptionParameters[0], r.absorptionParameters[1],
           r.absorptionParameters[2], r.absorptionOn ? 1 : 0);
  else
    Append(out, "%d\n", 1);
  Append(out, "%f\n", r.minLensIntensity);
  return out;
}

bool ReadLayeredStructureText(const char* text, const QString& filePath, TQuorixDataRec& r,
                              TStackingInfo& stacking) {
  qDeleteAll(stacking.layers);
  stacking.layers.clear();
  stacking.sequence.clear();
  r.valid = true;
  char* cursor = const_cast<char*>(text ? text : "");
  char line[kLineSize];

  if (!ReadLine(line, kLineSize, &cursor)) return Fail(r, "Error reading the title line");
  std::memset(r.title, 0, sizeof r.title);
  std::strncpy(r.title, line, sizeof r.title - 1);
  const bool oldLayout = std::strstr(r.title, "Quorix") || !std::strstr(r.title, "Quorin");

  ReadLine(line, kLineSize, &cursor);  // "1"
  if (!ReadLine(line, kLineSize, &cursor) ||
      std::sscanf(line, "%f %f %f %f %f %f", &r.a, &r.b, &r.c, &r.alpha, &r.beta, &r.gamma) != 6)
    return Fail(r, "Error reading a,b,c,alpha,beta,gamma");
  if (!ReadLine(line, kLineSize, &cursor) || std::sscanf(line, "%f", &r.gMax) != 1)
    return Fail(r, "Error reading g-max");
  // A cell without volume or a g-max of 0 would divide by zero later.
  if (!CellIsSound(r)) return Fail(r, "Error reading a,b,c,alpha,beta,gamma");

  double zone[3] = {0, 0, 0};
  if (!ReadLine(line, kLineSize, &cursor) || std::sscanf(line, "%lf %lf %lf", &zone[0], &zone[1], &zone[2]) != 3)
    return Fail(r, "Error reading the zone axis");
  std::copy(zone, zone + 3, r.zoneValues);
  r.zoneValues[3] = 0.0;
  r.layered = true;

  long n = 0, m = 0;
  if (!ReadLine(line, kLineSize, &cursor) || std::sscanf(line, "%ld %ld", &n, &m) != 2 || n < 0 || m < 0 ||
      n > RemainingLines(cursor) || m > long(std::strlen(cursor)))
    return Fail(r, "Error reading the number of phase gratings or number of slices");

  const QString folder = QFileInfo(filePath).absolutePath();
  for (long i = 0; i < n; ++i) {
    auto* layer = new TLayerRecord;
    const bool read = ReadLine(line, kLineSize, &cursor) &&
                      (oldLayout ? ReadOldLayer(line, folder, *layer) : ReadCurrentLayer(line, *layer));
    if (!read || !(layer->thickness > 0.0f) || !std::isfinite(layer->thickness)) {
      delete layer;
      return Fail(r, "Error reading the slicethicknesses or the names of the layers");
    }
    stacking.layers.append(layer);
  }

  if (!ReadSequence(&cursor, m, n, stacking)) return Fail(r, "Error reading the stacking sequence");
  if (m > 0) SkipSequenceLineEnd(&cursor);
  if (!ReadStructureTextOptics(&cursor, r)) return false;
  ReadCalculationLines(&cursor, r);
  return true;
}

QString LayeredStructureFilePath(const QString& path) {
  const QFileInfo info(path);
  if (info.suffix().compare("lay", Qt::CaseInsensitive) == 0) return path;
  return info.absolutePath() + "/" + info.completeBaseName() + ".lay";
}
