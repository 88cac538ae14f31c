// The Simulation class, its members on the atoms of the specimen: positions
// in Å and in cell fractions, Debye-Waller factors and occupancies by atom
// or element, the printed atom and neighbour lists, random displacement,
// optimum bond lengths, Lennard-Jones and Tersoff energies with the
// relaxations that minimise them, and the structure factor of a reflection.

#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include "core/drawing/TObjectSurface.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TCrystal.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "core/linalg/Vector.h"
#include "script/objects/MemberTable.h"
#include "script/values/TVariable.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/relaxation/RelaxSpecimen.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/scripting/SimulationMembers.h"

namespace scriptSimulationObject {

using scriptMemberTable::Code;

namespace {

// An atom or other whole number of argument i, truncated; a number that is
// not finite or lies outside the int range ends the run naming it.
int WholeNumber(TSimulationCall& call, int i) { return CheckedScriptInt(Number(call, i), call.name); }

// trunc(first argument) when it names an atom of the specimen, else the
// out-of-range line in the log and -1.
int AtomIndex(TSimulationCall& call) {
  const int which = WholeNumber(call, 0);
  const int count = call.specimen->mNumAtoms;
  if (which < 1 || which > count) {
    Report(QString::asprintf("Atom with index %d is out of range [1 - %d]\n", which, count));
    return -1;
  }
  return which - 1;
}

TVector Cartesian(TSpecimen& specimen, const TAtom& atom) {
  TVector p{atom.x, atom.y, atom.z, 0.0};
  specimen.ConvertFromRelativeABCCoordinatesToXYZCoordinates(p);
  return p;
}

void StoreWrapped(TSpecimen& specimen, TAtom& atom, TVector p) {
  specimen.ConvertFromXYZCoordinatesToRelativeABCCoordinates(p);
  atom.x = one(p.x), atom.y = one(p.y), atom.z = one(p.z);
}

// The three numbers of (which, Vector) or (which, x, y, z); ends the run for
// any other form.
TVector PositionArgument(TSimulationCall& call) {
  TVariable* args = call.args;
  if (call.count == 2 && args[1].type == VECTOR && args[1].GetVector() && args[1].GetVector()->count >= 3) {
    const double* v = args[1].GetVector()->data;
    return TVector{v[0], v[1], v[2], 0.0};
  }
  auto coordinate = [&](int i) { return QuantityArgument(args[i], call.name, "coordinate", QuantityRange::Finite); };
  if (call.count == 4 && args[1].IsNumber()) return TVector{coordinate(1), coordinate(2), coordinate(3), 0.0};
  Failf("%s takes an atom number and a Vector, or an atom number and three numbers", call.name);
}

void ReturnPosition(TSimulationCall& call, const TVector& p) {
  Vector v(3, false);
  v.data[0] = float(p.x), v.data[1] = float(p.y), v.data[2] = float(p.z);
  call.result->SetVector(&v);
}

void GetPosition(TSimulationCall& call, bool fractional) {
  if (call.count != 1 && call.count != 4)
    Fail("Wrong number of arguments to 'void getatomposition(int index,float x, float y,float z)' or 'Vector "
         "getatomposition(int index)'");
  TVariable* out[3] = {nullptr, nullptr, nullptr};
  if (call.count == 4)
    for (int i = 0; i < 3; ++i) out[i] = OutputVariable(call.args[i + 1], call.name);
  const int index = AtomIndex(call);
  if (index < 0) return;  // no value for an atom out of range
  const TAtom& atom = call.specimen->mAtoms[index];
  const TVector p = fractional ? TVector{atom.x, atom.y, atom.z, 0.0} : Cartesian(*call.specimen, atom);
  if (call.count == 1) {
    ReturnPosition(call, p);
    return;
  }
  const double values[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) {
    out[i]->DeAllocate();
    out[i]->type = NUMBER;
    out[i]->numberValue = float(values[i]);
  }
}

// The specimen's window redrawn with the changed basis.
void Redisplay(TSimulationCall& call) {
  call.specimen->updateBasis();
  if (call.crystal) call.crystal->updateBasis(call.specimen);
  if (call.window) call.window->DisplaySpecimen();
}

void ShowMovedAtoms(TSimulationCall& call) {
  call.specimen->CreateUnitCellViewAtoms();
  call.specimen->UpdateViewAtoms();
  if (TObjectWindow* window = call.specimen->GetWindow()) window->UpdateWindow();
}

void SetPosition(TSimulationCall& call) {
  const TVector given = PositionArgument(call);
  const int index = AtomIndex(call);
  if (index < 0) return;
  TSpecimen& specimen = *call.specimen;
  TAtom& atom = specimen.mAtoms[index];
  // The position asked for (Cartesian, or fractional for setfractional-
  // atomposition), before it is wrapped into the cell.
  TVector asked = given;
  if (call.code == Code("mAtm")) {
    asked = Cartesian(specimen, atom);
    asked.x += given.x, asked.y += given.y, asked.z += given.z;
  }
  // A position no structure file holds (beyond 1e6 Å, or no number) is
  // refused by value and the atom keeps its place.
  const bool fractional = call.code == Code("sAtA");
  const double coordinates[3] = {asked.x, asked.y, asked.z};
  const double edges[3] = {fractional ? specimen.mA : 1.0, fractional ? specimen.mB : 1.0,
                           fractional ? specimen.mC : 1.0};
  if (const int axis = FarSiteAxis(coordinates, edges); axis >= 0) {
    // The run's error texts are Latin-1, which holds the Å.
    const QByteArray why = FarSiteText(coordinates, edges, axis).toLatin1();
    Failf("%s: the atom %s", call.name, why.constData());
  }
  switch (call.code) {
    case Code("sPos"):
    case Code("mAtm"): StoreWrapped(specimen, atom, asked); break;
    case Code("sAtA"): atom.x = given.x, atom.y = given.y, atom.z = given.z; break;
    default: break;
  }
  if (call.code == Code("mAtm")) ShowMovedAtoms(call);
}

void SetAtomValue(TSimulationCall& call) {
  TVariable& first = call.args[0];
  const char* quantity = call.code == Code("sDwI")   ? "Debye-Waller factor"
                         : call.code == Code("sR2I") ? "mean square displacement"
                                                     : "occupancy";
  const float value = QuantityArgument(call.args[1], call.name, quantity, QuantityRange::NotNegative);
  auto store = [&](TAtom& atom) {
    if (call.code == Code("sDwI")) atom.debyeWaller = value;
    else if (call.code == Code("sR2I")) atom.debyeWaller = float(double(value) * 2.0 / 3.0);
    else atom.occupancy = value;
  };
  TSpecimen& specimen = *call.specimen;
  if (first.IsNumber()) {
    const int index = AtomIndex(call);
    if (index >= 0) store(specimen.mAtoms[index]);
  } else if (first.type == STRING) {
    char symbol[5] = {0};
    std::strncpy(symbol, first.GetText() ? first.GetText() : "", 4);
    const int z = atomno(symbol);
    for (int i = 0; i < specimen.mNumAtoms; ++i)
      if (specimen.mAtoms[i].atomicNumber == z) store(specimen.mAtoms[i]);
  }
}

void PrintAtoms(TSimulationCall& call) {
  TSpecimen& specimen = *call.specimen;
  const int which = call.count >= 1 ? WholeNumber(call, 0) : 0;
  auto line = [&](int i) {
    const TAtom& a = specimen.mAtoms[i];
    char text[512];
    std::snprintf(text, sizeof text, "Atom # %d: %s [%d]  pos = (%.4f , %.4f , %.4f); dw = %.4f; occ = %.4f\n", i + 1,
                  a.symbol ? a.symbol : "", int(a.atomicNumber), a.x, a.y, a.z, a.debyeWaller, a.occupancy);
    Report(text);
  };
  if (which == 0) {
    for (int i = 0; i < specimen.mNumAtoms; ++i) line(i);
    return;
  }
  const int index = AtomIndex(call);
  if (index >= 0) line(index);
}

void SetBondLength(TSimulationCall& call) {
  TVariable* args = call.args;
  if (call.count < 3 || args[0].type != STRING || args[1].type != STRING || !args[2].IsNumber()) {
    Report("Argument types of parameters (string,string,number [,number]) do not match\n");
    return;
  }
  BondLengthRecord entry;
  std::strncpy(entry.element1, args[0].GetText() ? args[0].GetText() : "", 4);
  std::strncpy(entry.element2, args[1].GetText() ? args[1].GetText() : "", 4);
  entry.distance = QuantityArgument(args[2], call.name, "bond length", QuantityRange::Positive);
  entry.strength = call.count == 4 ? QuantityArgument(args[3], call.name, "number", QuantityRange::Finite) : 1.0;
  const int z1 = atomno(entry.element1), z2 = atomno(entry.element2);
  for (BondLengthRecord& known : call.specimen->mBondLengths) {
    const int k1 = atomno(known.element1), k2 = atomno(known.element2);
    if ((k1 == z1 && k2 == z2) || (k1 == z2 && k2 == z1)) {
      known = entry;
      return;
    }
  }
  call.specimen->mBondLengths.push_back(entry);
}

// The size of a random displacement: a number of 0 or more that takes no
// atom farther than a structure file holds (kFarthestSite).
float Displacement(TSimulationCall& call) {
  const float size = QuantityArgument(call.args[0], call.name, "displacement", QuantityRange::NotNegative);
  if (size > kFarthestSite) {
    // The run's error texts are Latin-1, which holds the Å.
    const QByteArray why = QString("%1: a displacement of %2 Å takes the atoms farther than %3 Å from the origin")
                               .arg(call.name)
                               .arg(double(size), 0, 'g')
                               .arg(kFarthestSite, 0, 'g')
                               .toLatin1();
    Fail(why.constData());
  }
  return size;
}

// The atom of an energy, 0-based; an atom out of range ends the run.
int EnergyAtom(TSimulationCall& call) {
  const int which = WholeNumber(call, 0);
  const int count = call.specimen->mNumAtoms;
  if (which < 1 || which > count) Failf("%s: atom %d is out of range [1 - %d]", call.name, which, count);
  return which - 1;
}

void Energy(TSimulationCall& call) {
  TSpecimen& specimen = *call.specimen;
  const bool lennardJones = call.code == Code("lnjP");
  if (call.count == 0) {
    call.result->SetNumber(float(lennardJones ? specimen.LennardJonesPotential(0.345) : specimen.TersoffPotential()));
    return;
  }
  const int index = EnergyAtom(call);
  call.result->SetNumber(float(lennardJones ? specimen.LennardJonesPotential(index, 0.345)
                                            : specimen.TersoffPotential(index)));
}

// The path of the relaxed structure: "-refined" after the base name of the
// document's file.
QString RefinedPath(const QString& path) {
  const QFileInfo info(path);
  return info.absolutePath() + "/" + info.completeBaseName() + "-refined." + info.suffix();
}

void Relax(TSimulationCall& call) {
  TSpecimen& specimen = *call.specimen;
  RelaxationKind kind = RelaxationKind::LennardJones;
  int saveArgument = 0;
  double forceConstant = kDefaultRestraintConstant;
  if (call.code != Code("LnJn")) {
    kind = call.code == Code("trsM") ? RelaxationKind::Tersoff : RelaxationKind::LennardJonesTersoff;
    if (call.count >= 1) forceConstant = Number(call, 0);
    saveArgument = 1;
  }
  const bool save = call.count > saveArgument && WholeNumber(call, saveArgument) == 1 && call.document;
  if (!save) {
    switch (kind) {
      case RelaxationKind::LennardJones: specimen.minimizeLennardJonesBondingEnergies(); break;
      case RelaxationKind::Tersoff: specimen.minimizeTersoffBondingEnergies(forceConstant); break;
      case RelaxationKind::LennardJonesTersoff: specimen.minimizeLennardJonesTersoffBondingEnergies(forceConstant); break;
    }
    Redisplay(call);
    return;
  }
  // The relaxed structure is written beside the document's file and opens
  // in a window of its own; the document's own file stays as it was.
  const QString path = RefinedPath(call.document->mFilePath);
  const RelaxationOutcome outcome = RelaxSpecimenAndSave(*call.simulation, kind, forceConstant, path);
  Redisplay(call);
  if (outcome != RelaxationOutcome::Saved) return;
  OpenStructureDocument(StructureTextFilePath(path));
}

// The members that change the atoms, and with them what the potential is
// made of.
bool ChangesAtoms(uint32_t code) {
  for (const uint32_t change : {Code("sPos"), Code("sAtA"), Code("mAtm"), Code("sDwI"), Code("sR2I"), Code("sOcI"),
                                Code("dStr"), Code("trsM"), Code("frch"), Code("LnJn")})
    if (code == change) return true;
  return false;
}

}  // namespace

bool PerformAtomMember(TSimulationCall& call) {
  TSpecimen& specimen = *call.specimen;
  // Nothing calculated from the atoms before counts any longer, as after a
  // change of the lattice.
  if (ChangesAtoms(call.code)) call.simulation->fStatus = kStatusNothing;
  switch (call.code) {
    case Code("gPos"): GetPosition(call, false); break;
    case Code("gAtA"): GetPosition(call, true); break;
    case Code("sPos"):
    case Code("sAtA"):
    case Code("mAtm"): SetPosition(call); break;
    case Code("sDwI"):
    case Code("sR2I"):
    case Code("sOcI"): SetAtomValue(call); break;
    case Code("pAnf"): PrintAtoms(call); break;
    case Code("pNgh"): specimen.showNeighbors(call.count >= 1 ? WholeNumber(call, 0) : 0); break;
    case Code("dNgh"):
      specimen.mShowConnections = call.count >= 1 ? WholeNumber(call, 0) > 0 : true;
      specimen.UpdateDisplay();
      break;
    case Code("dStr"):
      specimen.disturb(call.count >= 1 ? Displacement(call) : 0.5f);
      Redisplay(call);
      break;
    case Code("sBLn"): SetBondLength(call); break;
    case Code("lnjP"):
    case Code("trsP"): Energy(call); break;
    case Code("trsM"):
    case Code("frch"):
    case Code("LnJn"): Relax(call); break;
    case Code("strF"):
      call.result->SetNumber(
          float(specimen.StructureFactor(WholeNumber(call, 0), WholeNumber(call, 1), WholeNumber(call, 2))));
      break;
    default: return false;
  }
  return true;
}

}  // namespace scriptSimulationObject
