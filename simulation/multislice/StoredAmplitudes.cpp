#include "simulation/multislice/StoredAmplitudes.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/LittleEndianFields.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// Phase of the (0, 0) beam at the first slice of the current run: the
// phase every beam would gain uniformly, turned back before recording.
float gReferencePhase = 0.0f;

AmplitudeWindowHook& amplitudeWindowHook() {
  static AmplitudeWindowHook hook;
  return hook;
}

void appendInt16(QByteArray& bytes, int16_t value) {
  char b[2];
  qToLittleEndian<qint16>(value, b);
  bytes.append(b, 2);
}

void appendFloat(QByteArray& bytes, float value) {
  quint32 bits;
  std::memcpy(&bits, &value, 4);
  char b[4];
  qToLittleEndian<quint32>(bits, b);
  bytes.append(b, 4);
}

using little_endian_fields::floatAt;
using little_endian_fields::int16At;

} // namespace

// ---- the record -------------------------------------------------------------------------------

TAmplitudeDataRecord& TAmplitudeDataRecord::operator=(const TAmplitudeDataRecord& source) {
  if (this == &source) return *this;
  numThicknesses = source.numThicknesses;
  numBeams = source.numBeams;
  sliceThickness = source.sliceThickness;
  delete[] beams;
  beams = nullptr;
  if (source.beams && source.numBeams > 0) {
    beams = new TStoredBeam[size_t(source.numBeams)];
    std::copy(source.beams, source.beams + source.numBeams, beams);
  }
  delete thicknesses;
  thicknesses = source.thicknesses ? new TArray(*source.thicknesses) : nullptr;
  return *this;
}

TAmplitudeDataRecord::~TAmplitudeDataRecord() {
  delete[] beams;
  delete thicknesses;
}

AmplitudeWindowHook SetAmplitudeWindowHook(AmplitudeWindowHook hook) {
  AmplitudeWindowHook previous = amplitudeWindowHook();
  amplitudeWindowHook() = std::move(hook);
  return previous;
}

// ---- recording ----------------------------------------------------------------------------------

void TSimulation::StoreAmplitudesAndPhases() {
  if (!fWaveFunction || !fWaveFunction->IsComplex() || !fStoredBeamIndices || fNumStoredBeams <= 0 || !fSpecimen)
    return;
  const int beams = fNumStoredBeams, slices = fTotalSlices;
  const int s = fCurrentSlice;
  if (s < 0 || s >= slices) return;
  const TArray& wave = *fWaveFunction;
  if (s == 0) gReferencePhase = std::atan2(*wave.GetImagHK(0, 0), *wave.GetRealHK(0, 0));
  const float theta = float(s + 1) * gReferencePhase;
  const float cosTheta = std::cos(theta), sinTheta = std::sin(theta);

  // An array kept from an earlier series may be of another size: the run
  // records into one of S·B elements.
  const int count = slices * beams;
  if (!fStoredAmplitudes || !fStoredAmplitudes->IsComplex() || fStoredAmplitudes->Count() != count) {
    delete fStoredAmplitudes;
    fStoredAmplitudes = new TArray(count, ComplexArraySpace);
  }

  TMatrix inverse;
  InvertMatrix(fSpecimen->mLatticeTransform, inverse);
  const int nx = wave.Width(), ny = wave.Height();
  Cmplx* stored = fStoredAmplitudes->ComplexData();
  for (int b = 0; b < beams; ++b) {
    const TStoredBeam& beam = fStoredBeamIndices[b];
    const TVector v = inverse * TVector{beam.h, beam.k, beam.l, 0.0};
    const int i = inear(float(v.x)), j = inear(float(v.y));
    float re = 0.0f, im = 0.0f;
    // A reflection beyond the grid has no amplitude.
    if (i >= -nx / 2 && i < nx - nx / 2 && j >= -ny / 2 && j < ny - ny / 2) {
      re = *wave.GetRealHK(i, j);
      im = *wave.GetImagHK(i, j);
    }
    const float x = re * cosTheta + im * sinTheta;
    const float y = im * cosTheta - re * sinTheta;
    float phase;
    if (x != 0.0f)
      phase = float(std::atan2(y, x) / Pi);
    else
      phase = y > 0.0f ? 0.5f : y < 0.0f ? -0.5f : 0.0f;
    stored[size_t(s) * beams + b] = Cmplx{std::sqrt(re * re + im * im), phase};
  }
}

// ---- the file ------------------------------------------------------------------------------------

std::vector<float> TSimulation::StoredAmplitudeIncrements() const {
  return std::vector<float>(size_t(fTotalSlices > 0 ? fTotalSlices : 0), fSliceThickness);
}

