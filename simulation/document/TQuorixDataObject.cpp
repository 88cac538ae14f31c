#include "simulation/document/TQuorixDataObject.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/numeric/Messages.h"
#include "crystal/CrystalUi.h"
#include "crystal/PDBStructure.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "crystal/XYZStructureFile.h"
#include "simulation/document/LayeredStructureFile.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TCTFDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/StackingInfo.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// While a file is read for a document, what the readers would show in a
// message box goes to the log: the document reports one failure, "Error
// Reading the input file", and the log says why.
class ReaderMessagesToLog final : public MessageSink {
public:
  ReaderMessagesToLog() : mPrevious(SetMessageSink(this)) {}
  ~ReaderMessagesToLog() override { SetMessageSink(mPrevious); }
  void putMessage(const QString& text) override { report(text.endsWith('\n') ? text : text + '\n'); }
  void report(const QString& text) override {
    if (mPrevious)
      mPrevious->report(text);
    else
      std::fputs(text.toLocal8Bit().constData(), stderr);
  }

private:
  MessageSink* mPrevious;
};

void CopyLatin1(char* target, const QString& text) {
  const QByteArray latin = text.toLatin1();
  std::memset(target, 0, 256);
  std::strncpy(target, latin.constData(), 255);
}

// A file that large is no structure file; nothing is read into memory.
constexpr qint64 kMaxStructureFileBytes = 256LL * 1024 * 1024;

}  // namespace

void TQuorixDataObject::clearTexts() {
  std::memset(mTitle, 0, sizeof mTitle);
  std::strcpy(mTitle, "Quorin Structure File");
  std::memset(mPathText, 0, sizeof mPathText);
  std::memset(mNameText, 0, sizeof mNameText);
}

TQuorixDataObject::TQuorixDataObject(const QString& path) {
  clearTexts();
  mRecord = new TQuorixDataRec(false);
  SetFilePath(path);
  mReadSucceeded = false;
  mNeedsUpdate = false;
  if (!QFileInfo(path).isFile()) {
    delete mRecord;
    mRecord = nullptr;
    throw "File Does not exist";
  }
  // A long file shows the progress window while it is read.
  struct ProgressWindowDuringRead {
    CrystalUiFactory* factory = nullptr;
    explicit ProgressWindowDuringRead(const QString& path) {
      if (QFileInfo(path).size() <= 64000) return;
      factory = GetCrystalUiFactory();
      if (factory) factory->ShowProgressWindow(QStringLiteral("Reading Structure File..."));
    }
    ~ProgressWindowDuringRead() {
      if (factory) factory->HideProgressWindow();
    }
  };
  try {
    ProgressWindowDuringRead progress(path);
    readFile();
  } catch (...) {
    releaseObjects();
    throw;
  }
  if (!mReadSucceeded) {
    releaseObjects();
    throw "Error";
  }
  finishConstruction();
}

void TQuorixDataObject::readFile() {
  const QString suffix = QFileInfo(mFilePath).suffix();
  auto has = [&](const char* word) { return suffix.contains(QLatin1String(word), Qt::CaseInsensitive); };
  if (has("xyz")) {
    bool read = false;
    {
      ReaderMessagesToLog toLog;
      read = ReadFromXYZFile();
    }
    if (read) buildFromRecord(nullptr, true);
  } else if (has("cif")) {
    {
      ReaderMessagesToLog toLog;
      ReadFromCIFFile();
    }
    buildFromRecord(mCrystal, false);
  } else if (has("pdb")) {
    {
      ReaderMessagesToLog toLog;
      auto pdb = std::make_unique<PDBStructure>();
      if (!pdb->read(mFilePath)) {
        Report(QString("%1: %2\n").arg(QFileInfo(mFilePath).fileName(), pdb->errorString));
        return;
      }
      if (pdb->atoms.isEmpty()) {
        Report(QString("%1 holds no ATOM or HETATM records\n").arg(QFileInfo(mFilePath).fileName()));
        return;
      }
      mPDBStructure = pdb.release();
      delete mRecord;
      mRecord = new TQuorixDataRec(static_cast<const PDBStructure*>(mPDBStructure));
    }
    if (mRecord->valid) buildFromRecord(nullptr, false);
  } else if (has("at") || !has("lay")) {
    bool read = false;
    {
      ReaderMessagesToLog toLog;
      read = ReadStructureFile();
    }
    if (read) buildFromRecord(nullptr, true);
  } else {
    mLayered = true;
    bool read = false;
    {
      ReaderMessagesToLog toLog;
      read = ReadLayeredStructureFile();
    }
    // The layered simulation takes the record's stacking information over.
    if (read) buildFromRecord(nullptr, true);
    if (mRecord->stacking && !mSimulation) {
      delete mRecord->stacking;
      mRecord->stacking = nullptr;
    }
  }
}

