// The stored-reflections dialogs: the zone tests of both, the index fields,
// the list's rows, duplicates, deleting and renumbering, the button states
// and the 16-bit limit. The reflection dialog that Add and Edit open is
// answered as it shows.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "simulation/ui/diffraction/THKLDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using dialog_test::Child;
using dialog_test::PressOk;

QStringList Rows(THKLDialog& dialog) {
  QStringList rows;
  auto* list = Child<QListWidget>(dialog, "hklList");
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

// Types h, k, l into the next reflection dialog and presses OK (or Cancel).
void TypeNextReflection(const char* h, const char* k, const char* l, bool ok = true) {
  WhenDialogShows([=](QDialog* d) {
    auto* ask = qobject_cast<TSetHKLDialog*>(d);
    ASSERT_NE(ask, nullptr);
    Child<QLineEdit>(*ask, "hValue")->setText(h);
    Child<QLineEdit>(*ask, "kValue")->setText(k);
    Child<QLineEdit>(*ask, "lValue")->setText(l);
    if (ok)
      PressOk(*ask);
    else
      ask->reject();
  });
}

bool Enabled(THKLDialog& d, const char* name) { return Child<QPushButton>(d, name)->isEnabled(); }

TEST(SetReflectionIndicesDialog, ReadsWholeNumbersAndRefusesReflectionsOutsideTheZone) {
  struct Case {
    TVector zone;
    const char *h, *k, *l;
    TVector read;
    bool accepted;
  } cases[] = {
      {{0, 0, 1, 0}, "1", "1", "0", {1, 1, 0, 0}, true},
      {{0, 0, 1, 0}, "1", "1", "1", {1, 1, 1, 0}, false},
      {{0, 0, 0, 0}, "1", "-7", "3", {1, -7, 3, 0}, true},
      {{0, 0, 1, 0}, "3.5", "abc", "", {0, 0, 0, 0}, true},  // [0 0 0] lies in every zone
      {{1, 1, 1, 0}, "99999999999", "-2", " 2 ", {0, -2, 2, 0}, true},
      {{0.5, 0.5, 0, 0}, "1", "-1", "4", {1, -1, 4, 0}, true},  // the unrounded zone
      {{0.5, 0.4, 0, 0}, "1", "-1", "0", {1, -1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.h) + " " + c.k + " " + c.l);
    CapturingMessageSink sink;
    TSetHKLDialog dialog(c.zone, TVector{}, nullptr);
    Child<QLineEdit>(dialog, "hValue")->setText(c.h);
    Child<QLineEdit>(dialog, "kValue")->setText(c.k);
    Child<QLineEdit>(dialog, "lValue")->setText(c.l);
    EXPECT_EQ(dialog.getHKLEntry(), c.read);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(sink.messages(), c.accepted ? QStringList() : QStringList{"Reflection is not in the zone"});
    EXPECT_EQ(dialog.acceptedReflection(), c.accepted ? c.read : TVector{});
  }
  // The fields show the nearest integers of the initial reflection.
  TSetHKLDialog dialog(TVector{0, 0, 1, 0}, TVector{1.5, -2.5, 0.4, 0}, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Set Reflection Indices");
  EXPECT_EQ(Child<QLineEdit>(dialog, "hValue")->text(), "2");
  EXPECT_EQ(Child<QLineEdit>(dialog, "kValue")->text(), "-3");
  EXPECT_EQ(Child<QLineEdit>(dialog, "lValue")->text(), "0");
  EXPECT_EQ(Child<QLineEdit>(dialog, "lValue")->font().pointSize(), 11);
  dialog.show();
  SaveScreenshot(&dialog, "set_reflection_indices");
}

TEST(StoredReflectionsDialog, ListsAddsAndRefusesDuplicates) {
  TVector zone{0, 0, 1, 0};
  TVector given[2] = {{2, 0, 0, 0}, {1.6, -1.4, 0, 0}};
  THKLDialog dialog(zone, 2, given, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Set Reflections");
  EXPECT_EQ(Rows(dialog), (QStringList{"1        2        0        0", "2        2       -1        0"}));
  EXPECT_EQ(dialog.reflectionCount(), 2);
  EXPECT_FALSE(Enabled(dialog, "deleteButton"));
  EXPECT_FALSE(Enabled(dialog, "editButton"));
  EXPECT_TRUE(Enabled(dialog, "clearButton"));

  CapturingMessageSink sink;
  TypeNextReflection("0", "1", "0");
  Child<QPushButton>(dialog, "addButton")->click();
  EXPECT_EQ(Rows(dialog).value(2), "3        0        1        0");
  TypeNextReflection("2", "0", "0");  // already listed
  Child<QPushButton>(dialog, "addButton")->click();
  TypeNextReflection("5", "5", "0", false);  // cancelled
  Child<QPushButton>(dialog, "addButton")->click();
  EXPECT_EQ(sink.messages(), QStringList{"Reflection [2,0,0] is already in the list"});
  EXPECT_EQ(dialog.reflectionCount(), 3);
  EXPECT_EQ(Rows(dialog).size(), 3);

  std::vector<TVector> out(3);
  EXPECT_EQ(dialog.GetReflections(out.data()), 3);
  EXPECT_EQ(out[1], (TVector{1.6, -1.4, 0, 0}));  // as given; the opener rounds
  EXPECT_EQ(out[2], (TVector{0, 1, 0, 0}));
  dialog.show();
  SaveScreenshot(&dialog, "set_reflections");
}

TEST(StoredReflectionsDialog, EditDeleteRenumberAndClear) {
  TVector zone{0, 0, 1, 0};
  TVector given[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}};
  THKLDialog dialog(zone, 3, given, nullptr);
  dialog.show();
  auto* list = Child<QListWidget>(dialog, "hklList");

  // A click on a row enables Delete and Edit.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(Enabled(dialog, "deleteButton") && Enabled(dialog, "editButton"));

  // Editing into another entry's indices is allowed; the row is renumbered
  // in place.
  TypeNextReflection("1", "1", "0");
  Child<QPushButton>(dialog, "editButton")->click();
  EXPECT_EQ(Rows(dialog).value(1), "2        1        1        0");

  // Deleting row 2 of 3 renumbers the rest; the next added row is 3.
  Child<QPushButton>(dialog, "deleteButton")->click();
  EXPECT_EQ(Rows(dialog), (QStringList{"1        1        0        0", "2        1        1        0"}));
  EXPECT_EQ(dialog.reflectionCount(), 2);
  TypeNextReflection("-1", "2", "0");
  Child<QPushButton>(dialog, "addButton")->click();
  EXPECT_EQ(Rows(dialog).value(2), "3       -1        2        0");

  Child<QPushButton>(dialog, "clearButton")->click();
  EXPECT_EQ(dialog.reflectionCount(), 0);
  EXPECT_TRUE(Rows(dialog).isEmpty());
  EXPECT_FALSE(Enabled(dialog, "deleteButton") || Enabled(dialog, "editButton") || Enabled(dialog, "clearButton"));
  TVector untouched{9, 9, 9, 9};
  EXPECT_EQ(dialog.GetReflections(&untouched), 0);
  EXPECT_EQ(untouched, (TVector{9, 9, 9, 9}));
  // An empty list is accepted.
  PressOk(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(StoredReflectionsDialog, OkNamesTheFirstReflectionOutsideTheZone) {
  TVector zone{0, 0, 1, 0};
  TVector given[3] = {{1, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 2, 0}};
  THKLDialog dialog(zone, 3, given, nullptr);
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(sink.messages(), QStringList{"Reflection [1,1,1] is not in the zone [0,0,1]"});
  Child<QListWidget>(dialog, "hklList")->setCurrentRow(1);
  dialog.deleteReflection();
  dialog.accept();
  EXPECT_EQ(sink.messages().size(), 2);
  EXPECT_EQ(sink.messages().last(), "Reflection [0,0,2] is not in the zone [0,0,1]");
  // With zone [0 0 0] everything passes.
  TVector anyZone{0, 0, 0, 0};
  THKLDialog open(anyZone, 3, given, nullptr);
  open.accept();
  EXPECT_EQ(open.result(), QDialog::Accepted);
}

TEST(StoredReflectionsDialog, TheSixteenBitListRefusesAFurtherReflection) {
  TVector zone{0, 0, 0, 0};
  std::vector<TVector> full(THKLDialog::kMaxReflections);
  for (size_t i = 0; i < full.size(); ++i) full[i] = TVector{double(i), 0, 0, 0};
  THKLDialog dialog(zone, short(full.size()), full.data(), nullptr);
  CapturingMessageSink sink;
  dialog.addReflection();  // refused before any reflection dialog opens
  EXPECT_EQ(sink.messages(), QStringList{"The list holds at most 32767 reflections"});
  EXPECT_EQ(dialog.reflectionCount(), 32767);
  EXPECT_EQ(Rows(dialog).size(), 32767);
}

}  // namespace
