#include "crystal/CrystalUi.h"
#include "crystal/ui/CrystalWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QPainter>

#include <memory>

#include "crystal/TRecipLattice.h"
#include "gui/ProgressWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "tests/support/TestPaths.h"
#include "tests/crystal/CrystalTestSupport.h"

TEST(CrystalWidgets, InstallingPutsTheLibraryFactoryInPlace) {
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  EXPECT_EQ(GetCrystalUiFactory(), CrystalWidgetFactory());
  EXPECT_TRUE(CrystalUiAvailable());
  SetCrystalUiFactory(before);
}

// The crystal views' reciprocal-lattice entry: the factory's pattern is the
// crystal's SAD pattern (the crystal stays the view's), and the crystal draws
// it alone without the pattern's own zone caption.
TEST(CrystalWidgets, ReciprocalLatticeOfACrystalViewDrawsItsSADPattern) {
  TCrystal* crystal = MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}});
  auto* lattice = dynamic_cast<TRecipLattice*>(CrystalWidgetFactory()->MakeReciprocalLattice(crystal));
  ASSERT_NE(lattice, nullptr);
  EXPECT_EQ(lattice->mPatternType, SADPattern);
  EXPECT_EQ(lattice->mCrystal, crystal);
  EXPECT_FALSE(lattice->mOwnsCrystal);
  crystal->mRecipLattice = lattice;
  crystal->mLatticeView = 1;
  crystal->SetObjectRect(0, 0, 399, 399);
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    crystal->Draw(painter);
  }
  int drawn = 0;
  for (int64_t i = 0; i < lattice->NumReflections(); ++i) drawn += lattice->mReflections[i].mVisible;
  EXPECT_GT(drawn, 4);
  EXPECT_FALSE(lattice->mShowZoneAxis);
  EXPECT_EQ(image.pixelColor(lattice->Center()), QColor(Qt::black));  // the central spot
  delete crystal;  // deletes its pattern
}

// A structure file of more than 64000 bytes shows "Reading Structure File..."
// while the document reads it, and the window is gone afterwards; a smaller
// file shows none.
class ProgressWindowWatch : public QObject {
public:
  QStringList shown;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* w = dynamic_cast<TProgressWindow*>(watched)) shown << w->windowTitle();
    return false;
  }
};

TEST(CrystalWidgets, LongStructureFileShowsTheProgressWindowWhileItIsRead) {
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  QFile source(SourceTreePath("tests/simulation/ui/display/fixtures/NaCl.at"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray text = source.readAll();
  QTemporaryDir folder;
  for (const int size : {70000, 60000, 64000, 64001}) {
    // Blank lines after the structure pad the file to the size.
    const QString path = folder.filePath(QString("NaCl%1.at").arg(size));
    QFile padded(path);
    ASSERT_TRUE(padded.open(QIODevice::WriteOnly));
    padded.write(text + QByteArray(size - text.size(), '\n'));
    padded.close();
    ProgressWindowWatch watch;
    qApp->installEventFilter(&watch);
    std::unique_ptr<TQuorixDataObject> document(new TQuorixDataObject(path));
    qApp->removeEventFilter(&watch);
    EXPECT_NE(document->mCrystal, nullptr) << size;
    EXPECT_EQ(watch.shown, size > 64000 ? QStringList({"Reading Structure File..."}) : QStringList()) << size;
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(dynamic_cast<TProgressWindow*>(w) && w->isVisible()) << size;
  }
  SetCrystalUiFactory(before);
}
