// The simulation's result files: opening each kind for reading or writing,
// the header and its check, appending and loading records, and loading a
// record for display. Every read is checked against the file's size first.

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/files/NewFilePermissions.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

void deleteFile(QFile*& file) {
  delete file;
  file = nullptr;
}

// Reads exactly the array's bytes at the offset; false when the record does
// not lie wholly inside the file or the read fails.
bool readRecordAt(QFile* file, qint64 offset, TArray* array) {
  const qint64 bytes = array->CountedBytes();
  if (offset < 0 || offset + bytes > file->size()) return false;
  if (!file->seek(offset)) return false;
  return file->read(reinterpret_cast<char*>(array->data), bytes) == bytes;
}

// A result file being written. The records go to a new file beside the
// result file, which takes the result file's place only when the run
// commits it; deleting it uncommitted removes the new file, so a run that
// fails or is stopped leaves the earlier results as they were.
class PendingResultFile : public QFile {
public:
  explicit PendingResultFile(const QString& target) : mTarget(target) {}
  PendingResultFile(const PendingResultFile&) = delete;
  PendingResultFile& operator=(const PendingResultFile&) = delete;
  ~PendingResultFile() override {
    if (mCreated && !mCommitted) remove();
  }

  const QString& Target() const { return mTarget; }
  quint64 Identity() const { return mIdentity; }
  void SetIdentity(quint64 identity) { mIdentity = identity; }

