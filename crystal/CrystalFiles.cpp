// The crystal's own text files: the structure text file (ordinary and P 1
// forms, with the values of its structure record or, without one, of the
// program's microscope), the short CIF file and the mmCIF-style CIF file.
#include "crystal/CrystalFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "crystal/cif/CifValueForm.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"

namespace {

CrystalSaveFileChooser gChooser;

void Append(QByteArray& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(QByteArray& out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out.append(text, std::clamp(n, 0, int(sizeof text) - 1));
}

double Degrees(double radians) { return radians * 180.0 / M_PI; }

// U = B / (8 pi^2), A^2.
double IsotropicU(double b) { return b / (8.0 * M_PI * M_PI); }

// Occupancies with two decimals, or six when two would change the value.
QByteArray OccupancyText(double occupancy) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", occupancy);
  if (std::fabs(std::atof(text) - occupancy) > 1e-7) std::snprintf(text, sizeof text, "%.6f", occupancy);
  return text;
}

// The groups with two origin choices in the tables.
bool HasTwoOrigins(int group) {
  static const int kGroups[] = {48,  50,  59,  68,  70,  85,  86,  88,  125, 126, 129, 130,
                                133, 134, 137, 138, 141, 142, 201, 203, 222, 224, 227, 228};
  for (int g : kGroups)
    if (g == group) return true;
  return false;
}

// The symbol of the crystal's setting, else the table's with ":2" for the
// second origin choice: readers that build the cell from the symbol alone
// put the atoms in the right places.
QByteArray SpaceGroupSymbol(const TCrystal& c) {
  const QString setting = c.SettingSymbol();
  if (!setting.isEmpty() && !setting.startsWith("Hall ")) return setting.toLatin1();
  QByteArray symbol = c.mSpaceGroup >= 1 && c.mSpaceGroup <= 230 ? gSpaceGroupSymbol[c.mSpaceGroup - 1] : "P 1";
  if (c.mSecondSetting && HasTwoOrigins(c.mSpaceGroup)) symbol += " :2";
  return symbol;
}

// The name of the group: its Hermann-Mauguin symbol, or the Hall symbol of
// a setting that is known by it alone.
void AppendGroupName(QByteArray& out, const TCrystal& c, const char* prefix) {
  const QString setting = c.SettingSymbol();
  if (setting.startsWith("Hall "))
    Append(out, "%sspace_group_name_Hall\t'%s'\n", prefix, setting.mid(5).toLatin1().constData());
  else
    Append(out, "%sspace_group_name_H-M\t'%s'\n", prefix, SpaceGroupSymbol(c).constData());
}

void AppendCell(QByteArray& out, const TCrystal& c) {
  Append(out, "_cell_length_a\t%.4f\n_cell_length_b\t%.4f\n_cell_length_c\t%.4f\n", c.mA, c.mB, c.mC);
  Append(out, "_cell_angle_alpha\t%.2f\n_cell_angle_beta\t%.2f\n_cell_angle_gamma\t%.2f\n", Degrees(c.mAlpha),
         Degrees(c.mBeta), Degrees(c.mGamma));
}

void AppendOperators(QByteArray& out, const TCrystal& c) {
  Append(out, "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n");
  for (int k = 0; k < c.mNumSymops && k < kMaxSymops; ++k) Append(out, "%d  '%s'\n", k + 1, c.mSymopText[k]);
}

void AppendAtomColumns(QByteArray& out, const char* labelColumn) {
  Append(out, "loop_\n%s\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
              "_atom_site_U_iso_or_equiv\n_atom_site_thermal_displace_type\n_atom_site_occupancy\n",
         labelColumn);
}

void AppendAtom(QByteArray& out, int number, const TAtom& a) {
  Append(out, "%d  %s  %f  %f  %f  %f  Uiso  %s\n", number, a.symbol ? a.symbol : "X", a.x, a.y, a.z,
         IsotropicU(a.debyeWaller), OccupancyText(a.occupancy).constData());
}

// The fix-up and the write through a temporary file, with the messages.
bool WriteCrystalFile(QString& path, const char* suffix, const QByteArray& bytes) {
  path = WithFileSuffix(path, suffix);
  return WriteStructureBytes(path, bytes);
}

}  // namespace

QString WithFileSuffix(const QString& path, const QString& suffix) {
  const QString own = QFileInfo(path).suffix();
  if (own.compare(suffix, Qt::CaseInsensitive) == 0) return path;
  if (own.isEmpty()) return path + "." + suffix;
  return path.left(path.size() - own.size()) + suffix;
}

void SetCrystalSaveFileChooser(CrystalSaveFileChooser chooser) { gChooser = std::move(chooser); }

QByteArray CifBlockName(const char* name) {
  QByteArray block;
  for (const char* p = name; p && *p; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    block.append(ch > 32 && ch < 127 ? char(ch) : '_');
  }
  return block.isEmpty() ? QByteArray("crystal") : block;
}

QByteArray CifValue(const QByteArray& text) {
  const std::string_view view(text.constData(), size_t(text.size()));
  switch (ChooseCifValueForm(view, true)) {
    case CifValueForm::Bare: return text;
    case CifValueForm::SingleQuoted: return "'" + text + "'";
    case CifValueForm::DoubleQuoted: return '"' + text + '"';
    case CifValueForm::TextField: return "\n;" + text + "\n;\n";
    case CifValueForm::None: break;
  }
  // No form holds a text with both quotes and a line that begins with ";":
  // its line breaks become blanks, and the one line, glued to the opening
  // ";", is a text field.
  QByteArray flat = text;
  flat.replace('\n', ' ').replace('\r', ' ');
  return "\n;" + flat + "\n;\n";
}

