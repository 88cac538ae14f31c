#include "analysis/refinement/RefinementSettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

#include "core/numeric/Messages.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace {

// The most active elements and the longest token the reader accepts.
constexpr int kMaxActiveElements = 128;
constexpr int kMaxTokenLength = 255;

// ---- writing ----

class SettingsWriter {
public:
  QString text;

  void key(const char* k) { text += QLatin1String(k); }
  void item(const char* k, double v) { key(k), text += QString::asprintf("%g", v); }
  void item(const char* k, float v) { item(k, double(v)); }
  void item(const char* k, bool v) { key(k), text += v ? QLatin1Char('1') : QLatin1Char('0'); }
  void item(const char* k, int v) { key(k), text += QString::number(v); }
  void item(const char* k, unsigned v) { key(k), text += QString::number(v); }
  void rect(const char* k, const FRect& r) {
    key(k);
    text += QString::asprintf("%g\t%g\t%g\t%g", r.top, r.left, r.bottom, r.right);
  }
  void end() { text += QLatin1Char('\n'); }
};

QString SettingsText(const TStructureRefinement& r) {
  SettingsWriter w;
  w.key("mStructureFileName: ");
  w.text += r.mStructureFileName;
  w.end();
  w.item("mUseTershoffPotential: ", r.mUseTershoffPotential), w.item("\t mSparseImage: ", r.mSparseImage);
  w.item("\t mSmoothImage: ", r.mSmoothImage), w.end();
  w.item("mUseLocalImageMatch: ", r.mUseLocalImageMatch);
  w.item("\t mUseStartingSparseImage: ", r.mUseStartingSparseImage);
  w.item("\t mRecalculateSparseImage: ", r.mRecalculateSparseImage), w.end();
  w.item("electronCount: ", r.electronCount), w.item("\t mLocalAreaSide: ", r.mLocalAreaSide);
  w.item("\t mFrequencyCutoff: ", r.mFrequencyCutoff), w.end();
  const ChemicalBondData& b = r.mChemicalBondData;
  const int bonds = std::clamp<int>(b.numberOfBonds, 0, std::min<int>(kMaxChemicalBonds, int(b.bonds.size())));
  w.item("mChemicalBondData.numberOfBonds: ", bonds), w.end();
  for (int i = 0; i < bonds; ++i) {
    const ChemicalBond& c = b.bonds[size_t(i)];
    w.item("\t typeAtom1: ", int(c.typeAtom1)), w.end();
    w.item("\t typeAtom2: ", int(c.typeAtom2)), w.end();
    w.item("\t optimumDistance: ", c.optimumDistance), w.end();
    w.item("\t weight: ", c.weight), w.end();
    w.item("\t use3Ddistance: ", c.use3Ddistance), w.end();
    w.item("\t isActive: ", c.isActive), w.end();
  }
  w.item("mActiveBondStrengths: ", r.mActiveBondStrengths);
  w.item("\t mCalculateBondStrengths: ", r.mCalculateBondStrengths), w.end();
  const int active = std::clamp<int>(r.mNumActiveElements, 0, int(r.mActiveElementNumber.size()));
  w.item("mNumActiveElements: ", active), w.end();
  for (int i = 0; i < active; ++i) w.item("\t mActiveElementNumber: ", int(r.mActiveElementNumber[size_t(i)])), w.end();
  const RelaxationParamRecord& p = r.mRelaxationParams;
  w.item("imageComparisonType: ", int(p.imageComparisonType)), w.end();
  w.item("fittingMethod: ", int(p.fittingMethod)), w.end();
  w.item("complexFittingMethod: ", int(p.complexFittingMethod)), w.end();
  w.item("groupCloseAtoms: ", p.groupCloseAtoms), w.end();
  w.item("groupAtomsWithin: ", p.groupAtomsWithin), w.end();
  w.item("maxAmplitude: ", p.maxAmplitude), w.end();
  w.item("useActiveRect: ", p.useActiveRect), w.end();
  w.rect("activeRect: ", p.activeRect), w.end();
  w.rect("mComparisonRect: ", r.mComparisonRect), w.end();
  const RefinementList& list = r.mRefinementList;
  const int groups = std::clamp<int>(list.numGroups, 0, int(list.groups.size()));
  w.item("mRefinementList.numGroups: ", groups), w.end();
  for (int g = 0; g < groups; ++g) {
    const RefinementGroup& group = list.groups[size_t(g)];
    const int k = std::min<int>({group.numInGroup, int(group.atomIndex.size()), int(group.refinementFlag.size())});
    w.item("\t numInGroup: ", std::max(k, 0)), w.end();
    for (int a = 0; a < k; ++a) {
      w.item("\t\t atomIndex: ", int(group.atomIndex[size_t(a)]));
      w.key("\t refinementFlag: ");
      w.text += QString::asprintf("%2x", unsigned(group.refinementFlag[size_t(a)]));
      w.end();
    }
  }
  w.item("mBondStrengthList.count: ", int(r.mBondStrengthList.size())), w.end();
  for (const BondStrengthRecord& e : r.mBondStrengthList) {
    w.item("\t set: ", e.set), w.end();
    w.item("\t active: ", e.active), w.end();
    w.item("\t firstAtomNdx: ", int(e.firstAtomNdx)), w.end();
    w.item("\t secondAtomNdx: ", int(e.secondAtomNdx)), w.end();
    w.item("\t maxBondLength: ", e.maxBondLength), w.end();
    w.item("\t valenceSum: ", e.valenceSum), w.end();
    w.item("\t bondValenceBParameter: ", e.bondValenceBParameter), w.end();
    w.item("\t weight: ", e.weight), w.end();
  }
  w.item("mRefineAllAtoms: ", r.mRefineAllAtoms), w.end();
  w.item("mShowFinalStructure: ", r.mShowFinalStructure), w.end();
  w.item("mIncludeImageComparison: ", r.mIncludeImageComparison), w.end();
  w.item("mIncludeBondDistances: ", r.mIncludeBondDistances), w.end();
  w.item("mIncludeBondValenceSum: ", r.mIncludeBondValenceSum), w.end();
  w.item("mCalculateBondStrengths: ", r.mCalculateBondStrengths), w.end();
  w.item("mUseSymmetryElements: ", r.mUseSymmetryElements), w.end();
  w.item("mModifyOneByOne: ", r.mModifyOneByOne), w.end();
  w.item("mRunEnergyMinimization: ", r.mRunEnergyMinimization), w.end();
  w.item("mImageComparisonWeight: ", r.mImageComparisonWeight), w.end();
  w.item("mMaxAllowedChangeInBondValenceSum: ", r.mMaxAllowedChangeInBondValenceSum), w.end();
  w.item("mMaxAllowedChangeInTershoffPotential: ", r.mMaxAllowedChangeInTershoffPotential), w.end();
  w.item("mMaxAllowedChangeInLenardJonesPotential: ", r.mMaxAllowedChangeInLenardJonesPotential), w.end();
  w.item("mMaxAllowedChangeInPairPotential: ", r.mMaxAllowedChangeInPairPotential), w.end();
  w.item("mCutoffImageMatchingEnergy: ", r.mCutoffImageMatchingEnergy), w.end();
  w.item("mRunMolecularEnergyMinimization: ", r.mRunMolecularEnergyMinimization), w.end();
  w.item("mNumMaximumCycles: ", int(r.mNumMaximumCycles)), w.end();
  w.item("mNumAlowedSuccessiveIncreaseInRunningAverage: ", int(r.mNumAlowedSuccessiveIncreaseInRunningAverage));
  w.end();
  w.item("mStartingForceConstant: ", r.mStartingForceConstant), w.end();
  w.item("mDeltaForceConstant: ", r.mDeltaForceConstant), w.end();
  w.item("mDeltaForceCycleIncrease: ", int(r.mDeltaForceCycleIncrease)), w.end();
  w.item("mBondingPotentialType: ", int(r.mBondingPotentialType)), w.end();
  w.item("mTimeBetweenFrames: ", unsigned(r.mTimeBetweenFrames)), w.end();
  w.item("maxBondEnergyChange: ", r.mMaxAllowedChangeInTershoffPotential), w.end();
  w.item("keepAtLeastOneBond: ", r.keepAtLeastOneBond), w.end();
  w.item("numBondsToMaintain: ", int(r.numBondsToMaintain)), w.end();
  w.item("maxBondDistance: ", r.maxBondDistance), w.end();
  w.item("useRefineTagGroups: ", r.useRefineTagGroups), w.end();
  return w.text;
}