  // Creates the new file under a name no other file has.
  bool Create() {
    for (int attempt = 0; attempt < 16 && !mCreated; ++attempt) {
      setFileName(mTarget + QStringLiteral(".partial-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0')));
      mCreated = open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    return mCreated;
  }

  // Flushes and closes the new file and moves it over the result file in
  // one step; false (the new file then removed) when any of it fails.
  bool Commit() {
    bool ok = mCreated && isOpen() && flush();
    close();
    ok = ok && error() == QFileDevice::NoError;
    if (ok) {
      // The earlier file's permissions go over to its replacement.
      setPermissions(ReplacementFilePermissions(mTarget));
      std::error_code error;
      std::filesystem::rename(std::filesystem::path(fileName().toStdU16String()),
                              std::filesystem::path(mTarget.toStdU16String()), error);
      ok = !error;
    }
    mCommitted = ok;
    return ok;
  }

private:
  QString mTarget;
  quint64 mIdentity = 0;
  bool mCreated = false;
  bool mCommitted = false;
};

// An existing file of a result file's name is replaced only when it is a
// result file this program wrote (it begins with the magic of the header,
// or holds nothing); a file the owner may not write, or one of the user's
// own files of that name, is refused with a message and left as it is.
bool RefusedToReplace(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  if (!(QFile::permissions(path) & QFileDevice::WriteOwner)) {
    PutMessage("You do not have the permission to modify existing file " + path);
    return true;
  }
  QFile existing(path);
  if (!existing.open(QIODevice::ReadOnly)) return false;  // creating it will fail and say so
  const QByteArray start = existing.read(9);
  if (start.isEmpty() || start == QByteArrayLiteral("QUORIXSIM")) return false;
  PutMessage("The file " + path + " was not written by this program as a result file: it is left as it is, and nothing is written in its place");
  return true;
}

TArray* newArray(int nx, int ny, bool complex) {
  try {
    return new TArray(nx, ny, complex ? ComplexArraySpace : RealArraySpace);
  } catch (...) {
    return nullptr;
  }
}

} // namespace

// ---- opening -------------------------------------------------------------------------------

QFile* TSimulation::OpenOutputFile(const QString& path) {
  if (RefusedToReplace(path)) return nullptr;
  auto file = std::make_unique<QFile>(path);
  const bool created = file->open(QIODevice::WriteOnly | QIODevice::Truncate);
  return StartedWithHeader(std::move(file), created, path);
}

QFile* TSimulation::OpenReplacingOutputFile(const QString& path) {
  if (RefusedToReplace(path)) return nullptr;
  auto file = std::make_unique<PendingResultFile>(path);
  const bool created = file->Create();
  return StartedWithHeader(std::move(file), created, path);
}

QFile* TSimulation::StartedWithHeader(std::unique_ptr<QFile> file, bool created, const QString& path) {
  if (!created) {
    PutMessage("Error creating the file " + path);
    return nullptr;
  }
  if (!WriteHeaderInfo(file.get())) {
    PutMessage("Error writing the file " + path);
    return nullptr;
  }
  return file.release();
}

bool TSimulation::finishKind(QFile*& member) {
  if (!member) return false;
  bool ok = true;
  if (auto* pending = dynamic_cast<PendingResultFile*>(member)) {
    ok = pending->Commit();
    if (ok) fResultIdentities.insert(pending->Target(), pending->Identity());
    else PutMessage("Error writing the file " + pending->Target());
  }
  deleteFile(member);
  return ok;
}

QFile* TSimulation::OpenInputFile(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!file->exists()) {
    PutMessage("Input File does not exist " + path);
    return nullptr;
  }
  if (!(file->permissions() & QFileDevice::ReadUser)) {
    PutMessage("You do not have the permission to read the file " + path);
    return nullptr;
  }
  if (!file->open(QIODevice::ReadOnly)) return nullptr;
  fInputHeaderKind = ReadHeaderInfo(file.get());
  // Another simulation's file (zone, size, cell or g-max) has been reported;
  // its records would be read with this simulation's grid, so it is refused.
  if (fInputHeaderKind == kMismatchedResultHeader) return nullptr;
  return file.release();
}

bool TSimulation::openKind(QFile*& member, const char* extension, bool complex, FileCode code) {
  deleteFile(member);
  const QString path = ResultFilePath(extension);
  if (code == kReadFile) {
    fInputComplex = complex;
    member = OpenInputFile(path);
    if (!member && fInputHeaderKind == kMismatchedResultHeader) forgetMismatchedResults(path);
    if (member && replacedByAnother(*member)) deleteFile(member);
  } else if (code == kWriteFile) {
    fOutputComplex = complex;
    // Every run's files carry an identity of their own (never 0, which
    // files of earlier versions hold).
    do fOutputIdentity = QRandomGenerator::global()->generate64();
    while (fOutputIdentity == 0);
    member = OpenReplacingOutputFile(path);
    if (auto* pending = dynamic_cast<PendingResultFile*>(member)) pending->SetIdentity(fOutputIdentity);
  }
  return member != nullptr;
}

void TSimulation::forgetMismatchedResults(const QString& path) {
  fStatus = kStatusNothing;
  ReportOnItsOwnLine(QString("The results in %1 were calculated with other settings; Calculate > Full Calculation "
                             "calculates them again\n")
                         .arg(QFileInfo(path).fileName()));
}

bool TSimulation::replacedByAnother(QFile& file) {
  const QString path = file.fileName();
  ResultFileHeader header;
  const qint64 at = file.pos();
  const bool decoded = file.seek(0) && DecodeResultHeader(file.read(kResultHeaderBytes), header);
  file.seek(at);
  const quint64 identity = decoded && header.kind == ResultFileHeader::kCurrent ? header.runIdentity : 0;
  const auto known = fResultIdentities.constFind(path);
  if (known == fResultIdentities.constEnd()) {
    // Results of an earlier session: this simulation's from now on.
    if (identity != 0) fResultIdentities.insert(path, identity);
    return false;
  }
  if (*known == identity) return false;
  // What the file's results were made from, or made of them, is gone too.
  constexpr uint16_t kFromExitWaves = kStatusExitWaves | kStatusImages | kStatusImagePlaneWaves;
  uint16_t lost = 0;
  if (path.endsWith(QLatin1String(".pout"))) lost = kStatusPotentials | kFromExitWaves;
  else if (path.endsWith(QLatin1String(".mout"))) lost = kFromExitWaves;
  else if (path.endsWith(QLatin1String(".iout"))) lost = kStatusImages;
  else if (path.endsWith(QLatin1String(".hout"))) lost = kStatusImagePlaneWaves;
  fStatus = uint16_t((fStatus & ~lost) | kStatusNothing);
  PutMessage(QString("The results in %1 were replaced by a run of another simulation of %2: calculate them again")
                 .arg(QFileInfo(path).fileName(), fName));
  return true;
}

bool TSimulation::OpenPotentialFile(FileCode code) { return openKind(fPotentialFile, ".pout", true, code); }
bool TSimulation::OpenExitWaveFunctionFile(FileCode code) { return openKind(fExitWaveFile, ".mout", true, code); }
bool TSimulation::OpenImagePlaneXWFFile(FileCode code) { return openKind(fImagePlaneWaveFile, ".hout", true, code); }
bool TSimulation::OpenImageFile(FileCode code) { return openKind(fImageFile, ".iout", false, code); }

uint16_t TSimulation::StatusOfExistingResults() const {
  if (fFilePath.isEmpty()) return fStatus;
  auto missing = [this](const char* extension) { return !QFileInfo::exists(ResultFilePath(extension)); };
  constexpr uint16_t kFromExitWaves = kStatusExitWaves | kStatusImages | kStatusImagePlaneWaves;
  uint16_t status = fStatus;
  // A layered simulation reads its potentials from the layers' own files.
  if (!fLayered && (status & kStatusPotentials) && missing(".pout"))
    status &= uint16_t(~(kStatusPotentials | kFromExitWaves));
  if ((status & kStatusExitWaves) && missing(".mout")) status &= uint16_t(~kFromExitWaves);
  if ((status & kStatusImages) && missing(".iout")) status &= uint16_t(~kStatusImages);
  if ((status & kStatusImagePlaneWaves) && missing(".hout")) status &= uint16_t(~kStatusImagePlaneWaves);
  return uint16_t(status | kStatusNothing);
}

bool TSimulation::OpenPotentialFile(const QString& path) {
  deleteFile(fPotentialFile);
  fPotentialFile = OpenInputFile(path);
  return fPotentialFile != nullptr;
}

bool TSimulation::FinishPotentialFile() { return finishKind(fPotentialFile); }
bool TSimulation::FinishExitWaveFunctionFile() { return finishKind(fExitWaveFile); }
bool TSimulation::FinishImagePlaneXWFFile() { return finishKind(fImagePlaneWaveFile); }
bool TSimulation::FinishImageFile() { return finishKind(fImageFile); }

bool TSimulation::ClosePotentialFile() {
  deleteFile(fPotentialFile);
  return true;
}

bool TSimulation::CloseExitWaveFunctionFile() {
  deleteFile(fExitWaveFile);
  return true;
}

bool TSimulation::CloseImagePlaneXWFFile() {
  deleteFile(fImagePlaneWaveFile);
  return true;
}

bool TSimulation::CloseImageFile() {
  deleteFile(fImageFile);
  return true;
}

// ---- the header ---------------------------------------------------------------------------------

bool TSimulation::WriteHeaderInfo(QFile* file) {
  ResultFileHeader header;
  header.zone[0] = int16_t(fZoneAxis.x);
  header.zone[1] = int16_t(fZoneAxis.y);
  header.zone[2] = int16_t(fZoneAxis.z);
  header.nx = int16_t(fNx);
  header.ny = int16_t(fNy);
  header.count = 1;
  header.complex = fOutputComplex;
  if (fSpecimen) {
    header.a = float(fSpecimen->mA);
    header.b = float(fSpecimen->mB);
    header.gamma = float(fSpecimen->mGamma * kRadiansToDegrees);
  }
  // The g-max of the grid (SetCalculationSize lowers the specimen's with it).
  header.gMax = fGMax;
  header.runIdentity = fOutputIdentity;
  const QByteArray bytes = EncodeResultHeader(header);
  return file->write(bytes) == bytes.size();
}

int TSimulation::ReadHeaderInfo(QFile* file) {
  const QByteArray bytes = file->read(kResultHeaderBytes);
  ResultFileHeader header;
  if (!DecodeResultHeader(bytes, header)) {
    PutMessage("Error reading the header of the file " + file->fileName());
    return kMismatchedResultHeader;
  }
  if (header.kind == ResultFileHeader::kNone) return kNoResultHeader;

  const int zone[3] = {int(fZoneAxis.x), int(fZoneAxis.y), int(fZoneAxis.z)};
  if (header.zone[0] != zone[0] || header.zone[1] != zone[1] || header.zone[2] != zone[2]) {
    PutMessage(QString::asprintf("The Zone [%d,%d,%d] in the input file does not match current ZONE [%d,%d,%d]: ",
                                 header.zone[0], header.zone[1], header.zone[2], zone[0], zone[1], zone[2]));
    return kMismatchedResultHeader;
  }
  if (header.nx != int16_t(fNx) || header.ny != int16_t(fNy)) {
    PutMessage(QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                 header.nx, header.ny, fNx, fNy));
    return kMismatchedResultHeader;
  }
  if (header.count != 1) {
    PutMessage("The Information in the File does not match current ZONE: ");
    return kMismatchedResultHeader;
  }
  if (header.kind == ResultFileHeader::kOld) {
    fInputComplex = header.complex;
    return kOldResultHeader;
  }
  if (fSpecimen) {
    const double tolerance = double(0.1f);
    const double a = fSpecimen->mA, b = fSpecimen->mB;
    const float gamma = float(fSpecimen->mGamma * kRadiansToDegrees);
    if (std::fabs(a - double(header.a)) > tolerance) {
      PutMessage(QString::asprintf("The lattice parameter A (%.2f) does not match the file (%.2f): ", a, double(header.a)));
      return kMismatchedResultHeader;
    }
    if (std::fabs(b - double(header.b)) > tolerance) {
      PutMessage(QString::asprintf("The lattice parameter B (%.2f) does not match the file (%.2f): ", b, double(header.b)));
      return kMismatchedResultHeader;
    }
    if (std::fabs(header.gamma - gamma) > 0.1f) {
      PutMessage(QString::asprintf("The lattice parameter gamma (%.2f) does not match the file (%.2f): ", double(gamma),
                                   double(header.gamma)));
      return kMismatchedResultHeader;
    }
  }
  if (double(std::fabs(fGMax - header.gMax)) > 0.1) {
    PutMessage(QString::asprintf("The g-max (%.2f) does not match the file (%.2f): ", double(fGMax), double(header.gMax)));
    return kMismatchedResultHeader;
  }
  fInputComplex = header.complex;
  return kResultHeader;
}