void SetRecordMicroscope(TQuorixDataRec& r, const TMicroscope& m) {
  const QByteArray name = m.name.toLatin1().left(kMicroscopeNameSize - 1);
  std::memset(r.microscopeName, 0, sizeof r.microscopeName);
  std::memcpy(r.microscopeName, name.constData(), size_t(name.size()));
  r.voltage = m.voltage;
  r.cs = m.cs / 1.0e7f;
  r.cs5 = m.cs5 / 1.0e7f;
  r.divergence = m.divergence * 1000.0f;
  r.spreadOfFocus = m.delta;
  r.astig2 = m.astig2, r.astig2Angle = m.astig2Angle;
  r.astig3 = m.astig3, r.astig3Angle = m.astig3Angle;
  r.furtherAberration = m.astig5, r.furtherAberrationAngle = m.astig5Angle;
  r.coma = m.coma, r.comaAngle = m.comaAngle;
  r.innerAperture = m.innerAperture;
  r.outerAperture = m.outerAperture;
  r.apertureCentre[0] = m.apertureH, r.apertureCentre[1] = m.apertureK;
  r.opticAxisCentre[0] = m.opticAxisH, r.opticAxisCentre[1] = m.opticAxisK;
  r.vibration[0] = m.vibrationX, r.vibration[1] = m.vibrationY, r.vibration[2] = m.vibrationAngle;
  r.defocus[0] = m.focus, r.defocus[1] = m.focusEnd, r.defocus[2] = m.focusStep;
  r.minLensIntensity = m.minIntensityExponent;
  if (const TPhasePlate* plate = m.phasePlate) {
    r.phasePlateShift = plate->phaseShift;
    r.phasePlateInnerRadius = plate->innerRadius;
    r.phasePlateOuterRadius = plate->outerRadius;
    r.phasePlateArms = plate->numberArms;
    r.armWidth = plate->arms[0].width;
    for (int i = 0; i < 4; ++i) r.armAngles[i] = plate->arms[i].angle;
    r.phasePlateActive = plate->active ? 1 : 0;
  } else {
    r.phasePlateShift = m.phaseShift;
    r.phasePlateInnerRadius = m.phasePlateRadius1;
    r.phasePlateOuterRadius = m.phasePlateRadius2;
  }

}

QByteArray FormatShortCIF(const TCrystal& c) {
  QByteArray out;
  Append(out, "data_%s\n\n", CifBlockName(c.mName).constData());
  AppendCell(out, c);
  Append(out, "\n\n");
  AppendGroupName(out, c, "_symmetry_");
  Append(out, "_symmetry_Int_Tables_number\t%d\n\n", int(c.mSpaceGroup));
  AppendOperators(out, c);
  Append(out, "\n\n");
  AppendAtomColumns(out, "_atom_site_label");
  int written = 0;
  for (int i = 0; i < c.mNumBasisAtoms && c.mBasisAtoms; ++i)
    if (c.mBasisAtoms[i].occupancy > 0.0) AppendAtom(out, ++written, c.mBasisAtoms[i]);
  Append(out, "\n\n");
  return out;
}

QByteArray FormatMmCIF(const TCrystal& c) {
  QByteArray out;
  const QByteArray name = CifValue(QByteArray(c.mName).isEmpty() ? QByteArray("crystal") : QByteArray(c.mName));
  Append(out, "data_%s\n\n", CifBlockName(c.mName).constData());
  Append(out, "_entry.id\t%s\n\n\n", name.constData());
  Append(out, "_cell.entry_id\t%s\n", name.constData());
  AppendCell(out, c);
  Append(out, "_cell_volume\t%.2f\n\n\n", c.mVolume);
  Append(out, "_symmetry.entry_id\t%s\n", name.constData());
  AppendGroupName(out, c, "_symmetry_");
  Append(out, "_symmetry_Int_Tables_number\t%d\n\n", int(c.mSpaceGroup));
  AppendOperators(out, c);
  Append(out, "\n\n");
  AppendAtomColumns(out, "_atom_site_auth_seq_id");
  for (int i = 0; i < c.mNumBasisAtoms && c.mBasisAtoms; ++i) AppendAtom(out, i + 1, c.mBasisAtoms[i]);
  Append(out, "\n\n");
  return out;
}

void TCrystal::Save() {
  if (!mHasFile || mFilePath.isEmpty()) return;
  QString path = QFileInfo(mFilePath).absoluteFilePath();
  SaveAsStructureFile(path);
}

void TCrystal::SaveAs(QString& path) { SaveAsStructureFile(path); }

bool TCrystal::SaveAsStructureFile(QString& path) {
  // With a record its simulation values are written; without one those of
  // the program's microscope and the fixed defaults of a new record.
  TQuorixDataRec values(false);
  bool phasePlate = false;
  if (mDataRecord) {
    values = *mDataRecord;
    phasePlate = values.phasePlateArms != 0;
  } else {
    SetRecordMicroscope(values, gGlobalMicroscope);
    phasePlate = gGlobalMicroscope.phasePlate != nullptr;
  }
  StructureTextSource source;
  source.values = &values;
  source.crystal = this;
  source.hasPhasePlate = phasePlate;
  return WriteCrystalFile(path, "at", FormatStructureText(source, mWriteAsP1));
}

bool TCrystal::SaveAsCIFFile(QString& path) { return WriteCrystalFile(path, "cif", FormatShortCIF(*this)); }

bool TCrystal::CreateCifFile(QString path) { return WriteCrystalFile(path, "cif", FormatMmCIF(*this)); }

bool TCrystal::CreateCifFile() {
  if (!gChooser) return false;
  const QString path = gChooser("Save As CIF File:", QString("%1.cif").arg(QString::fromLatin1(mName)));
  if (path.isEmpty()) return false;
  return CreateCifFile(path);
}
