// Hall symbols and the monoclinic and orthorhombic settings named by
// Hermann-Mauguin symbols, against every setting of gemmi's table
// (tests/crystal/fixtures/hall_settings.txt, make_hall_references.py).

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "crystal/SpaceGroupSettings.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystalStructureData.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

struct GemmiSetting {
  int number = 0;
  QString hm, hall;
  std::set<std::string> operators;
};

// An operator as rotation entries and the translation in 24ths folded into
// [0, 24).
std::string OperatorKey(const double rotation[3][3], const double translation[3]) {
  std::string key;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) key += std::to_string(std::lround(rotation[i][j])) + ",";
    long t = std::lround(translation[i] * 24) % 24;
    key += std::to_string(t < 0 ? t + 24 : t) + ";";
  }
  return key;
}

std::set<std::string> KeysOf(const QList<SymmetryOperation>& list) {
  std::set<std::string> keys;
  for (const SymmetryOperation& op : list) {
    const double t[3] = {op.translation[0], op.translation[1], op.translation[2]};
    keys.insert(OperatorKey(op.rotation, t));
  }
  return keys;
}

std::vector<GemmiSetting> GemmiSettings() {
  std::vector<GemmiSetting> settings;
  for (const QString& line : FixtureLines("hall_settings.txt")) {
    const QStringList f = line.split('\t');
    if (f.size() != 4) continue;
    GemmiSetting s;
    s.number = f[0].toInt();
    s.hm = f[1];
    s.hall = f[2];
    for (const QString& triplet : f[3].split(';')) {
      TMatrix m(1.0);
      EXPECT_TRUE(DecodeGeneralSymop(triplet.toLatin1().constData(), &m)) << triplet.toStdString();
      double rotation[3][3], translation[3];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rotation[i][j] = m(i, j);
        translation[i] = m(i, 3);
      }
      s.operators.insert(OperatorKey(rotation, translation));
    }
    settings.push_back(s);
  }
  return settings;
}

}  // namespace

TEST(SpaceGroupSettings, EveryHallSymbolGivesGemmisOperators) {
  const std::vector<GemmiSetting> settings = GemmiSettings();
  ASSERT_GT(settings.size(), 500u);
  for (const GemmiSetting& s : settings) {
    QString why;
    const QList<SymmetryOperation> operators = OperatorsOfHallSymbol(s.hall, &why);
    EXPECT_EQ(KeysOf(operators), s.operators) << s.hall.toStdString() << " (" << s.hm.toStdString() << ") "
                                              << why.toStdString();
  }
}

TEST(SpaceGroupSettings, MonoclinicAndOrthorhombicSymbolsGiveGemmisOperators) {
  int built = 0;
  const std::vector<GemmiSetting> settings = GemmiSettings();
  // The settings of the International Tables; gemmi's table adds other
  // cells and origins after them.
  for (size_t i = 0; i < std::min<size_t>(settings.size(), 530); ++i) {
    const GemmiSetting& s = settings[i];
    if (s.number < 3 || s.number > 74) continue;
    QString symbol = s.hm;
    bool second = false;
    if (const qsizetype colon = symbol.indexOf(':'); colon >= 0) {
      second = symbol.mid(colon + 1) == "2";
      symbol = symbol.left(colon);
    }
    int found = 0;
    EXPECT_EQ(KeysOf(OperatorsOfSettingSymbol(s.number, symbol, second)), s.operators) << s.hm.toStdString();
    // Without the number the symbol alone tells the group.
    EXPECT_EQ(KeysOf(OperatorsOfSettingSymbol(0, symbol, second, &found)), s.operators) << s.hm.toStdString();
    EXPECT_EQ(found, s.number) << s.hm.toStdString();
    ++built;
  }
  EXPECT_GT(built, 200);
}

TEST(SpaceGroupSettings, TableSettingIsToldFromOthers) {
  struct Case {
    int number;
    const char* symbol;
    bool table;
  } cases[] = {{14, "P 1 21/c 1", true}, {14, "P21/c", true},      {14, "P 1 21/n 1", false},
               {14, "P 1 1 21/a", false}, {62, "P n m a", true},    {62, "Pbnm", false},
               {63, "C m c m", true},     {63, "C c m m", false},   {63, "C 2/m 2/c 21/m", true},
               {19, "P 21 21 21", true},  {19, "P2_12_12_1", true}, {4, "P 1 1 21", false}};
  for (const Case& c : cases) EXPECT_EQ(SymbolNamesTableSetting(c.number, c.symbol), c.table) << c.symbol;
}

TEST(SpaceGroupSettings, UnreadableSymbolsGiveNothing) {
  for (const char* hall : {"", "Q 2", "P 5", "P 2q", "-P 2ac (0 0", "P 2 (0 0 x)", "P 21x 2 2 2 2", "P 3' 2"}) {
    QString why;
    EXPECT_TRUE(OperatorsOfHallSymbol(hall, &why).isEmpty()) << hall;
    EXPECT_FALSE(why.isEmpty()) << hall;
  }
  // Symbols that are no setting of the group, or no symbol at all.
  EXPECT_TRUE(OperatorsOfSettingSymbol(14, "C c m m").isEmpty());
  EXPECT_TRUE(OperatorsOfSettingSymbol(14, "P 4/m m m").isEmpty());
  EXPECT_TRUE(OperatorsOfSettingSymbol(0, "X 9 q").isEmpty());
  EXPECT_TRUE(OperatorsOfSettingSymbol(0, "P 1 1 2/q").isEmpty());
}

// Groups of no table setting are told from the kinds of their rotations and
// their centring, which no change of cell of the search carries onto a
// table group's; centred cells of table groups are still found through a
// change of cell that takes their centring away.
TEST(SpaceGroupSettings, GroupsOfNoTableSettingMatchNothing) {
  struct Case {
    const char* name;
    QStringList operators;
    int number;
    bool table;
  } cases[] = {
      {"c halved", {"x,y,z", "x,y,z+1/2"}, 0, false},
      {"c in thirds", {"x,y,z", "x,y,z+1/3", "x,y,z+2/3"}, 0, false},
      {"P -1 with c halved", {"x,y,z", "-x,-y,-z", "x,y,z+1/2", "-x,-y,-z+1/2"}, 0, false},
      {"P -1", {"x,y,z", "-x,-y,-z"}, 2, true},
      {"C-centred P 1", {"x,y,z", "x+1/2,y+1/2,z"}, 1, false},
      {"I-centred P -1", {"x,y,z", "-x,-y,-z", "x+1/2,y+1/2,z+1/2", "-x+1/2,-y+1/2,-z+1/2"}, 2, false},
      // Centred across its two-fold axis: P 2 of a smaller cell.
      {"C-centred P 1 1 2", {"x,y,z", "-x,-y,z", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,z"}, 3, false},
      {"C 1 2 1 across c", {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z"}, 5, true},
  };
  for (const Case& c : cases) {
    QList<SymmetryOperation> operators;
    for (const QString& t : c.operators) operators.append(TCrystalStructureData::parseSymmetryOperation(t));
    const SpaceGroupSetting setting = IdentifySetting(operators);
    EXPECT_EQ(setting.number, c.number) << c.name;
    EXPECT_EQ(setting.tableSetting, c.table) << c.name;
    EXPECT_EQ(setting.symbol.isEmpty(), c.number == 0) << c.name;
  }
}
