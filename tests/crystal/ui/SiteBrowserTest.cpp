// The site browser: grouping of atoms into elements and sites, the tree's
// check boxes, colours and radii, and its life as the one browser of a
// crystal object.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "crystal/CrystalUi.h"
#include "crystal/ui/CrystalEditorSupport.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TSiteBrowser.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/CrystalEditorsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct Site {
  const char* label;  // element and tag, as in a structure file
  double debyeWaller;
};

// A crystal whose basis is exactly these atoms, in this order.
std::unique_ptr<TCrystal> Basis(const std::vector<Site>& sites) {
  EnsureCrystalResources();
  auto crystal = std::make_unique<TCrystal>();
  std::vector<BasisSite> basis;
  for (const Site& s : sites) basis.push_back({s.label, 0.1, 0.2, 0.3, 1.0, s.debyeWaller});
  SetBasis(*crystal, basis);
  std::strcpy(crystal->mName, "sites");
  return crystal;
}

// The tree as text: each row's name, children indented in brackets.
QString Outline(QTreeWidgetItem* item) {
  QString text = item->text(0);
  if (item->childCount() == 0) return text;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children << Outline(item->child(i));
  return text + "[" + children.join(' ') + "]";
}

QString Outline(TSiteBrowser& browser) {
  QStringList rows;
  for (int i = 0; i < browser.tree()->topLevelItemCount(); ++i) rows << Outline(browser.tree()->topLevelItem(i));
  return rows.join(' ');
}

QStringList Tags(const TCrystal& crystal) {
  QStringList tags;
  for (int i = 0; i < crystal.mNumBasisAtoms; ++i) tags << QString::fromLatin1(crystal.mBasisAtoms[i].tag);
  return tags;
}

