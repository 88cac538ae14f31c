#include "crystal/CrystalPDB.h"

#include <cmath>

#include "crystal/CrystalStructureRecords.h"
#include "crystal/TCrystal.h"

namespace {

constexpr double kRadianToDegree = 180.0 / M_PI;

void SetCellRecord(TCrystal* crystal, PDBCRYST1Record& cryst1) {
  cryst1.valid = true;
  cryst1.a = crystal->mA;
  cryst1.b = crystal->mB;
  cryst1.c = crystal->mC;
  cryst1.alpha = crystal->mAlpha * kRadianToDegree;
  cryst1.beta = crystal->mBeta * kRadianToDegree;
  cryst1.gamma = crystal->mGamma * kRadianToDegree;
}

}  // namespace

PDBStructure MakePDBStructure(TCrystal* crystal) {
  PDBStructure pdb;
  SetCellRecord(crystal, pdb.cryst1);
  pdb.cryst1.spaceGroup = "P 1";
  pdb.cryst1.z = 1;
  pdb.cryst1.lineNumber = 0;
  pdb.hasCryst1 = true;
  crystal->SetTMatrix();
  for (int i = 0; i < crystal->mNumAtoms; ++i) {
    const TAtom& atom = crystal->mAtoms[i];
    PDBAtomRecord record;
    record.recordName = "HETATM";
    record.serial = i + 1;
    const QString symbol = QString::fromLatin1(atom.symbol ? atom.symbol : "");
    record.name = symbol + QString::fromLatin1(atom.tag);
    record.element = symbol;
    record.rawName = PDBStructure::formatAtomName(record);  // the name's columns decided once
    record.resName = "MOL";
    record.chainID = "A";
    record.resSeq = 1;
    record.occupancy = atom.occupancy;
    record.tempFactor = atom.debyeWaller;
    const FPoint3D p = crystal->ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(atom.x, atom.y, atom.z));
    record.x = p.x;
    record.y = p.y;
    record.z = p.z;
    pdb.atoms.append(record);
  }
  pdb.updateCoordinateTransform();
  return pdb;
}

bool WriteCrystalAsPDB(TCrystal* crystal, const QString& path) {
  if (!crystal || crystal->mNumAtoms <= 0) {
    StructureDebugLog(QString("Error writing %1: the crystal has no atoms").arg(path));
    return false;
  }
  return MakePDBStructure(crystal).save(path);
}

void TCrystal::UpdatePDBStructure(PDBStructure* structure) {
  if (!structure) return;
  SetCellRecord(this, structure->cryst1);
  structure->hasCryst1 = true;
  structure->updateCoordinateTransform();
  const qsizetype n = std::min<qsizetype>(structure->atoms.size(), mNumAtoms);
  for (qsizetype i = 0; i < n; ++i) {
    const TAtom& atom = mAtoms[i];
    PDBAtomRecord& record = structure->atoms[i];
    structure->fractionalToPDBCoordinates(atom.x, atom.y, atom.z, record.x, record.y, record.z);
  }
}

void TCrystal::ModifyUsingPDBStructure(PDBStructure& structure) {
  if (structure.atoms.size() != mNumAtoms) throw "The PDB file does not hold one atom for each atom of the crystal";
  if (!structure.transformValid) structure.updateCoordinateTransform();
  if (!structure.transformValid) throw "The PDB file gives no cell for its atoms";
  for (int i = 0; i < mNumAtoms; ++i) {
    const PDBAtomRecord& record = structure.atoms[i];
    structure.pdbToFractionalCoordinates(record.x, record.y, record.z, mAtoms[i].x, mAtoms[i].y, mAtoms[i].z);
  }
  mAtomsEdited = true;
  mModified = true;
  CreateUnitCellViewAtoms();
}
