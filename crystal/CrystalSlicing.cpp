// Cutting the unit cell along c into slabs of equal thickness, each written
// as a P 1 structure text file whose c edge is the slab thickness.

#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalSupport.h"
#include "crystal/CrystalUi.h"
#include "crystal/SlabMembership.h"
#include "crystal/SlabStructureText.h"
#include "crystal/TCrystal.h"
#include "image/microscope/TMicroscope.h"

namespace {

using crystal_support::kDegrees;

// The atoms of the cell that the view shows (hidden ones are left out).
std::vector<TAtom> ShownCellAtoms(const TCrystal& crystal) {
  std::vector<TAtom> atoms;
  for (int i = 0; i < crystal.mNumAtoms; ++i)
    if (crystal.mAtoms[i].drawingState != kDrawHidden) atoms.push_back(crystal.mAtoms[i]);
  return atoms;
}

QByteArray SlabText(const TCrystal& crystal, std::vector<TAtom>& atoms, double thickness) {
  const int types = atoms.empty() ? 0 : SetAtomTypes(atoms.data(), int(atoms.size()));
  const TMicroscope& m = gPreferenceMicroscope;
  QString text = QStringLiteral("Quorin Structure File\n1\n");
  text += QString::asprintf("%f %f %f %f %f %f\n", crystal.mA, crystal.mB, thickness, crystal.mAlpha * kDegrees,
                            crystal.mBeta * kDegrees, crystal.mGamma * kDegrees);
  text += QStringLiteral("2.0\n0 0 1\n1 1\n");
  text += QString::asprintf("%d %d\n", int(atoms.size()), types);
  for (const TAtom& atom : atoms)
    text += QString::asprintf("%d %s %f %f %f %f %f\n", int(atom.type), atom.symbol ? atom.symbol : "X", atom.x,
                              atom.y, atom.z, atom.debyeWaller, atom.occupancy);
  text += StructureTextMicroscopeLines(m, 0, 100.0);
  text += QStringLiteral("x,y,z\n1\n");
  text += QString::asprintf("%f %f %f\n1\n0\n%f\n", m.vibrationX, m.vibrationY, m.vibrationAngle,
                            m.minIntensityExponent);
  return text.toUtf8();
}

}  // namespace

void sortOnAscendingZ(TAtom* atoms, int count) { SortAtomsByZ(atoms, count, SortDirection(0)); }

int TCrystal::ProposeSliceCount() const {
  std::vector<float> heights;
  for (const TAtom& atom : ShownCellAtoms(*this)) heights.push_back(float(one(atom.z)));
  if (heights.size() < 2) return 1;
  std::sort(heights.begin(), heights.end());
  float gap = 0.0f;
  for (size_t i = 1; i < heights.size(); ++i) gap = std::max(gap, heights[i] - heights[i - 1]);
  const float gapLength = float(gap * mC);
  // All atoms at one height: nothing to cut between.
  if (gapLength < kSlabFaceTolerance) return 1;
  return std::max(1, int(std::floor(mC / gapLength + 0.001)));
}

int TCrystal::SliceUnitCell(int slices, const QString& base) {
  if (slices < 1) return 0;
  const double thickness = mC / slices;
  std::vector<std::vector<TAtom>> slabs(static_cast<size_t>(slices));
  for (const TAtom& atom : ShownCellAtoms(*this)) {
    const SlabPlace place = SlabOfHeight(atom.z, mC, slices);
    TAtom moved = atom;
    // An atom just below the top of the cell is the image of one at its
    // bottom: it starts slab 0.
    const double height = place.slab == 0 ? std::max(place.height, 0.0) : place.height;
    moved.z = height / thickness;
    slabs[size_t(place.slab)].push_back(moved);
  }
  for (int k = 0; k < slices; ++k) {
    const QString path = base + QString::asprintf("%d.at", k);
    const QByteArray bytes = SlabText(*this, slabs[size_t(k)], thickness);
    QSaveFile file(path);
    if (!(file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(bytes) == bytes.size() && file.commit())) {
      PutMessage(QString::asprintf("Unable to open the file %s !", path.toLocal8Bit().constData()));
      return k;
    }
  }
  return slices;
}

bool TCrystal::getNumberOfSlices(int& count) {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  return factory && factory->AskNumberOfSlices(float(mC), count);
}

void TCrystal::SliceUnitCell() {
  int slices = ProposeSliceCount();
  if (!getNumberOfSlices(slices) || slices == 1) return;
  const QString folder = QSettings().value("structurefile/opendirectory").toString();
  const QString proposed = folder + '/' + QString::fromLocal8Bit(mName) + '_';
  CrystalUiFactory* factory = GetCrystalUiFactory();
  QString base = factory ? factory->ChooseSliceBaseName(proposed) : QString();
  if (base.isEmpty()) return;
  // The files add their number and ".at" to the base.
  if (base.endsWith(QStringLiteral(".at"), Qt::CaseInsensitive)) base.chop(3);
  SliceUnitCell(slices, base);
}