bool TSimulation::WriteStoredAmplitudes() {
  const QString path = ResultFilePath(".aout");
  const QString fileName = fName + ".aout";
  const int beams = fNumStoredBeams, slices = fTotalSlices;
  QFileInfo info(path);
  if (info.exists() && !(QFile(path).permissions() & QFileDevice::WriteOwner)) {
    PutMessage("You do not have the permission to modify existing file " + path);
    return false;
  }
  bool written = false;
  if (!fStoredAmplitudes || beams <= 0 || slices <= 0 || !fStoredBeamIndices ||
      fStoredAmplitudes->Count() != int64_t(beams) * slices || !fStoredAmplitudes->IsComplex()) {
    PutMessage("No stored amplitudes to write to the file " + fileName);
  } else if (slices > kMaxStoredAmplitudeSlices || beams > kMaxStoredAmplitudeSlices) {
    // The file keeps both counts in 16 bits: a wrapped count would make it
    // unreadable, so the earlier file stays.
    PutMessage(QString::asprintf("The file %s can hold at most %d slices and %d beams, not %d slices of %d beams",
                                 fileName.toUtf8().constData(), kMaxStoredAmplitudeSlices, kMaxStoredAmplitudeSlices,
                                 slices, beams));
  } else {
    QByteArray bytes(40, '\0');
    appendFloat(bytes, fSpecimen ? float(fSpecimen->mA) : 0.0f);
    appendFloat(bytes, fSpecimen ? float(fSpecimen->mB) : 0.0f);
    appendFloat(bytes, fSpecimen ? float(fSpecimen->mC) : 0.0f);
    appendInt16(bytes, int16_t(fNx));
    appendInt16(bytes, int16_t(fNy));
    appendFloat(bytes, fMicroscope ? fMicroscope->voltage : 0.0f);
    appendInt16(bytes, int16_t(beams));
    appendInt16(bytes, int16_t(slices));
    appendFloat(bytes, fSliceThickness);
    appendFloat(bytes, fGMax);
    for (int b = 0; b < beams; ++b) appendInt16(bytes, int16_t(fStoredBeamIndices[b].h));
    for (int b = 0; b < beams; ++b) appendInt16(bytes, int16_t(fStoredBeamIndices[b].k));
    for (int b = 0; b < beams; ++b) appendInt16(bytes, int16_t(fStoredBeamIndices[b].l));
    const float* pairs = fStoredAmplitudes->data;
    for (int64_t i = 0; i < 2 * int64_t(slices) * beams; ++i) appendFloat(bytes, pairs[i]);
    std::vector<float> increments = StoredAmplitudeIncrements();
    increments.resize(size_t(slices), fSliceThickness);
    for (float increment : increments) appendFloat(bytes, increment);

    // The old file stays until the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      PutMessage("Error opening the file " + fileName);
    } else if (file.write(bytes) != bytes.size() || !file.commit()) {
      PutMessage("Error writing the file " + fileName);
    } else {
      written = true;
    }
  }
  delete fStoredAmplitudes;
  fStoredAmplitudes = nullptr;
  return written;
}

bool ReadStoredAmplitudes(const QString& path, TAmplitudeDataRecord& record, TArray** amplitudes) {
  *amplitudes = nullptr;
  const QString fileName = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage("Error opening the file " + fileName);
    return false;
  }
  const QByteArray bytes = file.readAll();
  auto refuse = [&](const QString& why) {
    PutMessage("Error reading the file " + fileName + ": " + why);
    return false;
  };
  if (bytes.size() < kAmplitudeFileHeaderBytes) return refuse("it is too short for its header");
  const char* p = bytes.constData();
  const int beams = int16At(p + 60), slices = int16At(p + 62);
  const float sliceThickness = floatAt(p + 64);
  if (beams <= 0) return refuse(QString("it lists %1 beams").arg(beams));
  if (slices <= 0) return refuse(QString("it lists %1 slices").arg(slices));
  const int64_t withoutIncrements = AmplitudeFileBytes(beams, slices) - 4 * int64_t(slices);
  if (bytes.size() < withoutIncrements)
    return refuse(QString("it is %1 bytes long, too short for %2 beams of %3 slices").arg(bytes.size()).arg(beams).arg(slices));
  // Files whose increments are missing take the slice thickness for each.
  const bool hasIncrements = bytes.size() >= AmplitudeFileBytes(beams, slices);

  auto array = std::make_unique<TArray>(slices * beams, ComplexArraySpace);
  const char* pairs = p + kAmplitudeFileHeaderBytes + 6 * beams;
  for (int64_t i = 0; i < 2 * int64_t(slices) * beams; ++i) array->data[i] = floatAt(pairs + 4 * i);

  delete[] record.beams;
  record.beams = new TStoredBeam[size_t(beams)];
  for (int b = 0; b < beams; ++b) {
    const char* h = p + kAmplitudeFileHeaderBytes;
    record.beams[b] = TStoredBeam{double(int16At(h + 2 * b)), double(int16At(h + 2 * (beams + b))),
                                  double(int16At(h + 2 * (2 * beams + b))), 0.0};
  }
  delete record.thicknesses;
  record.thicknesses = new TArray(slices, RealArraySpace);
  const char* increments = pairs + 8 * int64_t(slices) * beams;
  double sum = 0.0;
  for (int s = 0; s < slices; ++s) {
    sum += hasIncrements ? floatAt(increments + 4 * s) : sliceThickness;
    record.thicknesses->data[s] = float(sum);
  }
  record.numThicknesses = int16_t(slices);
  record.numBeams = int16_t(beams);
  record.sliceThickness = sliceThickness;
  record.amplitudes = array.get();
  *amplitudes = array.release();
  return true;
}

bool TSimulation::PlotAmplitudesAndPhases() {
  TAmplitudeDataRecord record;
  TArray* amplitudes = nullptr;
  if (!ReadStoredAmplitudes(ResultFilePath(".aout"), record, &amplitudes)) return false;
  delete fStoredAmplitudes;
  fStoredAmplitudes = amplitudes;
  const QString title = QStringLiteral("Pendellossung Plots - ") + QString::fromLatin1(fNameC);
  if (amplitudeWindowHook())
    amplitudeWindowHook()(record, title);
  else
    Report(QString("%1: %2 beams over %3 slices\n").arg(title).arg(record.numBeams).arg(record.numThicknesses));
  delete fStoredAmplitudes;
  fStoredAmplitudes = nullptr;
  record.amplitudes = nullptr;
  return true;
}
