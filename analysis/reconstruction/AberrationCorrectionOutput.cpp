#include "analysis/reconstruction/AberrationCorrectionOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <numbers>

#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/numeric/TextLines.h"
#include "image/TImage.h"
#include "image/TImageStack.h"

namespace aberration_output {

constexpr double kDegree = std::numbers::pi / 180.0;

bool DescribesSeries(const TIERecord& r) { return r.baseName != QStringLiteral(" -") && r.inputValid; }

// The entries of the focus lists that exist (at most numImages).
int FocusCount(const TIERecord& r) { return r.arraysAllocated ? r.numImages : 0; }

void MoveFocusList(float*& list, int n, float shift) {
  if (!list) {
    list = new float[size_t(n)];
    for (int i = 0; i < n; ++i) list[i] = 0.0f;
  }
  for (int i = 0; i < n; ++i) list[i] += shift;
}

} // namespace aberration_output


void AddAberrationVector(float& magnitude, float& angleDegrees, float addMagnitude, float addAngleDegrees, int m) {
  const std::complex<double> sum = std::polar(double(magnitude), m * angleDegrees * aberration_output::kDegree) +
                                   std::polar(double(addMagnitude), m * addAngleDegrees * aberration_output::kDegree);
  const double length = std::abs(sum);
  // Below the float resolution of the parts the sum is a cancellation.
  const double scale = std::abs(double(magnitude)) + std::abs(double(addMagnitude));
  if (length <= scale * 1e-6) {
    magnitude = 0.0f;
    angleDegrees = 0.0f;
    return;
  }
  magnitude = float(length);
  angleDegrees = float(std::arg(sum) / aberration_output::kDegree / m);
}

void AddCorrectionToRecord(TIERecord& record, const AberrationCorrectionValues& now,
                           const AberrationCorrectionValues& before) {
  TMicroscope& m = record.microscope;
  const float focus = now.focusShift - before.focusShift;
  m.focus += focus;
  m.focusEnd += focus;
  // The change is what `now` adds and `before` takes away.
  AddAberrationVector(m.astig2, m.astig2Angle, now.twoFold, now.twoFoldAngle, 2);
  AddAberrationVector(m.astig2, m.astig2Angle, -before.twoFold, before.twoFoldAngle, 2);
  AddAberrationVector(m.astig3, m.astig3Angle, now.threeFold, now.threeFoldAngle, 3);
  AddAberrationVector(m.astig3, m.astig3Angle, -before.threeFold, before.threeFoldAngle, 3);
  AddAberrationVector(m.coma, m.comaAngle, now.coma, now.comaAngle, 1);
  AddAberrationVector(m.coma, m.comaAngle, -before.coma, before.comaAngle, 1);
  if (!aberration_output::DescribesSeries(record) || focus == 0.0f || record.numImages < 1) return;
  const int n = record.numImages;
  if (!record.arraysAllocated) {
    record.allocateArrays(n);
    for (int i = 0; i < n; ++i) record.startFocus[i] = record.focus[i] = 0.0f;
  }
  aberration_output::MoveFocusList(record.startFocus, n, focus);
  aberration_output::MoveFocusList(record.focus, n, focus);
}

int NearestSeriesImage(const TIERecord& record, float focus) {
  const int n = std::min(record.numImagesToUse, aberration_output::FocusCount(record));
  if (n < 1 || !record.startFocus) return -1;
  int best = -1;
  double distance = 1e20;
  for (int k = 0; k < n; ++k) {
    const double d = std::fabs(double(focus) - record.startFocus[k]);
    if (d < distance) {
      distance = d;
      best = k;
    }
  }
  return best;
}

TRect SeriesCropRect(const TIERecord& r) {
  const FRect& f = r.reconstructionRect;
  const double w = double(r.imageWidth), h = double(r.imageHeight);
  return TRect(inear(w * f.left), inear(h * f.top), inear(w * f.right), inear(h * f.bottom));
}