// The crystal of the document's CIF file, through the structure reader; a
// file with several blocks holding atom sites asks the installed chooser.
void TQuorixDataObject::ReadFromCIFFile() {
  TCrystalStructureData data(mFilePath);
  // The user gave the file up in the structure chooser: no document.
  if (data.canceled) throw "Canceled!";
  // The document's crystal is shown through copies: its own view is made
  // only when asked for.
  TCrystal* crystal = data.isValid() ? data.createCrystalFreeingSites(true) : nullptr;
  if (!crystal) {
    const QString reason = data.isValid() ? QString("its structure makes no crystal") : data.failureReason();
    throw StructureFileRefused(QString("Error reading %1: %2").arg(QFileInfo(mFilePath).fileName(), reason).toStdString());
  }
  delete mCrystal;
  mCrystal = crystal;
  // The sites go with the read's record as this returns, before the
  // specimen's atoms are made (the crystal holds their atoms now): handed
  // to the release thread, they waited behind the cache write of the
  // library's values, a few hundred milliseconds for a large file, while
  // the specimen's and the window's atoms were made beside them.
}

// The standard build: crystal (unless the CIF road made it), specimen,
// microscope, simulation and transfer-function data, in this order, since
// the specimen and the simulation read the record.
void TQuorixDataObject::buildFromRecord(TCrystal* crystal, bool nameCrystal) {
  mCalculationState = mRecord->calculationState;
  mStrongCentralBeam = mRecord->strongCentralBeam;
  mCrystal = crystal ? crystal : new TCrystal(mRecord);
  if (nameCrystal) std::strncpy(mCrystal->mName, mNameText, sizeof mCrystal->mName - 1);
  mSpecimen = new TSpecimen(mCrystal, mRecord);
  std::strncpy(mSpecimen->mName, mCrystal->mName, sizeof mSpecimen->mName - 1);
  mMicroscope = new TMicroscope(static_cast<const TQuorixDataRec*>(mRecord));
  mSimulation = mLayered ? new TLayeredSimulation(this) : new TSimulation(this);
  SetCalculationState(mRecord->calculationState);
  mSimulation->SetFilePath(mFilePath);
  mCrystal->SetFilePath(mFilePath);
  mSpecimen->SetFilePath(mFilePath);
  mCTFData = new TCTFDataObject(*mMicroscope);
  mCrystal->mStructureChanged = false;
  SetCalculationState(mRecord->calculationState);
  // Results whose files did not come along with the structure file (a copied
  // file, deleted outputs) are calculated again instead of failing to load.
  SetCalculationState(int16_t(mSimulation->StatusOfExistingResults()));
  mReadSucceeded = true;
}

// Settings, flags passed on, and the record let go: the crystal and the
// specimen no longer refer to it.
void TQuorixDataObject::finishConstruction() {
  readScatteringSettings();
  passScatteringFlags();
  if (mCrystal && mCrystal->mDataRecord == mRecord) mCrystal->mDataRecord = nullptr;
  if (mSpecimen && mSpecimen->mDataRecord == mRecord) mSpecimen->mDataRecord = nullptr;
  delete mRecord;
  mRecord = nullptr;
}

TQuorixDataObject::TQuorixDataObject(bool layered) {
  clearTexts();
  mNeedsUpdate = true;
  mModified = true;
  mReadSucceeded = false;
  mLayered = layered;
  QSettings settings;
  const QString folder = settings.value("simulation/opendirectory").toString();
  StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
  QString path;
  if (dialogs) {
    path = layered ? dialogs->ChooseNewStructureFile("New Layered Simulation File", folder + "/untitled.lay",
                                                     "Structure Files (*.lay)")
                   : dialogs->ChooseNewStructureFile("New Simulation File", folder + "/untitled.at",
                                                     "Simulation Files (*.at)");
  }
  if (path.isEmpty()) throw "Canceled!";
  SetFilePath(path);
  mRecord = new TQuorixDataRec(layered);
  mRecord->calculationState = 1;
  if (layered) buildNewLayered();
  else buildFromRecord(nullptr, true);
  finishConstruction();
  mModified = true;
  Save();  // the new file exists at once
}

