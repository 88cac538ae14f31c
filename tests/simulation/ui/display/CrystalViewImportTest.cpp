// The crystal view of a structure display window: "Imnport atom positions
// from PDB file..." updates the document's crystal and specimen (a
// structure one of them refuses is said and ends the import), and an
// Alt-click on a surface plane edits its colour and opacity.

#include <gtest/gtest.h>

#include <QApplication>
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
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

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

TEST_F(CrystalViewImport, PDBPositionsUpdateTheDocumentsCrystalAndSpecimen) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  TQuorixDataObject* document = window->GetDataObject();
  TCrystal* crystal = document->mCrystal;
  ASSERT_EQ(crystal->mNumBasisAtoms, 1);
  const QList<CrystalMenuEntry> entries = crystal->ContextMenuEntries();
  const CrystalMenuEntry* import = Entry(entries, "Imnport atom positions from PDB file...");
  ASSERT_NE(import, nullptr);
  EXPECT_TRUE(import->enabled);

  // The one basis atom with another B.
  PDBStructure pdb = MakePDBStructure(*crystal);
  while (pdb.atoms.size() > 1) pdb.atoms.removeLast();
  pdb.atoms[0].tempFactor = 1.25;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("si.pdb"));
  ASSERT_TRUE(pdb.save(path));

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
  CapturingMessageSink sink;
  crystal->ImportPDBPositions();
  EXPECT_EQ(title, "Import atom positions from PDP File");
  EXPECT_DOUBLE_EQ(crystal->mBasisAtoms[0].debyeWaller, 1.25);
  // The document's specimen is the [001] cell of other axes: it refuses the
  // structure, which is said, and the import ends there.
  EXPECT_TRUE(sink.messages().join("\n").contains("The axes B are not the same"))
      << sink.messages().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(document->mSpecimen->mBasisAtoms[0].debyeWaller, 0.45);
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
