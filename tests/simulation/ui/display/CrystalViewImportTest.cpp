// The crystal view of a structure display window: "Imnport atom positions
// from PDB file..." updates the document's crystal and specimen, both or
// neither (a structure one of them refuses is said and changes nothing),
// and an Alt-click on a surface plane edits its colour and opacity.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include "crystal/CrystalSurfacePlane.h"
#include "crystal/CrystalUi.h"
#include "crystal/PDBStructure.h"
#include "crystal/TCrystal.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FileBytes.h"

PDBStructure MakePDBStructure(TCrystal& crystal);

namespace {

class CrystalViewImport : public ::testing::Test {
protected:
  void SetUp() override { EnsureStructureDisplayInstalled(); }
  void TearDown() override { CloseAllDisplayWindows(); }
};

const CrystalMenuEntry* Entry(const QList<CrystalMenuEntry>& entries, const char* text) {
  for (const CrystalMenuEntry& e : entries)
    if (e.text == QLatin1String(text)) return &e;
  return nullptr;
}

}  // namespace

namespace {

// "Imnport atom positions from PDB file..." of the crystal's context menu,
// the file dialog answered with the path; the dialog's title.
QString ImportThroughTheContextMenu(TCrystal& crystal, const QString& path) {
  const QList<CrystalMenuEntry> entries = crystal.ContextMenuEntries();
  const CrystalMenuEntry* import = Entry(entries, "Imnport atom positions from PDB file...");
  EXPECT_TRUE(import && import->enabled);
  QString title;
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      title = dialog->windowTitle();
      TypeFileName(dialog, path);
      static_cast<QDialog*>(dialog)->accept();
      return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  crystal.PerformContextMenuEntry(int(import - entries.constData()));
  return title;
}

// The document's files: its structure file as Save writes it, and the PDB
// files its crystal and specimen export.
QList<QByteArray> SavedAndExported(TDisplayWindow& window, const QTemporaryDir& dir) {
  TQuorixDataObject& document = *window.GetDataObject();
  const QString crystalPDB = dir.filePath(QStringLiteral("crystal.pdb")), specimenPDB = dir.filePath("specimen.pdb");
  EXPECT_TRUE(document.mCrystal->saveToPDBFIle(crystalPDB));
  EXPECT_TRUE(document.mSpecimen->saveToPDBFIle(specimenPDB));
  EXPECT_TRUE(window.handleCommand(int(FourCharCode("save"))));
  return {ReadAll(document.mFilePath), ReadAll(crystalPDB), ReadAll(specimenPDB)};
}

// The basis atoms of the crystal as a PDB file, the first moved 0.3 Å along x.
QString MovedBasis(TCrystal& crystal, const QTemporaryDir& dir) {
  PDBStructure pdb = MakePDBStructure(crystal);
  while (pdb.atoms.size() > crystal.mNumBasisAtoms) pdb.atoms.removeLast();
  pdb.atoms[0].x += 0.3;
  const QString path = dir.filePath(QStringLiteral("moved.pdb"));
  EXPECT_TRUE(pdb.save(path));
  return path;
}

// Silicon's eight atoms in a cell of P 1, seen along [001].
QString WriteSiliconInP1(const QTemporaryDir& dir) {
  QByteArray text = ReadAll(DisplayFixture("Si001.at"));
  text.replace("227-2\n", "1\n");
  const char* const sites[] = {"0 0 0", "0 0.5 0.5", "0.5 0 0.5", "0.5 0.5 0",
                               "0.25 0.25 0.25", "0.25 0.75 0.75", "0.75 0.25 0.75", "0.75 0.75 0.25"};
  QByteArray atoms = "8 1\n";
  for (const char* site : sites) atoms += QByteArray("1 Si ") + site + " 0.450000 1.000000\n";
  text.replace("1 1\n1 Si 0.125000 0.125000 0.125000 0.450000 1.000000\n", atoms);
  const QString path = dir.filePath(QStringLiteral("SiP1.at"));
  EXPECT_TRUE(WriteAll(path, text));
  return path;
}

}  // namespace