// A new layered document: a default crystal named after the file, its
// specimen, microscope and a layered simulation without layers, which the
// layered parameter dialogs fill.
void TQuorixDataObject::buildNewLayered() {
  mCrystal = new TCrystal();
  const QByteArray name = QFileInfo(mFilePath).completeBaseName().toLatin1();
  std::strncpy(mCrystal->mName, name.constData(), sizeof mCrystal->mName - 1);
  mSpecimen = new TSpecimen(mCrystal, mRecord);
  std::strncpy(mSpecimen->mName, mCrystal->mName, sizeof mSpecimen->mName - 1);
  // The layered cell from the start (c = 3 A, right angles to the layer
  // plane), as the first layer and the layered dialogs give it: the default
  // 4 A cell of the crystal would otherwise stand in the file and the
  // specimen until a dialog is accepted.
  mSpecimen->DefineLayeredParameters();
  mCrystal->mC = mSpecimen->mC;  // the default crystal's angles are right already
  mCrystal->SetReciprocalSpace();
  mMicroscope = new TMicroscope(static_cast<const TQuorixDataRec*>(mRecord));
  mSimulation = new TLayeredSimulation(this);
  mSimulation->SetFilePath(mFilePath);
  mCrystal->SetFilePath(mFilePath);
  mSpecimen->SetFilePath(mFilePath);
  mCTFData = new TCTFDataObject(*mMicroscope);
  mCrystal->mStructureChanged = false;
  mReadSucceeded = true;
}

TQuorixDataObject::TQuorixDataObject(TCrystal* crystal) {
  clearTexts();
  mRecord = new TQuorixDataRec(false);
  mReadSucceeded = false;
  mNeedsUpdate = false;
  std::strncpy(mNameText, crystal->mName, sizeof mNameText - 1);
  mName = QString::fromLatin1(mNameText);
  auto* copy = new TCrystal(crystal);
  std::strncpy(copy->mName, mNameText, sizeof copy->mName - 1);
  buildFromRecord(copy, false);
  finishConstruction();
}

TQuorixDataObject::TQuorixDataObject(TQuorixDataObject* other) {
  std::memcpy(mTitle, other->mTitle, sizeof mTitle);
  std::memcpy(mPathText, other->mPathText, sizeof mPathText);
  std::memcpy(mNameText, other->mNameText, sizeof mNameText);
  if (other->mPDBStructure) mPDBStructure = new PDBStructure(*other->mPDBStructure);
  mNeedsUpdate = other->mNeedsUpdate;
  mModified = other->mModified;
  mReadSucceeded = other->mReadSucceeded;
  mUseElectronScatteringParameters = other->mUseElectronScatteringParameters;
  mUse5ParameterXRayFit = other->mUse5ParameterXRayFit;
  mLayered = other->mLayered;
  mCalculationState = other->mCalculationState;
  mStrongCentralBeam = other->mStrongCentralBeam;
  mFilePath = other->mFilePath;
  mName = other->mName;
  mCrystal = new TCrystal(other->mCrystal);
  std::strncpy(mCrystal->mName, mNameText, sizeof mCrystal->mName - 1);
  mSimulation = other->mSimulation->Copy();  // a layered document stays layered
  // The copied simulation owns its specimen and microscope; the document
  // uses those.
  mSpecimen = mSimulation->fSpecimen ? mSimulation->fSpecimen : new TSpecimen(other->mSpecimen);
  mMicroscope = mSimulation->fMicroscope ? mSimulation->fMicroscope : new TMicroscope(other->mMicroscope);
  mSimulation->mOwnsSpecimen = false;
  mSimulation->fSpecimen = mSpecimen;
  mSimulation->fMicroscope = mMicroscope;
  std::strncpy(mSpecimen->mName, mNameText, sizeof mSpecimen->mName - 1);
  mCTFData = new TCTFDataObject(*mMicroscope);
  passScatteringFlags();
  mSimulation->fDataObject = this;
}

TQuorixDataObject::~TQuorixDataObject() {
  releaseObjects();
  gCurrentSimulation = nullptr;
}