std::optional<TArray> ExperimentalSeriesImage(const TIERecord& record, const TImageStack* stack, float focus,
                                              const TRect* selection, QString* unreadable) {
  const int k = NearestSeriesImage(record, focus);
  if (k < 0) return std::nullopt;
  std::unique_ptr<TImage> read;
  const TImage* source = nullptr;
  if (stack) {
    if (k >= stack->NumberOfImages()) return std::nullopt;
    source = stack->GetImage(k);
  } else {
    const QString path = SeriesImagePath(record, k);
    if (unreadable && *unreadable == path) return std::nullopt;
    read.reset(ReadSeriesImage(record, path));
    if (!read && unreadable) *unreadable = path;
    source = read.get();
  }
  if (!source || !source->GetArray()) return std::nullopt;
  const TArray& whole = *source->GetArray();
  const FRect& f = record.reconstructionRect;
  const bool fullFrame = f.top == 0.0 && f.left == 0.0 && f.bottom == 1.0 && f.right == 1.0;
  TRect crop = SeriesCropRect(record);
  TArray e = fullFrame ? TArray(whole) : TArray(whole, &crop);
  e.MakeReal();
  if (record.imageShifts) e.ShiftOrigin(float(record.imageShifts[k].x), float(record.imageShifts[k].y));
  const double mean = e.Mean();
  if (std::fabs(mean) > 0.001) e /= float(mean);
  else e += 1.0f;
  e.InvalidateStatistics();
  if (selection) {
    TRect r = *selection;
    r.right = std::min(r.right, e.Width());
    r.bottom = std::min(r.bottom, e.Height());
    if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
    return TArray(e, &r);
  }
  return e;
}

void PlaceExperimentalHalf(TArray& calculated, const TArray* experimental) {
  const int w = calculated.Width(), h = calculated.Height(), half = w / 2;
  const float mean = float(calculated.Mean());
  for (int r = 0; r < h; ++r)
    for (int c = half; c < 2 * half; ++c) {
      float v = mean;
      if (experimental && r < experimental->Height() && c < experimental->Width())
        v = experimental->data[size_t(r) * size_t(experimental->Width()) + size_t(c)];
      calculated.data[size_t(r) * size_t(w) + size_t(c)] = v;
    }
  calculated.InvalidateStatistics();
}

QString NumberedSeriesName(const TIERecord& record, const QString& base, int i, const QString& suffix) {
  const int number = i + record.firstIndex;
  QString digits;
  switch (record.numberFormat) {
  case 1: digits = QString::asprintf("%02d", number); break;
  case 2: digits = QString::asprintf("%03d", number); break;
  default: digits = QString::number(number); break;
  }
  return base + digits + suffix;
}

int WriteRecreatedFocalSeries(const TArray& wave, const TIERecord& record, const QString& folder, const QString& base,
                              bool linear) {
  const int n = std::min(record.numImagesToUse, aberration_output::FocusCount(record));
  if (n < 1 || !record.startFocus) return 0;
  TMicroscope m = RecordMicroscopeInImagingUnits(record.microscope);
  TImage result(wave.Width(), wave.Height(), FloatData, nullptr, 90.0f);
  int written = 0;
  for (int i = 0; i < n; ++i) {
    m.focus = record.startFocus[i];
    if (!CalculateImageFromWaveFunction(&wave, &m, record.sampling, result.GetArray(), linear)) break;
    result.mData = result.GetArray()->data;
    QString path = folder + QLatin1Char('/') + NumberedSeriesName(record, base, i, QStringLiteral(".raw"));
    if (!result.Export(path, FloatData, false)) {
      PutMessage(QStringLiteral("Error writing %1").arg(QFileInfo(path).fileName()));
      break;
    }
    ++written;
  }
  return written;
}

AberrationParameters AberrationParametersOf(float sampling, const TMicroscope& m,
                                            const AberrationCorrectionValues& values) {
  AberrationParameters p;
  p.sampling = sampling;
  p.voltage = m.voltage;
  p.cs = m.cs;
  p.cs5 = m.cs5;
  p.focusSpread = m.delta;
  p.divergence = m.divergence;
  p.aperture = m.outerAperture;
  p.values = values;
  return p;
}

