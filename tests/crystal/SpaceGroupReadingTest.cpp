// A structure file's space group, however the file states it: every setting
// of gemmi's table (tests/crystal/fixtures/hall_settings.txt) written as a
// CIF file by its Hermann-Mauguin symbol alone, its Hall symbol alone and
// its operators alone; settings of every crystal system and centring with
// the items disagreeing; small files of the kinds met in practice; and the
// round trip of a non-standard setting through the writers.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crystal/Atoms.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "crystal/SpaceGroupSettings.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/TQuorixDataRec.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct GemmiEntry {
  int number = 0;
  QString hm, hall;
  QStringList triplets;
};

std::vector<GemmiEntry> TableOfSettings() {
  std::vector<GemmiEntry> settings;
  for (const QString& line : FixtureLines("hall_settings.txt")) {
    const QStringList f = line.split('\t');
    if (f.size() != 4) continue;
    settings.push_back({f[0].toInt(), f[1], f[2], f[3].split(';')});
  }
  return settings;
}

const GemmiEntry* SettingNamed(const std::vector<GemmiEntry>& settings, const QString& hm) {
  for (const GemmiEntry& s : settings)
    if (s.hm == hm) return &s;
  return nullptr;
}

// A cell of the setting's crystal system.
QString CellOfSystem(const GemmiEntry& s) {
  double a = 5.1, b = 5.7, c = 6.3, alpha = 80, beta = 85, gamma = 95;
  const int n = s.number;
  if (n >= 3) alpha = beta = gamma = 90;
  if (n >= 75) b = a;
  if (n >= 143 && n <= 194) gamma = 120;
  if (s.hm.endsWith(":R")) b = c = a, alpha = beta = gamma = 75;
  if (n >= 195) b = c = a;
  return QString(
             "_cell_length_a %1\n_cell_length_b %2\n_cell_length_c %3\n"
             "_cell_angle_alpha %4\n_cell_angle_beta %5\n_cell_angle_gamma %6\n")
      .arg(a)
      .arg(b)
      .arg(c)
      .arg(alpha)
      .arg(beta)
      .arg(gamma);
}

const double kGeneralPosition[3] = {0.1234, 0.2345, 0.3456};

QString GeneralSite(const double p[3] = kGeneralPosition) {
  return QString(
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\nFe1 Fe %1 %2 %3\n")
      .arg(p[0])
      .arg(p[1])
      .arg(p[2]);
}

QString OperatorLoop(const QStringList& triplets) {
  QString text = "loop_\n_space_group_symop_operation_xyz\n";
  for (const QString& t : triplets) text += "'" + t + "'\n";
  return text;
}

// The same operator in another text: each translation before its terms
// ("1/2-x" for "-x+1/2"), halves as decimals, blanks after the commas.
QString InOtherForm(const QString& triplet) {
  static const QRegularExpression tail(R"(^(.*?)([+-]\d+/\d+)$)");
  QStringList parts;
  for (const QString& part : triplet.split(',')) {
    const QRegularExpressionMatch m = tail.match(part);
    if (!m.hasMatch()) {
      parts.append(part);
      continue;
    }
    QString shift = m.captured(2);
    if (shift.startsWith('+')) shift = shift.mid(1);
    if (shift == "1/2") shift = "0.5";
    QString terms = m.captured(1);
    if (!terms.startsWith('-')) terms = "+" + terms;
    parts.append(shift + terms);
  }
  return parts.join(", ");
}

// The positions an atom at p takes under the operators, folded into
// [0, 1) and kept once.
std::vector<std::array<double, 3>> OrbitOf(const QStringList& triplets, const double p[3]) {
  std::vector<std::array<double, 3>> points;
  for (const QString& t : triplets) {
    TMatrix m(1.0);
    EXPECT_TRUE(DecodeGeneralSymop(t.toLatin1().constData(), &m)) << t.toStdString();
    std::array<double, 3> q{};
    for (int i = 0; i < 3; ++i) {
      q[size_t(i)] = m(i, 0) * p[0] + m(i, 1) * p[1] + m(i, 2) * p[2] + m(i, 3);
      q[size_t(i)] -= std::floor(q[size_t(i)] + 1e-9);
    }
    bool known = false;
    for (const auto& other : points)
      known = known || (WrappedDistance(q[0], other[0]) < 1e-5 && WrappedDistance(q[1], other[1]) < 1e-5 &&
                        WrappedDistance(q[2], other[2]) < 1e-5);
    if (!known) points.push_back(q);
  }
  return points;
}

// The crystal's unit-cell atoms are the orbit, each once.
bool HasCellAtoms(const TCrystal& crystal, const std::vector<std::array<double, 3>>& orbit) {
  if (crystal.mNumAtoms != int(orbit.size())) return false;
  std::vector<bool> used(orbit.size(), false);
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    const TAtom& atom = crystal.mAtoms[i];
    bool found = false;
    for (size_t j = 0; j < orbit.size() && !found; ++j)
      if (!used[j] && WrappedDistance(atom.x, orbit[j][0]) < 1e-4 && WrappedDistance(atom.y, orbit[j][1]) < 1e-4 &&
          WrappedDistance(atom.z, orbit[j][2]) < 1e-4)
        used[j] = found = true;
    if (!found) return false;
  }
  return true;
}