void TQuorixDataObject::releaseObjects() {
  // The simulation first: it refers to specimen and microscope.
  delete mSimulation;
  mSimulation = nullptr;
  delete mCTFData;
  mCTFData = nullptr;
  delete mSpecimen;
  mSpecimen = nullptr;
  delete mCrystal;
  mCrystal = nullptr;
  delete mMicroscope;
  mMicroscope = nullptr;
  delete mPDBStructure;
  mPDBStructure = nullptr;
  delete mRecord;
  mRecord = nullptr;
}

void TQuorixDataObject::readScatteringSettings() {
  QSettings settings;
  settings.beginGroup("scatteringFactorParameterFit");
  mUseElectronScatteringParameters = settings.value("UseElectronScatteringParameters", 0).toInt() != 0;
  mUse5ParameterXRayFit = settings.value("Use5ParameterXRayFit", 1).toInt() != 0;
  settings.endGroup();
}

void TQuorixDataObject::passScatteringFlags() {
  for (TCrystal* crystal : {static_cast<TCrystal*>(mSpecimen), mCrystal}) {
    if (!crystal) continue;
    crystal->mUseElectronScatteringParameters = mUseElectronScatteringParameters;
    crystal->mUse5ParameterXRayFit = mUse5ParameterXRayFit;
    crystal->updateScatteringFactors();
  }
}

void TQuorixDataObject::SetFilePath(const QString& path) {
  mFilePath = path;
  mName = QFileInfo(path).completeBaseName();
  CopyLatin1(mPathText, mFilePath);
  CopyLatin1(mNameText, mName);
  if (mSimulation) mSimulation->SetFilePath(path);
}

void TQuorixDataObject::SetCalculationState(int16_t state) {
  mCalculationState = state;
  if (mSimulation) mSimulation->fStatus = uint16_t(state);
}

void TQuorixDataObject::Update() {
  if (mCrystal->mStructureChanged || mCrystal->mLatticeChanged) {
    mCrystal->Update();
    mSpecimen->Update(mCrystal);
    mSimulation->Update();
    mSimulation->fStatus = 1;
  } else if (mNeedsUpdate) {
    mSpecimen->Update(mCrystal);
    mSimulation->Update();
  }
  mMicroscope->Update();
  mNeedsUpdate = false;
  mModified = true;
}

bool TQuorixDataObject::ReadStructureFile() {
  QFile file(QString::fromLatin1(mPathText));
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (file.size() > kMaxStructureFileBytes) {
    PutMessage(QString("Error reading the structure file %1: it is too large").arg(QFileInfo(mFilePath).fileName()));
    return false;
  }
  const QByteArray text = file.readAll();
  mRecord->Initialize(mLayered);
  return ReadStructureText(text.constData(), *mRecord, StructureTextReader::Document);
}

bool TQuorixDataObject::ReadLayeredStructureFile() {
  QFile file(mFilePath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    PutMessage(QString("Error opening the file %1").arg(QFileInfo(mFilePath).fileName()));
    return false;
  }
  if (file.size() > kMaxStructureFileBytes) {
    PutMessage(QString("Error reading the layered structure file %1: it is too large")
                   .arg(QFileInfo(mFilePath).fileName()));
    return false;
  }
  const QByteArray text = file.readAll();
  mRecord->Initialize(true);
  // The record does not own its stacking information: the layered
  // simulation takes it over; a failed read lets it go here.
  if (!mRecord->stacking) mRecord->stacking = new TStackingInfo;
  if (!ReadLayeredStructureText(text.constData(), mFilePath, *mRecord, *mRecord->stacking)) {
    delete mRecord->stacking;
    mRecord->stacking = nullptr;
    return false;
  }
  return true;
}

bool TQuorixDataObject::ReadFromXYZFile() {
  QFile file(mFilePath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    PutMessage(QString("Error opening the file %1").arg(QFileInfo(mFilePath).fileName()));
    return false;
  }
  if (file.size() > kMaxStructureFileBytes) {
    PutMessage(QString("Error reading the XYZ file %1: it is too large").arg(QFileInfo(mFilePath).fileName()));
    return false;
  }
  return ReadXYZDocumentText(file.readAll(), *mRecord);
}

void TQuorixDataObject::setPDBStructure(PDBStructure& structure) {
  if (mPDBStructure) {
    mCrystal->UpdatePDBStructure(mPDBStructure);
    return;
  }
  mPDBStructure = new PDBStructure(structure);
}