QString AberrationParameterText(const AberrationParameters& p) {
  const AberrationCorrectionValues& v = p.values;
  QString t;
  t += QString::asprintf("Sampling [Angstrom]:\t\t%.4f\n", double(p.sampling));
  t += QString::asprintf("Microscope Voltage [kV]:\t%.0f\n", double(p.voltage));
  t += QString::asprintf("Microscope Cs [mm]:\t\t%.4f\n", double(p.cs));
  t += QString::asprintf("Microscope Cs5 [mm]:\t\t%.4f\n", double(p.cs5));
  t += QString::asprintf("Microscope Spread of focus [Angstrom]:\t\t%.1f\n", double(p.focusSpread));
  t += QString::asprintf("Microscope Convergence angle [mrad]:\t\t%.4f\n", double(p.divergence));
  t += QString::asprintf("Microscope Aperture [1/Angstrom]:\t\t%.4f\n", double(p.aperture));
  t += QString::asprintf("Corrected Offset of Focus Plane [Angstrom]:\t\t%.1f\n", double(v.focusShift));
  t += QString::asprintf("Corrected 2-fold Astigmatism, Value [Angstrom] and Angle [Deg.]:\t\t%.0f\t%.1f\n",
                         double(v.twoFold), double(v.twoFoldAngle));
  t += QString::asprintf("Corrected 3-fold Astigmatism, Value [Angstrom] and Angle [Deg.]:\t\t%.0f\t%.1f\n",
                         double(v.threeFold), double(v.threeFoldAngle));
  t += QString::asprintf("Corrected Coma, Value [Angstrom] and Angle [Deg.]:\t\t%.0f\t%.1f\n", double(v.coma),
                         double(v.comaAngle));
  return t;
}

bool WriteAberrationParameterFile(const QString& path, const AberrationParameters& p) {
  QSaveFile file(path);
  const QByteArray text = AberrationParameterText(p).toLatin1();
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    PutMessage(QStringLiteral("Error writing %1").arg(QFileInfo(path).fileName()));
    return false;
  }
  return true;
}

std::optional<AberrationParameters> ReadAberrationParameterFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage(QStringLiteral("Error reading %1: %2").arg(name, file.errorString()));
    return std::nullopt;
  }
  QByteArray text = file.readAll();
  text.append('\0');
  char* cursor = text.data();
  AberrationParameters p;
  AberrationCorrectionValues& v = p.values;
  float* single[] = {&p.sampling, &p.voltage, &p.cs, &p.cs5, &p.focusSpread, &p.divergence, &p.aperture,
                     &v.focusShift};
  float* pairs[][2] = {{&v.twoFold, &v.twoFoldAngle}, {&v.threeFold, &v.threeFoldAngle}, {&v.coma, &v.comaAngle}};
  auto refuse = [&](int line, const char* reason) {
    PutMessage(QStringLiteral("Error reading %1: line %2 %3").arg(name).arg(line).arg(QLatin1String(reason)));
    return std::nullopt;
  };
  for (int line = 1; line <= 11; ++line) {
    char buffer[512];
    if (!ReadLine(buffer, sizeof buffer, &cursor)) return refuse(line, "is missing");
    const char* colon = std::strchr(buffer, ':');
    if (!colon) return refuse(line, "has no : after its label");
    float a = 0.0f, b = 0.0f;
    const int wanted = line <= 8 ? 1 : 2;
    if (std::sscanf(colon + 1, "%f %f", &a, &b) < wanted || !std::isfinite(a) || !std::isfinite(b))
      return refuse(line, wanted == 1 ? "does not hold a number" : "does not hold two numbers");
    if (line <= 8) {
      *single[line - 1] = a;
    } else {
      *pairs[line - 9][0] = a;
      *pairs[line - 9][1] = b;
    }
  }
  return p;
}