// A structure the specimen refuses (one basis atom where its cell holds
// eight) changes nothing: the box says why, the window is not marked, and
// Save and the PDB exports write what they wrote before. One that every
// part takes moves the atoms of the crystal and the specimen and marks the
// document modified.
TEST_F(CrystalViewImport, APDBImportIsTakenByEveryPartOrByNone) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Si001.at"));
  ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  TDisplayWindow* window = OpenInDisplayWindow(path);
  ASSERT_NE(window, nullptr);
  TQuorixDataObject* document = window->GetDataObject();
  ASSERT_EQ(document->mCrystal->mNumBasisAtoms, 1);
  const QList<QByteArray> before = SavedAndExported(*window, dir);
  ASSERT_FALSE(window->isModified());
  const QString moved = MovedBasis(*document->mCrystal, dir);
  for (TCrystal* shown : {document->mCrystal, static_cast<TCrystal*>(document->mSpecimen)}) {
    CapturingMessageSink sink;
    EXPECT_EQ(ImportThroughTheContextMenu(*shown, moved), "Import atom positions from PDP File");
    EXPECT_EQ(sink.messages(), QStringList({"The number of atoms are not the same"}));
    EXPECT_FALSE(window->isModified());
    EXPECT_FALSE(window->ShownTitle().contains('*'));
    EXPECT_DOUBLE_EQ(document->mCrystal->mBasisAtoms[0].x, 0.125);
    EXPECT_EQ(SavedAndExported(*window, dir), before);
  }

  TDisplayWindow* p1 = OpenInDisplayWindow(WriteSiliconInP1(dir));
  ASSERT_NE(p1, nullptr);
  TQuorixDataObject* cell = p1->GetDataObject();
  ASSERT_EQ(cell->mCrystal->mNumBasisAtoms, 8);
  ASSERT_EQ(cell->mSpecimen->mNumBasisAtoms, 8);
  ASSERT_FALSE(p1->isModified());
  CapturingMessageSink sink;
  ImportThroughTheContextMenu(*cell->mSpecimen, MovedBasis(*cell->mCrystal, dir));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  for (const TCrystal* part : {cell->mCrystal, static_cast<TCrystal*>(cell->mSpecimen)})
    EXPECT_NEAR(part->mBasisAtoms[0].x, 0.3 / 5.43, 1e-5);
  EXPECT_TRUE(p1->isModified());
  EXPECT_TRUE(p1->ShownTitle().endsWith('*')) << p1->ShownTitle().toStdString();
}

TEST_F(CrystalViewImport, AltClickOnASurfacePlaneAsksColourThenOpacity) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  TCrystal* crystal = window->GetDataObject()->mCrystal;
  FPoint3D corner{0.5, 0.5, 0.5};
  auto* plane = new TCrystalSurfacePlane(crystal, corner);
  crystal->AddObject(plane);  // the crystal's overlays own it
  QPoint at(-1, -1);
  for (int y = 0; y < 1000 && at.x() < 0; y += 2)
    for (int x = 0; x < 1000 && at.x() < 0; x += 2) {
      QPoint probe(x, y);
      if (plane->InObject(probe)) at = probe;
    }
  ASSERT_GE(at.x(), 0);
  QStringList asked;
  AnswerNextModal([&](QWidget* modal) {
    asked << modal->metaObject()->className();
    auto* colour = qobject_cast<QColorDialog*>(modal);
    if (!colour) {
      modal->close();
      FAIL() << "no colour dialog";
    }
    colour->setCurrentColor(QColor(0, 0, 255));
    colour->accept();
    AnswerNextModal([&](QWidget* next) {
      asked << next->windowTitle();
      auto* opacity = qobject_cast<QInputDialog*>(next);
      if (!opacity) {
        next->close();
        FAIL() << "no opacity prompt";
      }
      opacity->setIntValue(20);
      opacity->accept();
    });
  });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::AltModifier);
  EXPECT_TRUE(crystal->mousePressEvent(&press, kPointerTool));
  EXPECT_EQ(asked, QStringList({"QColorDialog", "Plane Opacity"}));
  EXPECT_FLOAT_EQ(plane->mColor.blue, 1.0f);
  EXPECT_FLOAT_EQ(plane->mColor.red, 0.0f);
  EXPECT_EQ(plane->OpacityPercent(), 20);
  EXPECT_FALSE(plane->IsSelected());
}