qint64 TSimulation::RecordStart() const {
  switch (fInputHeaderKind) {
  case kOldResultHeader:
    return kOldResultHeaderBytes;
  case kResultHeader:
  case kMismatchedResultHeader:
    return kResultHeaderBytes;
  default:
    return 0;
  }
}

// ---- writing records ------------------------------------------------------------------------------

bool TSimulation::appendRecord(QFile* file, const TArray* array) {
  if (!file || !array || !array->data) return false;
  const qint64 bytes = array->CountedBytes();
  return file->write(reinterpret_cast<const char*>(array->data), bytes) == bytes;
}

bool TSimulation::StorePotential(TArray* potential) {
  if (!potential) return false;
  if (!potential->IsComplex()) potential->MakeComplex();
  if (!OpenPotentialFile(kWriteFile)) return false;
  const bool written = appendRecord(fPotentialFile, potential) && FinishPotentialFile();
  ClosePotentialFile();
  return written;
}

bool TSimulation::StorePotential() {
  if (!fPotentialFile || !fPotential || fPotential->Width() != fNx || fPotential->Height() != fNy) return false;
  if (!fPotential->IsComplex()) fPotential->MakeComplex();
  return appendRecord(fPotentialFile, fPotential);
}

bool TSimulation::StoreExitWaveFunction(TArray* wave) {
  if (!wave) return false;
  if (!OpenExitWaveFunctionFile(kWriteFile)) return false;
  const bool written = appendRecord(fExitWaveFile, wave) && FinishExitWaveFunctionFile();
  CloseExitWaveFunctionFile();
  return written;
}

