#include "crystal/TQuorixDataRec.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/numeric/Messages.h"
#include "crystal/CrystalPDB.h"
#include "crystal/PDBStructure.h"

namespace {

StackingInfoMaker gStackingInfoMaker = nullptr;

}  // namespace

TMatrix DefaultRecordMonoLayerBounds() {
  TMatrix bounds(1.0);
  const double rows[3][3] = {{0.5, 0.75, 0.75}, {0.5, 0.75, 0.75}, {0.6, 0.6, 0.6}};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) bounds(r, col) = rows[r][col];
  return bounds;
}

void SetStackingInfoMaker(StackingInfoMaker maker) { gStackingInfoMaker = maker; }

TQuorixDataRec::TQuorixDataRec(bool layered) {
  clear();
  Initialize(layered);
}

TQuorixDataRec::TQuorixDataRec(char* text, CrystalInputFileType kind) {
  clear();
  switch (kind) {
    case kStructureTextInput:
      InitializeFromQuorixStructureFile(text);
      break;
    case kXYZInput:
      InitializeFromXYZFile(text);
      break;
    default:
      Initialize(false);
      break;
  }
}

TQuorixDataRec::TQuorixDataRec(const TQuorixDataRec& other) {
  clear();
  copyFrom(other);
}

TQuorixDataRec& TQuorixDataRec::operator=(const TQuorixDataRec& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

TQuorixDataRec::~TQuorixDataRec() { ReleaseArrays(); }

void TQuorixDataRec::clear() {
  // Only what must hold before Initialize runs: no arrays, cleared zone.
  atoms = nullptr;
  pendellosungH = pendellosungK = pendellosungL = nullptr;
  stacking = nullptr;
  std::fill(std::begin(zoneValues), std::end(zoneValues), 0.0);
  zoneDirection = TVector{};
  monoLayerBounds = TMatrix(1.0);
}

void TQuorixDataRec::ReleaseArrays() {
  delete[] atoms;
  atoms = nullptr;
  delete[] pendellosungH;
  delete[] pendellosungK;
  delete[] pendellosungL;
  pendellosungH = pendellosungK = pendellosungL = nullptr;
}

void TQuorixDataRec::AllocateAtoms(int32_t count) {
  delete[] atoms;
  atoms = count > 0 ? new TAtom[count] : nullptr;
  numAtoms = std::max(count, 0);
}

void TQuorixDataRec::AllocatePendellosung(int16_t count) {
  delete[] pendellosungH;
  delete[] pendellosungK;
  delete[] pendellosungL;
  pendellosungH = pendellosungK = pendellosungL = nullptr;
  numPendellosung = std::max<int16_t>(count, 0);
  if (numPendellosung > 0) {
    pendellosungH = new int16_t[numPendellosung]();
    pendellosungK = new int16_t[numPendellosung]();
    pendellosungL = new int16_t[numPendellosung]();
  }
}

void TQuorixDataRec::Initialize(bool isLayered) {
  ReleaseArrays();
  layered = isLayered;
  valid = true;
  std::memset(title, 0, sizeof title);
  std::strcpy(title, "Quorin Structure File");
  spaceGroup = 1;
  hexagonal = secondOrigin = false;
  a = b = c = 4.0f;
  alpha = beta = gamma = 90.0f;
  gMax = 2.0f;
  reciprocalZone = false;
  zoneValues[0] = zoneValues[1] = 0.0;
  zoneValues[2] = 1.0;
  zoneValues[3] = 0.0;
  zoneDirection = TVector{0.0, 0.0, 1.0, 0.0};
  numSymops = 1;
  numSlices = 1;
  full3DUnitCell = 0;
  slicingCounts[0] = slicingCounts[1] = 0;
  AllocateAtoms(1);
  numAtomTypes = 1;
  astig2 = astig2Angle = 0.0f;
  stacking = isLayered && gStackingInfoMaker ? gStackingInfoMaker() : nullptr;
  astig3 = astig3Angle = 0.0f;
  furtherAberration = furtherAberrationAngle = 0.0f;
  coma = comaAngle = 0.0f;
  std::memset(microscopeName, 0, sizeof microscopeName);
  std::strcpy(microscopeName, "CM300");
  voltage = 300.0f;
  cs = 0.6f;
  cs5 = 0.0f;
  divergence = 0.2f;
  spreadOfFocus = 20.0f;
  laueCentre[0] = laueCentre[1] = 0.0f;
  thickness[0] = thickness[1] = 100.0f;
  thickness[2] = 0.0f;
  pendellosung = false;
  numPendellosung = 0;
  defocus[0] = defocus[1] = -600.0f;
  defocus[2] = 0.0f;
  innerAperture = 0.0f;
  outerAperture = 2.0f;
  apertureCentre[0] = apertureCentre[1] = 0.0f;
  opticAxisCentre[0] = opticAxisCentre[1] = 0.0f;
  phasePlateShift = 0.0f;
  phasePlateInnerRadius = phasePlateOuterRadius = 0.01f;
  phasePlateArms = 0;
  armWidth = 0.01f;
  for (int i = 0; i < 4; ++i) armAngles[i] = 90.0f * float(i);
  phasePlateActive = 0;
  strongCentralBeam = 0;
  std::memset(symopTexts, 0, sizeof symopTexts);
  std::strcpy(symopTexts[0], "x,y,z");
  calculationState = 1;
  vibration[0] = vibration[1] = vibration[2] = 0.0f;
  absorptionMode = 1;
  absorptionParameter = 0.0f;
  absorptionParameters[0] = absorptionParameters[1] = absorptionParameters[2] = 0.0f;
  absorptionOn = false;
  monoLayer = 0;
  minLensIntensity = 8.0f;
  monoLayerBounds = DefaultRecordMonoLayerBounds();
  boundsDefined = false;
  monoLayerDimensions[0] = a;
  monoLayerDimensions[1] = b;
  monoLayerDimensions[2] = c;
  monoLayerDimensions[3] = monoLayerDimensions[4] = 0.0f;
}

void TQuorixDataRec::copyFrom(const TQuorixDataRec& o) {
  ReleaseArrays();
  TAtom* keepAtoms = nullptr;
  if (o.atoms && o.numAtoms > 0) {
    keepAtoms = new TAtom[o.numAtoms];
    for (int32_t i = 0; i < o.numAtoms; ++i) keepAtoms[i] = o.atoms[i];
  }
  int16_t* h = nullptr;
  int16_t* k = nullptr;
  int16_t* l = nullptr;
  if (o.numPendellosung > 0 && o.pendellosungH && o.pendellosungK && o.pendellosungL) {
    h = new int16_t[o.numPendellosung];
    k = new int16_t[o.numPendellosung];
    l = new int16_t[o.numPendellosung];
    std::copy(o.pendellosungH, o.pendellosungH + o.numPendellosung, h);
    std::copy(o.pendellosungK, o.pendellosungK + o.numPendellosung, k);
    std::copy(o.pendellosungL, o.pendellosungL + o.numPendellosung, l);
  }
  layered = o.layered;
  valid = o.valid;
  std::memcpy(title, o.title, sizeof title);
  spaceGroup = o.spaceGroup;
  hexagonal = o.hexagonal;
  secondOrigin = o.secondOrigin;
  a = o.a, b = o.b, c = o.c;
  alpha = o.alpha, beta = o.beta, gamma = o.gamma;
  gMax = o.gMax;
  reciprocalZone = o.reciprocalZone;
  std::copy(std::begin(o.zoneValues), std::end(o.zoneValues), zoneValues);
  zoneDirection = o.zoneDirection;
  numSymops = o.numSymops;
  numSlices = o.numSlices;
  full3DUnitCell = o.full3DUnitCell;
  slicingCounts[0] = o.slicingCounts[0];
  slicingCounts[1] = o.slicingCounts[1];
  numAtoms = o.numAtoms;
  numAtomTypes = o.numAtomTypes;
  atoms = keepAtoms;
  astig2 = o.astig2;
  stacking = o.stacking;
  astig2Angle = o.astig2Angle;
  astig3 = o.astig3, astig3Angle = o.astig3Angle;
  furtherAberration = o.furtherAberration, furtherAberrationAngle = o.furtherAberrationAngle;
  coma = o.coma, comaAngle = o.comaAngle;
  std::memcpy(microscopeName, o.microscopeName, sizeof microscopeName);
  voltage = o.voltage;
  cs = o.cs;
  cs5 = o.cs5;
  divergence = o.divergence;
  spreadOfFocus = o.spreadOfFocus;
  std::copy(std::begin(o.laueCentre), std::end(o.laueCentre), laueCentre);
  std::copy(std::begin(o.thickness), std::end(o.thickness), thickness);
  pendellosung = o.pendellosung;
  numPendellosung = h ? o.numPendellosung : 0;
  pendellosungH = h;
  pendellosungK = k;
  pendellosungL = l;
  std::copy(std::begin(o.defocus), std::end(o.defocus), defocus);
  innerAperture = o.innerAperture;
  outerAperture = o.outerAperture;
  std::copy(std::begin(o.apertureCentre), std::end(o.apertureCentre), apertureCentre);
  std::copy(std::begin(o.opticAxisCentre), std::end(o.opticAxisCentre), opticAxisCentre);
  phasePlateShift = o.phasePlateShift;
  phasePlateInnerRadius = o.phasePlateInnerRadius;
  phasePlateOuterRadius = o.phasePlateOuterRadius;
  phasePlateArms = o.phasePlateArms;
  armWidth = o.armWidth;
  std::copy(std::begin(o.armAngles), std::end(o.armAngles), armAngles);
  phasePlateActive = o.phasePlateActive;
  strongCentralBeam = o.strongCentralBeam;
  std::memcpy(symopTexts, o.symopTexts, sizeof symopTexts);
  calculationState = o.calculationState;
  std::copy(std::begin(o.vibration), std::end(o.vibration), vibration);
  absorptionMode = o.absorptionMode;
  absorptionParameter = o.absorptionParameter;
  std::copy(std::begin(o.absorptionParameters), std::end(o.absorptionParameters), absorptionParameters);
  absorptionOn = o.absorptionOn;
  monoLayer = o.monoLayer;
  minLensIntensity = o.minLensIntensity;
  monoLayerBounds = o.monoLayerBounds;
  boundsDefined = o.boundsDefined;
  std::copy(std::begin(o.monoLayerDimensions), std::end(o.monoLayerDimensions), monoLayerDimensions);
}

TQuorixDataRec::TQuorixDataRec(const PDBStructure* structure) {
  clear();
  Initialize(false);
  if (!structure || structure->atoms.isEmpty()) {
    valid = false;
    return;
  }
  std::strcpy(title, "PDB Structure File");
  spaceGroup = 1;
  numSymops = 1;
  std::strcpy(symopTexts[0], "x,y,z");

  double shift[3] = {0.0, 0.0, 0.0};
  if (structure->hasCryst1 && structure->cryst1.valid) {
    const PDBCRYST1Record& cell = structure->cryst1;
    a = float(cell.a), b = float(cell.b), c = float(cell.c);
    alpha = float(cell.alpha), beta = float(cell.beta), gamma = float(cell.gamma);
    const QByteArray symbol = cell.spaceGroup.trimmed().toLatin1();
    if (!symbol.isEmpty()) {
      const int16_t number = GetSpacegroupFromHMSymbol(symbol.constData());
      if (number > 0) spaceGroup = number;
    }
  } else {
    double low[3], high[3];
    const PDBAtomRecord& first = structure->atoms.first();
    low[0] = high[0] = first.x;
    low[1] = high[1] = first.y;
    low[2] = high[2] = first.z;
    for (const PDBAtomRecord& atom : structure->atoms) {
      const double p[3] = {atom.x, atom.y, atom.z};
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    }
    float* edges[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      *edges[k] = float(std::max(high[k] - low[k], 1.0) + 4.0);
      shift[k] = *edges[k] / 2.0 - (low[k] + high[k]) / 2.0;
    }
    alpha = beta = gamma = 90.0f;
  }

  // Orthogonalisation: columns a(1,0,0), b(cos g, sin g, 0), c(...).
  const double toRad = M_PI / 180.0;
  const double ca = std::cos(alpha * toRad), cb = std::cos(beta * toRad), cg = std::cos(gamma * toRad);
  double sg = std::sin(gamma * toRad);
  if (std::fabs(sg) < 1e-12) sg = 1.0;
  const double w = std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
  TMatrix m(1.0);
  m(0, 0) = a, m(0, 1) = b * cg, m(0, 2) = c * cb;
  m(1, 0) = 0, m(1, 1) = b * sg, m(1, 2) = c * (ca - cb * cg) / sg;
  m(2, 0) = 0, m(2, 1) = 0, m(2, 2) = c * w / sg;
  TMatrix inverse;
  InvertMatrix(m, inverse);

  const int32_t count = int32_t(structure->atoms.size());
  AllocateAtoms(count);
  const int carbon = atomno("C");
  for (int32_t j = 0; j < count; ++j) {
    const PDBAtomRecord& source = structure->atoms[j];
    TAtom& atom = atoms[j];
    const QString element = PDBElementText(source);
    const QByteArray elementText = element.toLatin1();
    int z = atomno(elementText.constData());
    if (z < 1 || z > kNumTabulatedElements) z = carbon;
    atom.atomicNumber = int16_t(z);
    atom.symbol = chemsymb[z - 1];
    atom.type = 1;
    atom.occupancy = source.occupancy;
    atom.debyeWaller = source.tempFactor == 0.0 ? 0.5 : source.tempFactor;
    atom.siteIndex = j;
    const QString name = source.name.trimmed();
    atom.tag[0] = '\0';
    if (name.startsWith(element, Qt::CaseInsensitive)) {
      const QByteArray rest = name.mid(element.size(), 4).toLatin1();
      std::strncpy(atom.tag, rest.constData(), 4);
      atom.tag[4] = '\0';
    }
    const TVector p = inverse * TVector{source.x + shift[0], source.y + shift[1], source.z + shift[2], 0.0};
    atom.x = p.x, atom.y = p.y, atom.z = p.z;
    SetCovalentRadiusAndColor(&atom);
  }
  numAtomTypes = SetAtomTypes(atoms, numAtoms);
  valid = true;
}