QList<SymmetryOperation> OperatorsOf(const QStringList& triplets) {
  QList<SymmetryOperation> list;
  for (const QString& t : triplets) list.append(TCrystalStructureData::parseSymmetryOperation(t));
  return list;
}

// What a file gave: the record, its crystal and the log.
struct SettingReading {
  std::unique_ptr<TCrystalStructureData> data;
  std::unique_ptr<TCrystal> crystal;
  QString log;
};

SettingReading ReadSettingFile(const QString& text) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const QString path = dir.filePath("setting.cif");
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text.toUtf8());
  file.close();
  CapturingMessageSink sink;
  SettingReading reading;
  reading.data = std::make_unique<TCrystalStructureData>(path);
  if (reading.data->isValid()) {
    try {
      reading.crystal = std::make_unique<TCrystal>(*reading.data);
    } catch (const char*) {
    }
  }
  reading.log = sink.log();
  return reading;
}

enum class Stated { Symbol, Hall, Operators };

QString SettingFile(const GemmiEntry& s, Stated way) {
  QString text = "data_setting\n" + CellOfSystem(s);
  switch (way) {
    case Stated::Symbol:
      text += QString("_symmetry_space_group_name_H-M '%1'\n").arg(s.hm);
      break;
    case Stated::Hall:
      text += QString("_space_group_name_Hall '%1'\n").arg(s.hall);
      break;
    case Stated::Operators: {
      // Another order and another text than gemmi's.
      QStringList triplets;
      for (qsizetype k = s.triplets.size() - 1; k >= 0; --k) triplets.append(InOtherForm(s.triplets[k]));
      text += OperatorLoop(triplets);
      break;
    }
  }
  return text + GeneralSite();
}

// A fraction, a whole number or a decimal.
double FractionValue(const QString& text) {
  const QStringList p = text.split('/');
  return p.size() == 2 ? p[0].toDouble() / p[1].toDouble() : text.toDouble();
}