bool TSimulation::StoreExitWaveFunction() { return appendRecord(fExitWaveFile, fWaveFunction); }

bool TSimulation::StoreImage() { return appendRecord(fImageFile, fImage); }

bool TSimulation::StoreImagePlaneWave() { return appendRecord(fImagePlaneWaveFile, fImage); }

// ---- loading records ----------------------------------------------------------------------------

bool TSimulation::LoadPotential(int n) {
  if (!fPotentialFile || fNx <= 0 || fNy <= 0) return false;
  if (!fPotential || fPotential->Width() != fNx || fPotential->Height() != fNy || !fPotential->IsComplex()) {
    delete fPotential;
    fPotential = newArray(fNx, fNy, true);
    if (!fPotential) return false;
  }
  const qint64 index = n > 0 ? n : 0;
  if (fInputComplex) return readRecordAt(fPotentialFile, RecordStart() + index * fPotential->CountedBytes(), fPotential);
  std::unique_ptr<TArray> real(newArray(fNx, fNy, false));
  if (!real || !readRecordAt(fPotentialFile, RecordStart() + index * real->CountedBytes(), real.get())) return false;
  real->MakeComplex();
  *fPotential = *real;
  return true;
}

bool TSimulation::LoadExitWaveFunction(int n) {
  if (!fExitWaveFile || fNx <= 0 || fNy <= 0) return false;
  if (!fWaveFunction || fWaveFunction->Width() != fNx || fWaveFunction->Height() != fNy) {
    delete fWaveFunction;
    fWaveFunction = newArray(fNx, fNy, true);
    if (!fWaveFunction) return false;
  }
  if (!fWaveFunction->IsComplex()) fWaveFunction->MakeComplex();
  const qint64 index = n > 0 ? n : 0;
  return readRecordAt(fExitWaveFile, RecordStart() + index * fWaveFunction->CountedBytes(), fWaveFunction);
}