// ---- reading ----

// Blank-separated tokens of the file after its first line. Every read names
// the item it fills; the first failure is kept for the message.
class SettingsReader {
public:
  SettingsReader(const QByteArray& bytes, qsizetype start) : mBytes(bytes), mPos(start) {}

  bool ok() const { return mError.isEmpty(); }
  const QString& error() const { return mError; }

  // The key, ignored, then the value of the item.
  bool item(const char* name, QByteArray& value) {
    if (!ok()) return false;
    QByteArray key;
    if (!token(name, key) || !token(name, value)) return false;
    return true;
  }
  void read(const char* name, bool& out) {
    int v = 0;
    read(name, v);
    if (ok()) out = v != 0;
  }
  void read(const char* name, int& out) { readNumber(name, out, 10); }
  void read(const char* name, int16_t& out) {
    int v = 0;
    read(name, v);
    if (ok() && (v < INT16_MIN || v > INT16_MAX)) fail(name, QString::number(v));
    if (ok()) out = int16_t(v);
  }
  void read(const char* name, uint32_t& out) {
    QByteArray t;
    if (!item(name, t)) return;
    bool good = false;
    const uint v = t.toUInt(&good);
    if (!good) return fail(name, QString::fromUtf8(t));
    out = v;
  }
  void readHex(const char* name, uint8_t& out) {
    int v = 0;
    readNumber(name, v, 16);
    if (ok() && (v < 0 || v > 0xff)) fail(name, QString::number(v));
    if (ok()) out = uint8_t(v);
  }
  void read(const char* name, double& out) {
    QByteArray t;
    if (!item(name, t)) return;
    bool good = false;
    const double v = t.toDouble(&good);
    if (!good) return fail(name, QString::fromUtf8(t));
    out = v;
  }
  void read(const char* name, float& out) {
    double v = 0.0;
    read(name, v);
    if (ok()) out = float(v);
  }
  // The four values of a rectangle after its key.
  void readRect(const char* name, FRect& r) {
    QByteArray t[4];
    QByteArray key;
    if (!ok() || !token(name, key)) return;
    for (QByteArray& v : t)
      if (!token(name, v)) return;
    double* fields[4] = {&r.top, &r.left, &r.bottom, &r.right};
    for (int i = 0; i < 4; ++i) {
      bool good = false;
      *fields[i] = t[i].toDouble(&good);
      if (!good) return fail(name, QString::fromUtf8(t[i]));
    }
  }
  // A count in [low, high].
  int count(const char* name, int low, int high) {
    int n = 0;
    read(name, n);
    if (ok() && (n < low || n > high))
      fail(name, QString::asprintf("%d (allowed %d to %d)", n, low, high));
    return ok() ? n : 0;
  }

private:
  template <class T>
  void readNumber(const char* name, T& out, int base) {
    QByteArray t;
    if (!item(name, t)) return;
    bool good = false;
    const int v = t.toInt(&good, base);
    if (!good) return fail(name, QString::fromUtf8(t));
    out = v;
  }

  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  bool token(const char* name, QByteArray& out) {
    while (mPos < mBytes.size() && blank(mBytes[mPos])) ++mPos;
    if (mPos >= mBytes.size()) {
      mError = QString("%1 (the file ends before it)").arg(QLatin1String(name));
      return false;
    }
    const qsizetype start = mPos;
    while (mPos < mBytes.size() && !blank(mBytes[mPos])) ++mPos;
    if (mPos - start > kMaxTokenLength) {
      mError = QString("%1 (a word of %2 characters)").arg(QLatin1String(name)).arg(mPos - start);
      return false;
    }
    out = mBytes.mid(start, mPos - start);
    return true;
  }