TEST(SiteBrowser, GroupsAtomsByElementAndSite) {
  struct Case {
    const char* name;
    std::vector<Site> sites;
    const char* outline;
    QStringList tags;  // afterwards, in the crystal
  };
  const Case cases[] = {
      {"untagged, B 0.5 0.5 0.7", {{"O", 0.5}, {"O", 0.5}, {"O", 0.7}}, "O[O1[O1 O1] O2[O2]]", {"1", "1", "2"}},
      {"untagged, B 0.5 0.7 0.5", {{"O", 0.5}, {"O", 0.7}, {"O", 0.5}}, "O[O1[O1] O2[O2] O3[O3]]", {"1", "2", "3"}},
      {"tagged 1 and 2", {{"O1", 0.5}, {"O2", 0.5}}, "O[O1[O1] O2[O2]]", {"1", "2"}},
      {"one tagged atom stops the renumbering", {{"O", 0.5}, {"Oa", 0.5}, {"O", 0.5}}, "O[O[O] Oa[Oa] O[O]]",
       {"", "a", ""}},
      {"tags are case-sensitive", {{"Oa", 0.5}, {"OA", 0.5}}, "O[Oa[Oa] OA[OA]]", {"a", "A"}},
      {"B within 1e-4 joins, 1e-4 apart does not", {{"O1", 0.5}, {"O1", 0.50009}, {"O1", 0.5002}},
       "O[O1[O1 O1] O1[O1]]", {"1", "1", "1"}},
      {"one site: atoms under the element", {{"Fe", 0.5}, {"O", 0.5}, {"Fe", 0.5}}, "Fe[Fe Fe] O[O]",
       {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto crystal = Basis(c.sites);
    TSiteBrowser browser(crystal.get());
    EXPECT_EQ(Outline(browser), c.outline);
    EXPECT_EQ(Tags(*crystal), c.tags);
  }
}

TEST(SiteBrowser, EmptyTreeForOtherObjectsAndNoAtoms) {
  TCrystalObject other;
  TSiteBrowser forOther(&other);
  EXPECT_EQ(forOther.tree()->topLevelItemCount(), 0);
  auto crystal = Basis({});
  TSiteBrowser forEmpty(crystal.get());
  EXPECT_EQ(forEmpty.tree()->topLevelItemCount(), 0);
  EXPECT_EQ(forEmpty.windowTitle(), "Site Properties: sites");
  // An atomic number past the symbol table shows "?".
  auto odd = Basis({{"Fe", 0.5}});
  odd->mBasisAtoms[0].atomicNumber = 120;
  TSiteBrowser browser(odd.get());
  EXPECT_EQ(Outline(browser), "?[?]");
}

TEST(SiteBrowser, ShowBoxesFollowTheThreeStateRule) {
  auto crystal = Basis({{"O", 0.5}, {"O", 0.7}, {"O", 0.7}});
  TSiteBrowser browser(crystal.get());
  QTreeWidgetItem* element = browser.tree()->topLevelItem(0);
  QTreeWidgetItem* site1 = element->child(0);
  QTreeWidgetItem* site2 = element->child(1);
  // Unchecking the only atom of the first site.
  site1->child(0)->setCheckState(1, Qt::Unchecked);
  browser.itemClicked(site1->child(0), 1);
  EXPECT_EQ(crystal->mBasisAtoms[0].drawingState, kDrawHidden);
  EXPECT_EQ(site1->checkState(1), Qt::Unchecked);
  EXPECT_EQ(element->checkState(1), Qt::PartiallyChecked);
  EXPECT_EQ(site2->checkState(1), Qt::Checked);
  // Unchecking the second site hides both its atoms; then the element is
  // unchecked.
  site2->setCheckState(1, Qt::Unchecked);
  browser.itemClicked(site2, 1);
  EXPECT_EQ(crystal->mBasisAtoms[2].drawingState, kDrawHidden);
  EXPECT_EQ(element->checkState(1), Qt::Unchecked);
  // Checking the element shows every atom below it.
  element->setCheckState(1, Qt::Checked);
  browser.itemClicked(element, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(crystal->mBasisAtoms[i].drawingState, kDrawNormal) << i;
  EXPECT_EQ(site1->checkState(1), Qt::Checked);
  EXPECT_EQ(site2->child(1)->checkState(1), Qt::Checked);
  SaveEditorScreenshot(&browser, "site_browser");
}

TEST(SiteBrowser, ColourOpensOnTheSecondClickAndRadiusIsOneAFileHolds) {
  auto crystal = Basis({{"Fe", 0.5}, {"Fe", 0.5}, {"O", 0.5}});
  TSiteBrowser browser(crystal.get());
  QTreeWidgetItem* iron = browser.tree()->topLevelItem(0);
  QTreeWidgetItem* oxygen = browser.tree()->topLevelItem(1);
  browser.tree()->expandAll();
  {
    ScriptedColorDialog chooser(QColor(255, 0, 0));
    browser.itemClicked(iron, 2);
    EXPECT_EQ(ScriptedColorDialog::opened, 0);
    browser.itemClicked(iron, 2);
    EXPECT_EQ(ScriptedColorDialog::opened, 1);
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(AtomQColor(crystal->mBasisAtoms[i].color), QColor(255, 0, 0)) << i;
  EXPECT_NE(AtomQColor(crystal->mBasisAtoms[2].color), QColor(255, 0, 0));

  // A radius the browser takes is one a structure file holds: above 0 and
  // at most 1000 Å. A refused one is named with the range once the editing
  // has ended; the atoms keep their radius and the cell opens again.
  struct Case {
    QTreeWidgetItem* row;
    const char* typed;
    const char* shown;
    double fe, o;  // radii afterwards
    const char* elementText;  // of the oxygen element row
    const char* message = "";
  };
  const double o0 = crystal->mBasisAtoms[2].radius;
  const Case cases[] = {
      {iron, "1.5", "1.500", 1.5, o0, nullptr},
      {oxygen->child(0), "0.75", "0.750", 1.5, 0.75, "0.750"},
      {iron, "abc", "1.500", 1.5, 0.75, nullptr, "R[A] of Fe needs a number: \"abc\" is not one."},
      {oxygen->child(0), "0", "0.750", 1.5, 0.75, "0.750", "R[A] of O is out of range: \"0\" (allowed: above 0 to 1000)"},
      {iron, "-2", "1.500", 1.5, 0.75, nullptr, "R[A] of Fe is out of range: \"-2\" (allowed: above 0 to 1000)"},
      {iron, "1e30", "1.500", 1.5, 0.75, nullptr, "R[A] of Fe is out of range: \"1e30\" (allowed: above 0 to 1000)"},
      {oxygen, "1000.5", "0.750", 1.5, 0.75, "0.750", "R[A] of O is out of range: \"1000.5\" (allowed: above 0 to 1000)"},
      {oxygen, "1000", "1000.000", 1.5, 1000.0, "1000.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CapturingMessageSink sink;
    browser.onTreeWidgetItemDoubleClicked(c.row, 3);
    // The editor's commit, the editor closed.
    if (QWidget* editor = browser.tree()->itemWidget(c.row, 3)) QTest::keyClick(editor, Qt::Key_Escape);
    c.row->setText(3, c.typed);
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_EQ(c.row->text(3), c.shown);
    EXPECT_EQ(crystal->mBasisAtoms[0].radius, c.fe);
    EXPECT_EQ(crystal->mBasisAtoms[1].radius, c.fe);
    EXPECT_EQ(crystal->mBasisAtoms[2].radius, c.o);
    if (c.elementText) EXPECT_EQ(oxygen->text(3), c.elementText);
    EXPECT_EQ(browser.tree()->itemWidget(c.row, 3) != nullptr, *c.message != '\0');
    if (QWidget* editor = browser.tree()->itemWidget(c.row, 3)) QTest::keyClick(editor, Qt::Key_Escape);
  }
  EXPECT_EQ(iron->child(1)->text(3), "1.500");
}

TEST(SiteBrowser, IsTheCrystalsOneBrowser) {
  InstallCrystalWidgets();
  EXPECT_TRUE(CrystalUiOffers(&CrystalUiFactory::HasSiteBrowser));
  auto crystal = Basis({{"Fe", 0.5}});
  crystal->ShowSiteBrowser();
  CrystalDialog* first = crystal->mSiteBrowser;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsVisible());
  crystal->ShowSiteBrowser();
  EXPECT_EQ(crystal->mSiteBrowser, first);
  crystal.reset();
}

}  // namespace