// ---- loading for display -----------------------------------------------------------------------

TArray* TSimulation::loadForDisplay(const char* extension, int n, bool complexRecord, bool potentials) {
  if (fNx <= 0 || fNy <= 0) return nullptr;
  QFile file(ResultFilePath(extension));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  fInputComplex = complexRecord;
  fInputHeaderKind = ReadHeaderInfo(&file);
  if (fInputHeaderKind == kMismatchedResultHeader) {
    forgetMismatchedResults(file.fileName());
    return nullptr;
  }
  if (replacedByAnother(file)) return nullptr;
  // A potential file says itself whether it is complex; waves are always
  // complex and images always real.
  const bool complex = potentials ? fInputComplex : complexRecord;
  std::unique_ptr<TArray> array(newArray(fNx, fNy, complex));
  if (!array) return nullptr;
  const qint64 index = n > 0 ? n : 0;
  if (!readRecordAt(&file, RecordStart() + index * array->CountedBytes(), array.get())) return nullptr;
  return array.release();
}

TArray* TSimulation::ImageLoadPotential(int n, DataSpaceRepresentation space) {
  TArray* array = loadForDisplay(".pout", n, false, true);
  if (array && space == kReciprocalSpace) array->FFT();
  return array;
}

TArray* TSimulation::ImageLoadImage(int n, DataSpaceRepresentation space) {
  TArray* array = loadForDisplay(".iout", n, false, false);
  if (array && space == kReciprocalSpace) array->FFT();
  return array;
}

// Exit waves shown at a resolution below the simulation's g-max: the wave's
// spectrum is cut at gExitWFResolution.
void TSimulation::limitExitWaveResolution(TArray* wave) {
  if (!gExitWFResolutionLimited || gExitWFResolution == fGMax || !fSpecimen) return;
  wave->FFT();
  LimitResolution(wave, gExitWFResolution);
  wave->IFFT(true, true);
}

TArray* TSimulation::ImageLoadExitWaveFunction(int n, DisplayObjectType type, DataSpaceRepresentation space) {
  TArray* array = loadForDisplay(".mout", n, true, false);
  if (!array) return nullptr;
  switch (type) {
  case kExitWaveComplex:
    limitExitWaveResolution(array);
    if (space == kReciprocalSpace) array->FFT();
    break;
  case kExitWaveIntensity:
  case kExitWaveAmplitude:
  case kExitWavePhase:
    if (space == kReciprocalSpace) {
      if (type == kExitWaveIntensity) array->Intensity(false);
      else if (type == kExitWaveAmplitude) array->Modulus(false);
      else array->Phase(false);
      array->FFT();
    } else if (space == kRealSpace) {
      limitExitWaveResolution(array);
      if (type == kExitWaveIntensity) array->Intensity(false);
      else if (type == kExitWaveAmplitude) array->Modulus(false);
      else array->Phase(gExitWavePhaseScaleZeroToTwoPi);
    }
    break;
  default:
    break;
  }
  return array;
}

TArray* TSimulation::ImageLoadImagePlaneXWF(int n, DisplayObjectType type, DataSpaceRepresentation space) {
  TArray* array = loadForDisplay(".hout", n, true, false);
  if (!array) return nullptr;
  switch (type) {
  case kImagePlaneWaveIntensity:
    array->Intensity(false);
    break;
  case kImagePlaneWaveAmplitude:
    array->Modulus(false);
    break;
  case kImagePlaneWavePhase:
    array->Phase(false);
    break;
  case kImagePlaneWaveComplex:
    break;
  default:
    return array;
  }
  if (space == kReciprocalSpace) array->FFT();
  return array;
}