  void fail(const char* name, const QString& value) {
    mError = QString("%1 (\"%2\")").arg(QLatin1String(name), value.left(40));
  }

  const QByteArray& mBytes;
  qsizetype mPos;
  QString mError;
};

void ReadSettings(SettingsReader& in, TStructureRefinement& r) {
  in.read("mUseTershoffPotential", r.mUseTershoffPotential);
  in.read("mSparseImage", r.mSparseImage);
  in.read("mSmoothImage", r.mSmoothImage);
  in.read("mUseLocalImageMatch", r.mUseLocalImageMatch);
  in.read("mUseStartingSparseImage", r.mUseStartingSparseImage);
  in.read("mRecalculateSparseImage", r.mRecalculateSparseImage);
  in.read("electronCount", r.electronCount);
  in.read("mLocalAreaSide", r.mLocalAreaSide);
  in.read("mFrequencyCutoff", r.mFrequencyCutoff);
  const int bonds = in.count("mChemicalBondData.numberOfBonds", 0, kMaxChemicalBonds);
  r.mChemicalBondData.bonds.assign(size_t(bonds), ChemicalBond{});
  r.mChemicalBondData.numberOfBonds = bonds;
  for (ChemicalBond& c : r.mChemicalBondData.bonds) {
    in.read("typeAtom1", c.typeAtom1);
    in.read("typeAtom2", c.typeAtom2);
    in.read("optimumDistance", c.optimumDistance);
    in.read("weight", c.weight);
    in.read("use3Ddistance", c.use3Ddistance);
    in.read("isActive", c.isActive);
  }
  in.read("mActiveBondStrengths", r.mActiveBondStrengths);
  in.read("mCalculateBondStrengths", r.mCalculateBondStrengths);
  const int active = in.count("mNumActiveElements", 0, kMaxActiveElements);
  r.mNumActiveElements = active;
  r.mActiveElementNumber.assign(size_t(kMaxActiveElements), 0);
  for (int i = 0; i < active; ++i) in.read("mActiveElementNumber", r.mActiveElementNumber[size_t(i)]);
  RelaxationParamRecord& p = r.mRelaxationParams;
  in.read("imageComparisonType", p.imageComparisonType);
  in.read("fittingMethod", p.fittingMethod);
  in.read("complexFittingMethod", p.complexFittingMethod);
  in.read("groupCloseAtoms", p.groupCloseAtoms);
  in.read("groupAtomsWithin", p.groupAtomsWithin);
  in.read("maxAmplitude", p.maxAmplitude);
  in.read("useActiveRect", p.useActiveRect);
  in.readRect("activeRect", p.activeRect);
  in.readRect("mComparisonRect", r.mComparisonRect);
  // Groups are added as they are read, so a large count in a short file
  // costs nothing before the file ends.
  const int groups = in.count("mRefinementList.numGroups", 0, INT32_MAX);
  for (int g = 0; g < groups && in.ok(); ++g) {
    const int k = in.count("numInGroup", 1, INT32_MAX);
    RefinementGroup group;
    for (int a = 0; a < k && in.ok(); ++a) {
      int index = 0;
      uint8_t flag = 0;
      in.read("atomIndex", index);
      in.readHex("refinementFlag", flag);
      if (index < 0 && in.ok()) in.count("atomIndex", 0, INT32_MAX);  // names the bad index
      group.atomIndex.push_back(index);
      group.refinementFlag.push_back(flag);
    }
    group.numInGroup = int32_t(group.atomIndex.size());
    r.mRefinementList.groups.push_back(std::move(group));
  }
  r.mRefinementList.numGroups = int32_t(r.mRefinementList.groups.size());
  const int entries = in.count("mBondStrengthList.count", 0, INT32_MAX);
  for (int i = 0; i < entries && in.ok(); ++i) {
    BondStrengthRecord e;
    in.read("set", e.set);
    in.read("active", e.active);
    in.read("firstAtomNdx", e.firstAtomNdx);
    in.read("secondAtomNdx", e.secondAtomNdx);
    in.read("maxBondLength", e.maxBondLength);
    in.read("valenceSum", e.valenceSum);
    in.read("bondValenceBParameter", e.bondValenceBParameter);
    in.read("weight", e.weight);
    r.mBondStrengthList.append(e);
  }
  in.read("mRefineAllAtoms", r.mRefineAllAtoms);
  in.read("mShowFinalStructure", r.mShowFinalStructure);
  in.read("mIncludeImageComparison", r.mIncludeImageComparison);
  in.read("mIncludeBondDistances", r.mIncludeBondDistances);
  in.read("mIncludeBondValenceSum", r.mIncludeBondValenceSum);
  in.read("mCalculateBondStrengths", r.mCalculateBondStrengths);
  in.read("mUseSymmetryElements", r.mUseSymmetryElements);
  in.read("mModifyOneByOne", r.mModifyOneByOne);
  in.read("mRunEnergyMinimization", r.mRunEnergyMinimization);
  in.read("mImageComparisonWeight", r.mImageComparisonWeight);
  in.read("mMaxAllowedChangeInBondValenceSum", r.mMaxAllowedChangeInBondValenceSum);
  in.read("mMaxAllowedChangeInTershoffPotential", r.mMaxAllowedChangeInTershoffPotential);
  in.read("mMaxAllowedChangeInLenardJonesPotential", r.mMaxAllowedChangeInLenardJonesPotential);
  in.read("mMaxAllowedChangeInPairPotential", r.mMaxAllowedChangeInPairPotential);
  in.read("mCutoffImageMatchingEnergy", r.mCutoffImageMatchingEnergy);
  in.read("mRunMolecularEnergyMinimization", r.mRunMolecularEnergyMinimization);
  in.read("mNumMaximumCycles", r.mNumMaximumCycles);
  in.read("mNumAlowedSuccessiveIncreaseInRunningAverage", r.mNumAlowedSuccessiveIncreaseInRunningAverage);
  in.read("mStartingForceConstant", r.mStartingForceConstant);
  in.read("mDeltaForceConstant", r.mDeltaForceConstant);
  in.read("mDeltaForceCycleIncrease", r.mDeltaForceCycleIncrease);
  in.read("mBondingPotentialType", r.mBondingPotentialType);
  in.read("mTimeBetweenFrames", r.mTimeBetweenFrames);
  in.read("maxBondEnergyChange", r.mMaxAllowedChangeInTershoffPotential);
  in.read("keepAtLeastOneBond", r.keepAtLeastOneBond);
  in.read("numBondsToMaintain", r.numBondsToMaintain);
  in.read("maxBondDistance", r.maxBondDistance);
  in.read("useRefineTagGroups", r.useRefineTagGroups);
}