// "SYMBOL (a-b,a+b,c; 1/4,0,0)" holds when the operators, referred to the
// table setting's axes (x' = M x with the given axes as the columns of M)
// and to the origin given there, are the table setting's: each (M R M^-1,
// M t + (M R M^-1 - I) s) one of them, as many different ones as it has.
bool ChangeOfCellHolds(const QString& label, const QList<SymmetryOperation>& operators) {
  static const QRegularExpression form(R"(^(.*) \(([^;]*)(?:; (.*))?\)$)");
  const QRegularExpressionMatch m = form.match(label);
  if (!m.hasMatch()) return false;
  const QString base = m.captured(1).section(':', 0, 0).trimmed();
  const bool second = m.captured(1).contains(':');
  int number = 0;
  for (int n = 1; n <= 230 && number == 0; ++n)
    if (base == QString::fromLatin1(gSpaceGroupSymbol[n - 1])) number = n;
  if (number == 0) return false;
  double axes[3][3] = {};
  const QStringList columns = m.captured(2).split(',');
  if (columns.size() != 3) return false;
  static const QRegularExpression term(R"(([+-]?)(\d*)([abc]))");
  for (int j = 0; j < 3; ++j)
    for (auto it = term.globalMatch(columns[j]); it.hasNext();) {
      const QRegularExpressionMatch t = it.next();
      const double value = (t.captured(1) == "-" ? -1 : 1) * (t.captured(2).isEmpty() ? 1 : t.captured(2).toDouble());
      axes[t.captured(3)[0].toLatin1() - 'a'][j] = value;
    }
  double origin[3] = {0, 0, 0};
  if (!m.captured(3).isEmpty()) {
    const QStringList o = m.captured(3).split(',');
    for (int i = 0; i < 3 && i < o.size(); ++i) origin[i] = FractionValue(o[i]);
  }
  // M^-1 by cofactors.
  const auto& a = axes;
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (std::fabs(det) < 0.5) return false;
  double inverse[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      inverse[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  QStringList moved;
  for (const SymmetryOperation& op : operators) {
    double r[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
      t[i] = 0;
      for (int j = 0; j < 3; ++j) {
        r[i][j] = 0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) r[i][j] += a[i][k] * op.rotation[k][l] * inverse[l][j];
        t[i] += a[i][j] * op.translation[j];
      }
    }
    TMatrix matrix(1.0);
    for (int i = 0; i < 3; ++i) {
      double shifted = t[i] - origin[i];
      for (int j = 0; j < 3; ++j) {
        if (std::fabs(r[i][j] - std::lround(r[i][j])) > 1e-6) return false;
        matrix(i, j) = double(std::lround(r[i][j]));
        shifted += r[i][j] * origin[j];
      }
      matrix(i, 3) = shifted - std::floor(shifted + 1e-6);
    }
    char text[128];
    EncodeGeneralSymop(text, &matrix);
    if (!moved.contains(text)) moved.append(text);
  }
  return SameOperators(OperatorsOf(moved), AssembleSpacegroup(number, second));
}

// The label names this setting: the file's own symbol when it gave one,
// else a symbol that the reader turns into the same operators (a table or
// Hermann-Mauguin symbol, or "Hall" and a Hall symbol), else the table
// symbol of the number followed by the change of cell and origin.
bool LabelNamesTheSetting(const QString& label, const GemmiEntry& s, Stated way) {
  if (way == Stated::Symbol) return label == s.hm;
  const QList<SymmetryOperation> expected = OperatorsOf(s.triplets);
  if (label.startsWith("Hall ")) return SameOperators(OperatorsOfHallSymbol(label.mid(5)), expected);
  if (label.contains('(')) return ChangeOfCellHolds(label, expected);
  // A table symbol, with its ":2" or ":R", or another monoclinic or
  // orthorhombic setting's.
  const QString base = label.section(':', 0, 0).trimmed(), suffix = label.section(':', 1).trimmed();
  for (int n = 1; n <= 230; ++n)
    if (base == QString::fromLatin1(gSpaceGroupSymbol[n - 1]))
      return SameOperators(AssembleSpacegroup(n, !suffix.isEmpty()), expected);
  return SameOperators(OperatorsOfSettingSymbol(0, base, !suffix.isEmpty()), expected);
}

struct SettingOutcome {
  bool number = false, label = false, atoms = false;
};

}  // namespace

// Every setting three ways. The counts go to the test's output; a setting
// read wrongly is named.
TEST(SpaceGroupReading, EverySettingByItsSymbolItsHallSymbolAndItsOperators) {
  const std::vector<GemmiEntry> settings = TableOfSettings();
  ASSERT_EQ(settings.size(), 559u);
  for (Stated way : {Stated::Symbol, Stated::Hall, Stated::Operators}) {
    const char* name = way == Stated::Symbol ? "symbol" : way == Stated::Hall ? "Hall symbol" : "operators";
    int right = 0, refused = 0;
    for (const GemmiEntry& s : settings) {
      const SettingReading r = ReadSettingFile(SettingFile(s, way));
      // A symbol the reader does not know (the extra symbols of gemmi's
      // table such as "A 1", "F 4/m m m", "C 2 2 2a") is refused by name.
      if (way == Stated::Symbol && !r.data->isValid() && r.log.contains(QString("\"%1\" is not known").arg(s.hm))) {
        ++refused;
        continue;
      }
      SettingOutcome o;
      if (r.crystal) {
        o.number = r.crystal->mSpaceGroup == s.number;
        o.label = LabelNamesTheSetting(r.crystal->SettingSymbol(), s, way);
        o.atoms = HasCellAtoms(*r.crystal, OrbitOf(s.triplets, kGeneralPosition));
      }
      EXPECT_TRUE(o.number && o.label && o.atoms)
          << name << ": " << s.hm.toStdString() << " (" << s.hall.toStdString() << ") number " << o.number << " label "
          << o.label << " atoms " << o.atoms << " "
          << (r.crystal ? r.crystal->SettingSymbol().toStdString() : r.log.toStdString());
      right += o.number && o.label && o.atoms;
    }
    std::printf("By the %s: %d of %zu settings right, %d refused\n", name, right, settings.size(), refused);
  }
}

