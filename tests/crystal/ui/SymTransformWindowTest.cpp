// The symmetry transformation window: its form, the identity, a change of
// setting checked against python3-spglib's operators (setting_operators.txt),
// the export read back by the structure text reader, and the refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TSymTransformWindow.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using OperatorKey = std::tuple<std::vector<int>, int, int, int>;  // rotation, translation in 1/12

OperatorKey KeyOf(const TMatrix& m) {
  std::vector<int> rotation;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation.push_back(int(std::lround(m(i, j))));
  auto twelfths = [](double t) { return int(std::lround(12.0 * (t - std::floor(t)))) % 12; };
  return {rotation, twelfths(m(0, 3)), twelfths(m(1, 3)), twelfths(m(2, 3))};
}

std::set<OperatorKey> SpglibSetting(const QString& symbol) {
  std::set<OperatorKey> keys;
  const QStringList lines = FixtureLines("setting_operators.txt");
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith("setting " + symbol + " count")) continue;
    const int count = lines[i].section(' ', -1).toInt();
    for (int k = 1; k <= count; ++k) {
      const QStringList v = lines[i + k].split(' ', Qt::SkipEmptyParts);
      TMatrix m(1.0);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m(r, c) = v[3 * r + c].toDouble();
      for (int r = 0; r < 3; ++r) m(r, 3) = v[9 + r].toDouble();
      keys.insert(KeyOf(m));
    }
  }
  return keys;
}

void SetMatrix(TSymTransformWindow& window, const int t[3][3], const double shift[3] = nullptr) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      window.findChild<QLineEdit*>(QString::asprintf("m%d%d", r + 1, c + 1))->setText(QString::number(t[r][c]));
  for (int i = 0; i < 3; ++i)
    window.findChild<QLineEdit*>(QString::asprintf("o%d", i + 1))->setText(QString::number(shift ? shift[i] : 0.0));
}

// P 1 21/c 1 with two atoms in general positions.
std::unique_ptr<TCrystal> Monoclinic() {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5.1, 6.2, 7.3, 90, 103.5, 90, 14, false,
                                                {{"Fe", 0.12, 0.23, 0.34}, {"O", 0.41, 0.07, 0.19}}));
  char name[] = "fe_oxide";
  std::strcpy(crystal->mName, name);
  return crystal;
}

TEST(SymTransformWindow, TheFormAndTheIdentityReproduceTheCrystal) {
  auto crystal = Monoclinic();
  ASSERT_EQ(crystal->mNumSymops, 4);
  ASSERT_EQ(crystal->mNumAtoms, 8);
  TSymTransformWindow window(crystal.get(), nullptr);
  EXPECT_EQ(window.size(), QSize(678, 556));
  EXPECT_EQ(window.windowTitle(), "Crystal Symmetry Transform Window - fe_oxide");
  EXPECT_EQ(window.findChild<QLineEdit*>("m11")->text(), "1.000");
  EXPECT_EQ(window.findChild<QLineEdit*>("m12")->text(), "0.000");
  EXPECT_EQ(window.findChild<QLineEdit*>("spacegroupNumber")->text(), "14");
  EXPECT_FALSE(window.findChild<QLineEdit*>("spacegroupNumber")->isEnabled());
  EXPECT_EQ(window.findChild<QComboBox*>("spacegroupChooser")->currentIndex(), 0);
  EXPECT_EQ(window.findChild<QComboBox*>("spacegroupChooser")->itemText(0), "Monoclinic...      ");
  EXPECT_EQ(window.findChild<QListWidget*>("originalBasis")->findItems("Fe 0.120,0.230,0.340", Qt::MatchExactly).size(),
            1);
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty() && QDir().mkpath(folder)) {
    window.show();
    QApplication::processEvents();
    window.grab().save(folder + "/symmetry-transform-window.png");
  }

  ASSERT_TRUE(window.Convert());
  EXPECT_EQ(window.mNewTexts, window.mOriginalTexts);
  ASSERT_EQ(window.mNewAtoms.size(), 8u);
  for (const TAtom& atom : window.mNewAtoms) {
    bool found = false;
    for (int i = 0; i < crystal->mNumAtoms; ++i) {
      const TAtom& a = crystal->mAtoms[i];
      found |= a.symbol == atom.symbol && std::fabs(a.x - atom.x) < 1e-5 && std::fabs(a.y - atom.y) < 1e-5 &&
               std::fabs(a.z - atom.z) < 1e-5;
    }
    EXPECT_TRUE(found) << atom.symbol << " " << atom.x << " " << atom.y << " " << atom.z;
  }
  EXPECT_NEAR(window.mA, 5.1, 1e-5);
}