void ReadError(const QString& path, const QString& item) {
  PutMessage(QString("Error reading the refinement settings file %1: %2").arg(QFileInfo(path).fileName(), item));
}

}  // namespace

bool saveRefinementParameters(const QString& path) {
  if (!gStructureRefinement) return false;
  const QByteArray bytes = SettingsText(*gStructureRefinement).toUtf8();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    PutMessage(QString("Error writing the refinement settings file %1: %2")
                   .arg(QFileInfo(path).fileName(), file.errorString()));
    return false;
  }
  return true;
}

bool loadRefinementParameters(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ReadError(path, "the file cannot be opened");
    return false;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  auto record = std::make_unique<TStructureRefinement>();
  // The structure path is the rest of the first line after its key.
  const QByteArray key = "mStructureFileName:";
  qsizetype lineEnd = bytes.indexOf('\n');
  if (lineEnd < 0) lineEnd = bytes.size();
  QByteArray first = bytes.left(lineEnd);
  if (first.endsWith('\r')) first.chop(1);
  const qsizetype keyEnd = first.indexOf(':');
  if (keyEnd < 0 || lineEnd >= bytes.size()) {
    ReadError(path, QString("mStructureFileName"));
    return false;
  }
  Q_UNUSED(key);
  QByteArray structure = first.mid(keyEnd + 1);
  if (structure.startsWith(' ')) structure.remove(0, 1);
  record->mStructureFileName = QString::fromUtf8(structure);
  SettingsReader in(bytes, lineEnd + 1);
  ReadSettings(in, *record);
  if (!in.ok()) {
    ReadError(path, in.error());
    return false;
  }
  delete gStructureRefinement;
  gStructureRefinement = record.release();
  return true;
}