// Settings of every crystal system and every centring, each by one item
// and by all three with one disagreeing: the operators stand, and the log
// names what disagreed.
TEST(SpaceGroupReading, TheOperatorsStandWhereTheItemsDisagree) {
  const std::vector<GemmiEntry> settings = TableOfSettings();
  const char* kSettings[] = {"P -1",     "P 1 1 21/a",  "C 1 2/c 1",  "I 1 2 1",  "A 1 2/n 1",
                             "P b n m",  "A b m 2",     "B b a b:1",  "C c m m",  "F d d d:2",
                             "I m c b",  "P 4/n m m:1", "I 41/a:2",   "P 31 2 1", "R -3 m:H",
                             "R -3 m:R", "P 63/m m c",  "F d -3 m:2", "I a -3 d", "P n -3 n:1"};
  for (const char* hm : kSettings) {
    SCOPED_TRACE(hm);
    const GemmiEntry* s = SettingNamed(settings, hm);
    ASSERT_NE(s, nullptr);
    const auto orbit = OrbitOf(s->triplets, kGeneralPosition);
    for (Stated way : {Stated::Symbol, Stated::Hall, Stated::Operators}) {
      const SettingReading r = ReadSettingFile(SettingFile(*s, way));
      ASSERT_TRUE(r.crystal) << r.log.toStdString();
      EXPECT_EQ(r.crystal->mSpaceGroup, s->number);
      EXPECT_TRUE(LabelNamesTheSetting(r.crystal->SettingSymbol(), *s, way))
          << r.crystal->SettingSymbol().toStdString();
      EXPECT_TRUE(HasCellAtoms(*r.crystal, orbit));
      EXPECT_FALSE(r.log.contains("disagrees")) << r.log.toStdString();
    }
    // The symbol and number of the group's table setting, the setting's
    // Hall symbol and operators: the operators are followed and the symbol
    // named in the log when it names other operators.
    const QString table = QString::fromLatin1(gSpaceGroupSymbol[s->number - 1]);
    const QString text = "data_disagreeing\n" + CellOfSystem(*s) +
                         QString(
                             "_symmetry_space_group_name_H-M '%1'\n_space_group_IT_number %2\n"
                             "_space_group_name_Hall '%3'\n")
                             .arg(table)
                             .arg(s->number)
                             .arg(s->hall) +
                         OperatorLoop(s->triplets) + GeneralSite();
    const SettingReading r = ReadSettingFile(text);
    ASSERT_TRUE(r.crystal) << r.log.toStdString();
    EXPECT_EQ(r.crystal->mSpaceGroup, s->number);
    EXPECT_TRUE(HasCellAtoms(*r.crystal, orbit));
    // (A rhombohedral cell makes the R symbol's operators those of the
    // rhombohedral axes.)
    if (!SameOperators(AssembleSpacegroup(s->number, s->hm.endsWith(":R")), OperatorsOf(s->triplets)))
      EXPECT_TRUE(r.log.contains(QString("\"%1\" disagrees").arg(table))) << r.log.toStdString();
    else
      EXPECT_FALSE(r.log.contains("disagrees")) << r.log.toStdString();
    // A number of another group beside the listed operators.
    const int wrongNumber = s->number % 230 + 1;
    const SettingReading w =
        ReadSettingFile("data_number\n" + CellOfSystem(*s) + QString("_space_group_IT_number %1\n").arg(wrongNumber) +
                        OperatorLoop(s->triplets) + GeneralSite());
    ASSERT_TRUE(w.crystal) << w.log.toStdString();
    EXPECT_EQ(w.crystal->mSpaceGroup, s->number);
    EXPECT_TRUE(w.log.contains(QString("number %1 disagrees").arg(wrongNumber))) << w.log.toStdString();
    // A Hall symbol of another setting of the group beside the listed
    // operators: the operators stand, the Hall symbol is named.
    const GemmiEntry* other = nullptr;
    for (const GemmiEntry& candidate : settings)
      if (candidate.number == s->number && candidate.hall != s->hall &&
          !SameOperators(OperatorsOf(candidate.triplets), OperatorsOf(s->triplets)))
        other = &candidate;
    if (!other) continue;
    const SettingReading h =
        ReadSettingFile("data_hall\n" + CellOfSystem(*s) + QString("_space_group_name_Hall '%1'\n").arg(other->hall) +
                        OperatorLoop(s->triplets) + GeneralSite());
    ASSERT_TRUE(h.crystal) << h.log.toStdString();
    EXPECT_EQ(h.crystal->mSpaceGroup, s->number);
    EXPECT_TRUE(HasCellAtoms(*h.crystal, orbit));
    EXPECT_TRUE(h.log.contains(QString("Hall symbol \"%1\" disagrees").arg(other->hall))) << h.log.toStdString();
  }
}