TEST(SymTransformWindow, P21cToP21nGivesSpglibsOperatorsAndAnExportThatReadsBack) {
  auto crystal = Monoclinic();
  // The crystal's own operators are spglib's P 1 21/c 1.
  std::set<OperatorKey> own;
  for (int i = 0; i < crystal->mNumSymops; ++i) own.insert(KeyOf(crystal->mSymops[i]));
  ASSERT_EQ(own, SpglibSetting("P 1 2_1/c 1"));

  TSymTransformWindow window(crystal.get(), nullptr);
  const int T[3][3] = {{-1, 0, -1}, {0, 1, 0}, {1, 0, 0}};  // a' = -a - c, b' = b, c' = a
  SetMatrix(window, T);
  ASSERT_TRUE(window.Convert());
  std::set<OperatorKey> converted;
  for (const TMatrix& m : window.mNewOperators) converted.insert(KeyOf(m));
  EXPECT_EQ(converted, SpglibSetting("P 1 2_1/n 1"));
  EXPECT_EQ(window.mNewAtoms.size(), 8u);

  QTemporaryDir folder;
  ASSERT_TRUE(window.ExportTo(folder.filePath("p21n.txt")));  // written as .at
  QFile file(folder.filePath("p21n.at"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  text.append('\0');
  auto record = std::make_shared<TQuorixDataRec>(text.data(), kStructureTextInput);
  ASSERT_TRUE(record->valid);
  TCrystal back(record.get());
  back.mOwnedRecord = record;
  // The new cell: a' = |a + c|, c' = a, beta' from the metric (not 90).
  const double beta = 103.5 * M_PI / 180.0;
  EXPECT_NEAR(back.mA, std::sqrt(5.1 * 5.1 + 7.3 * 7.3 + 2 * 5.1 * 7.3 * std::cos(beta)), 1e-4);
  EXPECT_NEAR(back.mC, 5.1, 1e-4);
  EXPECT_NEAR(back.mAlpha, M_PI / 2, 1e-6);
  EXPECT_GT(std::fabs(back.mBeta - M_PI / 2), 0.1);
  ASSERT_EQ(back.mNumAtoms, 8);
  // Each atom read back, taken to the old axes (x = T^T x'), is an atom of
  // the original cell, and the Cartesian cell volume is kept.
  for (int i = 0; i < back.mNumAtoms; ++i) {
    const TAtom& a = back.mAtoms[i];
    double x[3];
    for (int k = 0; k < 3; ++k) x[k] = T[0][k] * a.x + T[1][k] * a.y + T[2][k] * a.z;
    bool found = false;
    for (int j = 0; j < crystal->mNumAtoms; ++j) {
      const TAtom& o = crystal->mAtoms[j];
      bool same = o.atomicNumber == a.atomicNumber;
      const double d[3] = {x[0] - o.x, x[1] - o.y, x[2] - o.z};
      for (double v : d) same = same && std::fabs(v - std::round(v)) < 1e-4;
      found |= same;
    }
    EXPECT_TRUE(found) << a.symbol << " " << a.x << " " << a.y << " " << a.z;
  }
  EXPECT_NEAR(back.mVolume, crystal->mVolume, 1e-3);
}

TEST(SymTransformWindow, RefusesASingularMatrixAndReportsAnUnwritableFile) {
  auto crystal = Monoclinic();
  TSymTransformWindow window(crystal.get(), nullptr);
  CapturingMessageSink sink;
  const int singular[3][3] = {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}};
  SetMatrix(window, singular);
  EXPECT_FALSE(window.Convert());
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(window.mNewTexts, window.mOriginalTexts);
  EXPECT_FALSE(window.ExportTo("/nonexistent-folder/x.at"));
  EXPECT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(sink.messages().back().startsWith("Unable to open the file"));
}

TEST(SymTransformWindow, DuplicatesMergeAcrossTheCellFacesAndSwitchingTheGroup) {
  EnsureCrystalResources();
  // P -1 with an atom at 0.9995: its inversion image at 0.0005 is the same
  // atom across the face, 0.01 A away.
  std::unique_ptr<TCrystal> crystal(MakeCrystal(10, 10, 10, 90, 90, 90, 2, false, {{"Si", 0.9995, 0.5, 0.5}}));
  TSymTransformWindow window(crystal.get(), nullptr);
  ASSERT_TRUE(window.Convert());
  EXPECT_EQ(window.mNewAtoms.size(), 1u);
  // Switching to P 1 through the monoclinic chooser: one operator, one atom.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* chooser = qobject_cast<TMonoclinicSpacegroupDialog*>(w)) {
        chooser->chooseSpaceGroup(0);
        chooser->accept();
      }
  });
  window.setNewSpacegroup(0);
  EXPECT_EQ(window.mSpaceGroup, 1);
  EXPECT_EQ(window.findChild<QLineEdit*>("spacegroupNumber")->text(), "1");
  EXPECT_EQ(window.mOriginalOperators.size(), 1u);
  EXPECT_EQ(window.mOriginalAtoms.size(), 1u);
  EXPECT_EQ(crystal->mSpaceGroup, 2);  // the crystal keeps its group
  // Cancelled: nothing changes.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* chooser = qobject_cast<TCubicSpacegroupDialog*>(w)) chooser->reject();
  });
  window.setNewSpacegroup(5);
  EXPECT_EQ(window.mSpaceGroup, 1);
}

}  // namespace