// Files of the kinds met in practice, written here in small.
TEST(SpaceGroupReading, FilesOfTheKindsMetInPractice) {
  const QString orthorhombic =
      "_cell_length_a 10.2\n_cell_length_b 6.1\n_cell_length_c 4.7\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  const QString sites =
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\nMg1 Mg 0.2772 0.25 0.9913\nSi1 Si 0.0939 0.25 0.4262\n"
      "O1 O 0.1611 0.0331 0.2228\n";
  const QStringList pnma{"x,y,z",    "-x+1/2,-y,z+1/2", "-x,y+1/2,-z", "x+1/2,-y+1/2,-z+1/2",
                         "-x,-y,-z", "x+1/2,y,-z+1/2",  "x,-y+1/2,z",  "-x+1/2,y+1/2,z+1/2"};
  // Cmcm with a and b exchanged, centring written out.
  QStringList ccmm;
  for (const char* t :
       {"x,y,z", "-x,-y,z+1/2", "x,-y,-z+1/2", "-x,y,-z", "-x,-y,-z", "x,y,-z+1/2", "-x,y,z+1/2", "x,-y,z"}) {
    ccmm.append(t);
    const QStringList p = QString(t).split(',');
    ccmm.append(QString("%1+1/2,%2+1/2,%3").arg(p[0], p[1], p[2]));
  }
  const QStringList gismondine{"x,y,z", "1/2-x,-y,1/2+z", "-x,-y,-z", "1/2+x,y,1/2-z"};
  const QStringList fourOfFm3m{"x,y,z", "x,y+1/2,z+1/2", "-x,-y,-z", "z,x,y"};
  struct Case {
    const char* name;
    QString items;
    QStringList listed;  // the crystal's operators
    int number;
    QString label;
    const char* logged;  // a text the log must hold, or null
  } cases[] = {
      {"a standard P n m a file with every item",
       "_symmetry_space_group_name_H-M 'P n m a'\n"
       "_space_group_name_Hall '-P 2ac 2n'\n_space_group_IT_number 62\n",
       pnma, 62, "P n m a", nullptr},
      {"a C c m m zeolite", "_symmetry_space_group_name_H-M 'C c m m'\n_symmetry_Int_Tables_number 63\n", ccmm, 63,
       "C c m m", nullptr},
      {"gismondine in P 1 1 21/a",
       "_symmetry_space_group_name_H-M 'P 1 1 21/a'\n_space_group_name_Hall '-P 2ac'\n"
       "_space_group_IT_number 14\n",
       gismondine, 14, "P 1 1 21/a", nullptr},
      {"four operators of F m -3 m", "_symmetry_space_group_name_H-M 'F m -3 m'\n_space_group_IT_number 225\n",
       fourOfFm3m, 1, "P 1", "form no space group (the file names \"F m -3 m\", number 225)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingReading r = ReadSettingFile("data_x\n" + orthorhombic + c.items + OperatorLoop(c.listed) + sites);
    ASSERT_TRUE(r.crystal) << r.log.toStdString();
    EXPECT_EQ(r.crystal->mSpaceGroup, c.number);
    EXPECT_EQ(r.crystal->SettingSymbol(), c.label);
    EXPECT_EQ(r.crystal->mNumSymops, c.listed.size());
    if (c.logged) EXPECT_TRUE(r.log.contains(c.logged)) << r.log.toStdString();
    if (!c.logged) EXPECT_FALSE(r.log.contains("disagrees")) << r.log.toStdString();
    const double positions[3][3] = {{0.2772, 0.25, 0.9913}, {0.0939, 0.25, 0.4262}, {0.1611, 0.0331, 0.2228}};
    int expected = 0;
    for (const double* p : positions) expected += int(OrbitOf(c.listed, p).size());
    EXPECT_EQ(r.crystal->mNumAtoms, expected);
  }
  const std::vector<GemmiEntry> settings = TableOfSettings();
  // A number alone with a rhombohedral cell gives the rhombohedral axes.
  {
    const GemmiEntry* s = SettingNamed(settings, "R -3 m:R");
    ASSERT_NE(s, nullptr);
    const SettingReading r =
        ReadSettingFile("data_r\n" + CellOfSystem(*s) + "_space_group_IT_number 166\n" + GeneralSite());
    ASSERT_TRUE(r.crystal) << r.log.toStdString();
    EXPECT_EQ(r.crystal->mSpaceGroup, 166);
    EXPECT_TRUE(HasCellAtoms(*r.crystal, OrbitOf(s->triplets, kGeneralPosition)));
  }
  // The screw-axis symbols of groups 5 give the operators of the Tables:
  // those of C 1 2 1 and I 1 2 1 with the origin on the screw axis.
  for (const char* hm : {"C 1 21 1", "I 1 21 1"}) {
    SCOPED_TRACE(hm);
    const GemmiEntry* s = SettingNamed(settings, hm);
    ASSERT_NE(s, nullptr);
    const SettingReading r = ReadSettingFile(SettingFile(*s, Stated::Symbol));
    ASSERT_TRUE(r.crystal) << r.log.toStdString();
    EXPECT_EQ(r.crystal->mSpaceGroup, 5);
    EXPECT_EQ(r.crystal->SettingSymbol(), hm);
    EXPECT_TRUE(SameOperators(r.data->symmetryOperations, OperatorsOf(s->triplets)));
    EXPECT_TRUE(HasCellAtoms(*r.crystal, OrbitOf(s->triplets, kGeneralPosition)));
  }
}

// A crystal of a non-standard setting saved as CIF and as structure text
// reopens with the same group, label and atoms.
TEST(SpaceGroupReading, NonStandardSettingsSurviveTheWriters) {
  const std::vector<GemmiEntry> settings = TableOfSettings();
  for (const char* hm : {"P 1 1 21/a", "C c m m", "P 21212(a)", "I 41/a:2"}) {
    SCOPED_TRACE(hm);
    const GemmiEntry* s = SettingNamed(settings, hm);
    ASSERT_NE(s, nullptr);
    const SettingReading first = ReadSettingFile(SettingFile(*s, Stated::Hall));
    ASSERT_TRUE(first.crystal) << first.log.toStdString();
    const QString label = first.crystal->SettingSymbol();
    const auto orbit = OrbitOf(s->triplets, kGeneralPosition);
    ASSERT_TRUE(HasCellAtoms(*first.crystal, orbit));
    QTemporaryDir dir;
    QString cifPath = dir.filePath("saved.cif");
    ASSERT_TRUE(first.crystal->SaveAsCIFFile(cifPath));
    const SettingReading again = ReadSettingFile(QString::fromUtf8(ReadBytes(cifPath)));
    ASSERT_TRUE(again.crystal) << again.log.toStdString();
    EXPECT_EQ(again.crystal->mSpaceGroup, s->number);
    EXPECT_EQ(again.crystal->SettingSymbol(), label);
    EXPECT_TRUE(HasCellAtoms(*again.crystal, orbit));
    EXPECT_FALSE(again.log.contains("disagrees")) << again.log.toStdString();

    QString textPath = dir.filePath("saved.at");
    ASSERT_TRUE(first.crystal->SaveAsStructureFile(textPath));
    QByteArray text = ReadBytes(textPath);
    text.append('\0');
    TQuorixDataRec record(text.data(), kStructureTextInput);
    ASSERT_TRUE(record.valid);
    TCrystal reopened(&record);
    EXPECT_EQ(reopened.mSpaceGroup, s->number);
    // The structure text holds no symbol: the label is the one the
    // operators give, the same but for a setting known by its Hall symbol.
    EXPECT_EQ(reopened.SettingSymbol(),
              label.startsWith("Hall ") ? IdentifySetting(OperatorsOf(s->triplets)).symbol : label);
    EXPECT_TRUE(HasCellAtoms(reopened, orbit));
  }
}
