// The crystal window: titles, saving, pictures, printing, the clipboard,
// the menus it sets while in front, the view dialog it runs, and the
// measuring tools on a silicon crystal.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <sys/stat.h>

#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "app/TQuorinApplication.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalSurfacePlane.h"
#include "crystal/Measurements.h"
#include "crystal/CrystalUi.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TCrystalWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/CrystalEditorsTestSupport.h"
#include "tests/crystal/ui/CrystalUiTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

TCrystal* SiliconDocument(const char* name = "Si") {
  EnsureCrystalResources();
  TCrystal* c = MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}});
  c->mType = FourCharCode("crys");
  std::strcpy(c->mName, name);
  return c;
}

// A shown window, in front, of the given size; closed and freed at the end.
struct Window {
  TCrystalWindow* window;
  explicit Window(TCrystal* crystal, QSize size = QSize(400, 320)) {
    TestApplication();
    window = new TCrystalWindow(crystal);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(size);
    window->show();
    QApplication::processEvents();
    gFrontWindow = window;
  }
  ~Window() {
    if (gFrontWindow == window) gFrontWindow = nullptr;
    delete window;
  }
  TCrystalWindow* operator->() const { return window; }
};

QString ActionText(const char* name) {
  QAction* action = gTheApp->FindAction(name);
  return action ? action->text() : QString();
}
bool ActionEnabled(const char* name) {
  QAction* action = gTheApp->FindAction(name);
  return action && action->isEnabled();
}

void AnswerFileDialog(const QString& path, const QString& filter = QString(), QString* proposed = nullptr,
                      QString* title = nullptr) {
  WhenDialogShows([=](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    if (title) *title = dialog->windowTitle();
    if (proposed && !dialog->selectedFiles().isEmpty()) *proposed = QFileInfo(dialog->selectedFiles().first()).fileName();
    if (!filter.isEmpty()) dialog->selectNameFilter(filter);
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    ASSERT_TRUE(TypeFileName(dialog, path));
    static_cast<QDialog*>(dialog)->accept();
  });
}

QByteArray FileStart(const QString& path, int n) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(n);
}

const QByteArray kPngMagic("\x89PNG\r\n\x1a\n", 8);

// The atoms a click finds (the front-most disc under their centre).
std::vector<SAtom*> VisibleAtoms(TCrystal* crystal) {
  std::vector<SAtom*> visible;
  for (int i = 0; i < crystal->mNumScreenAtoms; ++i) {
    SAtom& a = crystal->mScreenAtoms[i];
    QPoint p(inear(a.screenX), inear(a.screenY));
    SAtom found;
    if (crystal->findAtom(p, &found) && found.link == &a) visible.push_back(&a);
  }
  return visible;
}

void Click(QWidget* widget, const SAtom* atom) {
  const QPointF p(atom->screenX, atom->screenY);
  Press(widget, p);
  Release(widget, p);
}

}  // namespace

TEST(CrystalWindow, TitlesAndProposedPictureNames) {
  TestApplication();
  struct Case {
    uint32_t type;
    const char* name;
    const char* title;
  };
  const Case cases[] = {{FourCharCode("crys"), "", "Crystal Object: untitled"},
                        {FourCharCode("spec"), "Si", "Specimen Object: Si"},
                        {FourCharCode("xsec"), "GaAs", "Cross-Section Object: GaAs"},
                        {FourCharCode("crob"), "Cu", "Cu"}};
  for (const Case& c : cases) {
    TCrystal* crystal = SiliconDocument(c.name);
    crystal->mType = c.type;
    Window w(crystal);
    EXPECT_EQ(w->windowTitle(), c.title);
    EXPECT_EQ(w->GetWindowType(), FourCharCode("CryW"));
  }
  struct Name {
    const char* title;
    const char* name;
  };
  const Name names[] = {{"Crystal Object: NaCl", "NaCl"},
                        {"Cross-Section Object:  Si [110] ", "Si [110]"},
                        {"::a:b", "b"},
                        {"plain", "plain"}};
  for (const Name& n : names) EXPECT_EQ(SaveScreenName(n.title), n.name) << n.title;
}

TEST(CrystalWindow, SaveAsRetitlesAndTheFileMenuFollows) {
  Window w(SiliconDocument("NaCl"));
  QTemporaryDir folder;
  // A crystal never saved: Save is "Save..." and runs Save As.
  w->on_actionFileMenuAboutToShow();
  EXPECT_EQ(ActionText("actionSave"), "Save...");
  EXPECT_TRUE(ActionEnabled("actionSave"));
  EXPECT_FALSE(ActionEnabled("actionSave_As"));
  QString title;
  AnswerFileDialog(QString(), QString(), nullptr, &title);
  w->handleCommand(FourCharCode("save"));
  EXPECT_EQ(title, "Save File As");
  EXPECT_FALSE(w->crystal->mHasFile);

  const QString path = folder.filePath("NaCl.at");
  AnswerFileDialog(path);
  w->handleCommand(FourCharCode("svas"));
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_TRUE(FileStart(path, 40).startsWith("Quorin Structure File"));
  EXPECT_EQ(w->windowTitle(), "NaCl");
  EXPECT_TRUE(w->crystal->mHasFile);
  EXPECT_FALSE(w->crystal->mModified);
  w->on_actionFileMenuAboutToShow();
  EXPECT_EQ(ActionText("actionSave"), "Save \"NaCl\"");
  EXPECT_EQ(ActionText("actionSave_As"), "Save \"NaCl\" As...");
  EXPECT_TRUE(ActionEnabled("actionSave_As"));
  EXPECT_TRUE(ActionEnabled("actionSaveWindow"));
  EXPECT_FALSE(ActionEnabled("actionSave")) << "nothing changed since the save";

  // Save writes the same file again once the crystal changed.
  QFile::remove(path);
  w->crystal->mModified = true;
  w->handleCommand(FourCharCode("save"));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(w->crystal->mModified);
  EXPECT_TRUE(w->handleCommand(FourCharCode("dupl")));
}

TEST(CrystalWindow, AFailedSaveKeepsTheCrystalModifiedAndTitled) {
  Window w(SiliconDocument());
  w->crystal->mModified = true;
  const QString parent = QDir::tempPath() + "/quorin-readonly-crystal";
  QDir(parent).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(parent));
  ::chmod(QFile::encodeName(parent).constData(), 0555);
  CapturingMessageSink sink;
  bool saved = true;
  const bool ran = AsUnprivilegedUser([&] { saved = w->SaveCrystalTo(parent + "/Si.at"); });
  ::chmod(QFile::encodeName(parent).constData(), 0755);
  QDir(parent).removeRecursively();
  if (!ran) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_FALSE(saved);
  EXPECT_FALSE(sink.messages().isEmpty());
  EXPECT_TRUE(w->crystal->mModified);
  EXPECT_FALSE(w->crystal->mHasFile);
  EXPECT_EQ(w->windowTitle(), "Crystal Object: Si");
}

TEST(CrystalWindow, SaveScreenWritesAnEvenSizedPictureInTheChosenFormat) {
  Window w(SiliconDocument(), QSize(641, 480));
  ASSERT_EQ(w->drawingArea->width(), 641);
  ASSERT_EQ(w->drawingArea->height(), 480);
  QTemporaryDir folder;
  QString proposed;
  AnswerFileDialog(folder.filePath("view"), "PNG Image (*.png)", &proposed);
  w->handleCommand(FourCharCode("svwn"));
  EXPECT_EQ(proposed, "Si");
  const QString png = folder.filePath("view.png");
  EXPECT_EQ(FileStart(png, 8), kPngMagic);
  const QImage picture(png);
  EXPECT_EQ(picture.size(), QSize(640, 480));

  // The filter decides the format, whatever the name's suffix.
  ASSERT_TRUE(w->SaveScreenTo(folder.filePath("view.tif"), "PNG Image (*.png)"));
  EXPECT_EQ(FileStart(folder.filePath("view.tif"), 8), kPngMagic);
  ASSERT_TRUE(w->SaveScreenTo(folder.filePath("tiff"), "TIFF Image (*.tif)"));
  EXPECT_TRUE(QFile::exists(folder.filePath("tiff.tif")));

  // A file that cannot be written is reported.
  CapturingMessageSink sink;
  EXPECT_FALSE(w->SaveScreenTo(folder.filePath("missing/view.png"), "PNG Image (*.png)"));
  EXPECT_FALSE(sink.messages().isEmpty());
}

TEST(CrystalWindow, CopiedPictureHasNoZoneAxisAndPrintingRenders) {
  Window w(SiliconDocument());
  w->crystal->mDrawZoneAxis = true;
  const QImage copied = w->qImage();
  EXPECT_TRUE(w->crystal->mDrawZoneAxis) << "the flag comes back";
  w->crystal->mDrawZoneAxis = false;
  EXPECT_EQ(copied, w->qImage());
  // The zone axis does show on screen.
  w->crystal->mDrawZoneAxis = true;
  QImage shown(copied.size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  {
    QPainter painter(&shown);
    w->crystal->Draw(painter);
  }
  EXPECT_NE(shown.convertToFormat(copied.format()), copied);

  if (gClipBoard) {
    w->doCommandCopy();
    EXPECT_EQ(gClipBoard->Count(), 1);
    EXPECT_EQ(QApplication::clipboard()->image().size(), copied.size());
  }

  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  QTemporaryDir folder;
  const QString pdf = folder.filePath("window.pdf");
  {
    // Screen resolution keeps the test quick; the layout is the same.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    w->RenderForPrinting(&printer);
  }
  QProcess process;
  process.start(pdftoppm, {"-r", "30", "-png", "-singlefile", pdf, folder.filePath("page")});
  ASSERT_TRUE(process.waitForFinished(20000));
  const QImage page(folder.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 50) << "the atoms are on the page";
}

// The kept picture of a bonded view is the screen's, at the screen's
// pixels; a printer gets the view drawn for its own resolution. Printed to
// a PDF at 1200 dpi and rasterized back at that resolution, the middle of
// the page shows the bonds and balls drawn at printer pixels, not the
// screen's picture with each screen pixel a block of some 10 x 10.
TEST(CrystalWindow, APrintedBondedViewIsDrawnAtThePrintersResolution) {
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  Window w(SiliconDocument(), QSize(420, 340));
  TCrystal* si = w->crystal;
  si->CreateView(3, 3, 3);
  TVector direction{1.0, 2.0, 5.0, 0.0};
  si->SetViewingDirection(direction);
  si->mShowBonds = true;
  ASSERT_TRUE(si->MakeBondRules());
  // The kept picture for any number of atoms, drawn at once on the screen.
  const KeptPictureRule former = SetKeptPictureRuleForTesting({1, 0, false});
  for (int pass = 0; pass < 3; ++pass) {
    w->GetDrawingArea()->repaint();
    for (int i = 0; i < 100000 && si->PictureBeingDrawn(); ++i) QCoreApplication::processEvents();
  }
  ASSERT_NE(si->mDrawnPicture, nullptr) << "the screen keeps its picture";

  QTemporaryDir folder;
  const QString pdf = folder.filePath("bonded.pdf");
  QRect middle;
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_EQ(printer.resolution(), 1200);
    w->RenderForPrinting(&printer);
    const QPointF centre = printer.paperRect(QPrinter::DevicePixel).center();
    middle = QRect(int(centre.x()) - 600, int(centre.y()) - 600, 1200, 1200);
  }
  SetKeptPictureRuleForTesting(former);
  QProcess process;
  process.start(pdftoppm, {"-r", "1200", "-x", QString::number(middle.x()), "-y", QString::number(middle.y()), "-W",
                           "1200", "-H", "1200", "-png", "-singlefile", pdf, folder.filePath("middle")});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QImage page = QImage(folder.filePath("middle.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(page.size(), QSize(1200, 1200));
  // Where the grey changes fast, the direction it changes in: the screen's
  // picture scaled up changes only across the edges of its blocks, along a
  // row or a column; the bonds and balls drawn at printer pixels change
  // in every direction.
  auto grey = [&](int x, int y) { return qGray(page.pixel(x, y)); };
  int steep = 0, oblique = 0, inked = 0;
  for (int y = 1; y + 1 < page.height(); ++y)
    for (int x = 1; x + 1 < page.width(); ++x) {
      inked += grey(x, y) < 200;
      const int gx = std::abs(grey(x + 1, y) - grey(x - 1, y)), gy = std::abs(grey(x, y + 1) - grey(x, y - 1));
      if (gx * gx + gy * gy <= 64) continue;
      ++steep;
      oblique += 5 * std::min(gx, gy) > 2 * std::max(gx, gy);
    }
  ASSERT_GT(inked, 20000) << "the middle of the page shows the model";
  ASSERT_GT(steep, 10000);
  EXPECT_GT(oblique, steep / 3) << oblique << " of " << steep << " steep pixels change obliquely";
}

TEST(CrystalWindow, ViewDialogRaisesCellCountsToOne) {
  Window w(SiliconDocument());
  WhenDialogShows([](QDialog* d) {
    d->findChild<QLineEdit*>("viewNumCellsA")->setText("0");
    d->findChild<QLineEdit*>("viewNumCellsB")->setText("2");
    d->findChild<QLineEdit*>("viewNumCellsC")->setText("-2");
    d->accept();
  });
  w->handleCommand(FourCharCode("ucel"));
  EXPECT_EQ(w->crystal->mNumCellsA, 1);
  EXPECT_EQ(w->crystal->mNumCellsB, 2);
  EXPECT_EQ(w->crystal->mNumCellsC, 1);
  // Cancel changes nothing.
  WhenDialogShows([](QDialog* d) {
    d->findChild<QLineEdit*>("viewNumCellsA")->setText("3");
    d->reject();
  });
  w->handleCommand(FourCharCode("ucel"));
  EXPECT_EQ(w->crystal->mNumCellsA, 1);
  w->on_actionCommandsMenuAboutToShow();
  EXPECT_TRUE(ActionEnabled("actionDraw_Atomic_Model"));
  w->on_actionEditMenuAboutToShow();
  EXPECT_EQ(ActionText("actionCopy"), "Copy Crystal");
  EXPECT_FALSE(ActionEnabled("actionPaste"));
}

TEST(CrystalWindow, RulerAndAngleOnSiliconAtomsGiveTheBondLengthAndTetrahedralAngle) {
  Window w(SiliconDocument());
  TCrystal* si = w->crystal;
  // A general direction, so that no atom hides another.
  TVector direction{1.0, 2.0, 5.0, 0.0};
  si->SetViewingDirection(direction);
  QApplication::processEvents();
  const std::vector<SAtom*> visible = VisibleAtoms(si);
  auto distance = [](const SAtom* a, const SAtom* b) {
    return std::sqrt(std::pow(a->viewX - b->viewX, 2) + std::pow(a->viewY - b->viewY, 2) + std::pow(a->viewZ - b->viewZ, 2));
  };
  const double bond = 5.431 * std::sqrt(3.0) / 4.0;
  // A vertex with two visible neighbours.
  SAtom *vertex = nullptr, *first = nullptr, *third = nullptr;
  for (SAtom* v : visible) {
    std::vector<SAtom*> near;
    for (SAtom* o : visible)
      if (o != v && std::fabs(distance(v, o) - bond) < 0.01) near.push_back(o);
    if (near.size() >= 2) {
      vertex = v, first = near[0], third = near[1];
      break;
    }
  }
  ASSERT_NE(vertex, nullptr);
  auto click = [&](SAtom* a) { Click(w->drawingArea, a); };
  TestToolHolder tools(kRulerTool);
  CapturingMessageSink sink;
  click(first);
  click(vertex);
  double real = 0, projected = 0;
  MeasuredDistances(si->mPickedAtom1, si->mPickedAtom2, &real, &projected);
  EXPECT_NEAR(real, 2.352, 5e-4);
  EXPECT_TRUE(sink.log().contains("Real: 2.35 A")) << sink.log().toStdString();

  SetCurrentTool(kAngleTool);
  click(first);
  click(vertex);
  click(third);
  double angle = 0;
  MeasuredAngles(si->mPickedAtom1, si->mPickedAtom2, si->mPickedAtom3, &angle, &projected);
  EXPECT_NEAR(angle, 109.47, 5e-3);
  EXPECT_TRUE(sink.log().contains("Measured Angle:  109.47 Deg.")) << sink.log().toStdString();

  // The measurements are overlay objects; Remove Annotations takes them.
  ASSERT_NE(si->mObjectList, nullptr);
  EXPECT_GT(si->mObjectList->count, 0);
  w->on_actionEditMenuAboutToShow();
  EXPECT_TRUE(ActionEnabled("actionRemove_Annotations"));
  EXPECT_TRUE(w->handleCommand(FourCharCode("ancl")));
  EXPECT_TRUE(si->mObjectList == nullptr || si->mObjectList->count == 0);
}

TEST(CrystalWindow, LineToolPicksBuildASurfacePlaneThatRemoveAnnotationsDeletes) {
  Window w(SiliconDocument());
  TCrystal* si = w->crystal;
  TVector direction{1.0, 2.0, 5.0, 0.0};
  si->SetViewingDirection(direction);
  const std::vector<SAtom*> visible = VisibleAtoms(si);
  ASSERT_GE(visible.size(), 4u);
  TestToolHolder tools(kLineTool);
  for (int i = 0; i < 4; ++i) Click(w->drawingArea, visible[size_t(i)]);
  ASSERT_NE(si->mObjectList, nullptr);
  ASSERT_EQ(si->mObjectList->count, 1);
  auto* plane = dynamic_cast<TCrystalSurfacePlane*>(si->mObjectList->GetListObject(0));
  ASSERT_NE(plane, nullptr);
  EXPECT_FALSE(plane->mFinished);
  EXPECT_EQ(plane->mCorners.count, 4);
  // The first atom again closes it.
  Click(w->drawingArea, visible[0]);
  EXPECT_TRUE(plane->mFinished);
  EXPECT_TRUE(plane->IsSelected());
  EXPECT_EQ(plane->mCorners.count, 4);
  const FPoint3D* corner = plane->mCorners.GetObject(2);
  EXPECT_EQ(corner->x, visible[2]->atom.x);
  EXPECT_EQ(corner->z, visible[2]->atom.z);
  // A new pick starts a new plane.
  Click(w->drawingArea, visible[1]);
  EXPECT_EQ(si->mObjectList->count, 2);

  EXPECT_TRUE(w->handleCommand(FourCharCode("ancl")));
  EXPECT_EQ(si->mObjectList == nullptr ? 0 : si->mObjectList->count, 0);
  // Picking after the removal starts afresh instead of using a freed plane.
  Click(w->drawingArea, visible[3]);
  ASSERT_NE(si->mObjectList, nullptr);
  EXPECT_EQ(si->mObjectList->count, 1);
}

TEST(CrystalWindow, OpenedForACrystalAndForTheSpecimensPlanarCell) {
  TestApplication();
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  auto crystalWindows = [] {
    QList<TCrystalWindow*> found;
    for (TWindow* w : qWindowList)
      if (auto* c = dynamic_cast<TCrystalWindow*>(w)) found << c;
    return found;
  };
  const int start = int(crystalWindows().size());
  TCrystal* si = SiliconDocument();
  si->Display();
  QList<TCrystalWindow*> windows = crystalWindows();
  ASSERT_EQ(windows.size(), start + 1);
  EXPECT_EQ(windows.last()->crystal, si);
  delete windows.last();

  TQuorixDataObject document(SourceTreePath("tests/crystal/fixtures/structure_text/hexagonal_full.at"));
  ASSERT_NE(document.mSpecimen, nullptr);
  document.mSpecimen->CreatePlanarUnitCell();
  windows = crystalWindows();
  ASSERT_EQ(windows.size(), start + 1);
  EXPECT_NE(windows.last()->crystal, document.mSpecimen) << "the window holds a copy of its own";
  delete windows.last();
  SetCrystalUiFactory(before);
}

namespace {

// Replaces the text of a line edit as typing does (textEdited is emitted).
void TypeKeys(QLineEdit* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClicks(field, text);
}

}  // namespace

// A silicon window seen along [1 2 5] (a view in which no two atoms hide
// each other), a block of cells shown, one atom edited through the atom
// editor (Option-click with the question tool), then Save into a new file.
// The file is read back as a structure document: space group 1, the block
// as its cell, the diamond positions of every cell with the edit in place.
// Editing an image on a far face of the block edits the atom it repeats; a
// cancelled editor leaves the crystal as it was.
TEST(CrystalWindow, SaveAfterAnAtomEditWritesTheViewedBlockInGroupOneWithTheEdit) {
  enum Pick { kInside, kFarFace };
  struct Case {
    const char* name;
    int na;
    Pick pick;
    const char* symbol;  // typed into the editor, nullptr: Cancel
    const char* x;       // typed x (block coordinates), nullptr: untouched
  };
  const Case cases[] = {
      {"inside atom to Ge, moved", 1, kInside, "Ge", "+0.05"},
      {"far-face image to Ge", 1, kFarFace, "Ge", nullptr},
      {"inside atom of a 2 x 1 x 1 block", 2, kInside, "Ge", nullptr},
      {"cancelled editor", 1, kInside, nullptr, nullptr},
  };
  const double diamond[8][3] = {{0, 0, 0},          {0.25, 0.25, 0.25}, {0.5, 0.5, 0},   {0.75, 0.75, 0.25},
                                {0.5, 0, 0.5},      {0.75, 0.25, 0.75}, {0, 0.5, 0.5},   {0.25, 0.75, 0.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(SiliconDocument());
    CrystalUiFactory* before = GetCrystalUiFactory();
    InstallCrystalWidgets();
    TCrystal* si = w->crystal;
    TVector direction{1.0, 2.0, 5.0, 0.0};
    si->SetViewingDirection(direction);
    si->CreateView(int16_t(c.na), 1, 1);
    si->SetScale();
    si->SetCenter();
    si->CreateUnitCellViewAtoms();
    const double extent[3] = {double(c.na), 1.0, 1.0};

    SAtom* picked = nullptr;
    for (SAtom* a : VisibleAtoms(si)) {
      const double p[3] = {a->atom.x, a->atom.y, a->atom.z};
      bool inside = true, onFarFace = false;
      for (int axis = 0; axis < 3; ++axis) {
        inside = inside && p[axis] > 0.1 && p[axis] < extent[axis] - 0.1;
        onFarFace = onFarFace || p[axis] == extent[axis];
      }
      if ((c.pick == kInside && inside) || (c.pick == kFarFace && onFarFace)) {
        picked = a;
        break;
      }
    }
    ASSERT_NE(picked, nullptr);
    // Where the edited atom stands in the new cell (fractions of the block).
    double expected[3] = {picked->atom.x, picked->atom.y, picked->atom.z};
    if (c.x) expected[0] += 0.05;
    for (int axis = 0; axis < 3; ++axis) {
      if (expected[axis] >= extent[axis] - 1e-6) expected[axis] -= extent[axis];
      expected[axis] /= extent[axis];
    }
    const QString typedX = c.x ? QString::number(picked->atom.x + 0.05) : QString();

    TestToolHolder tools(kQuestionTool);
    WhenDialogShows([&](QDialog* d) {
      if (!c.symbol) {
        d->reject();
        return;
      }
      TypeKeys(d->findChild<QLineEdit*>("symbol"), c.symbol);
      if (c.x) TypeKeys(d->findChild<QLineEdit*>("xPos"), typedX);
      d->accept();
    });
    const QPointF at(picked->screenX, picked->screenY);
    Press(w->drawingArea, at, Qt::AltModifier);
    Release(w->drawingArea, at);
    EXPECT_EQ(si->mAtomsEdited, c.symbol != nullptr);
    if (c.pick == kFarFace) SaveScreenshot(w.window, "crystal_window_edited_face_atom");

    QTemporaryDir folder;
    const QString path = folder.filePath("edited.at");
    AnswerFileDialog(path);
    CapturingMessageSink sink;
    w->handleCommand(FourCharCode("save"));
    SetCrystalUiFactory(before);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(si->mAtomsEdited);
    EXPECT_FALSE(si->mModified);

    TQuorixDataObject document(path);
    ASSERT_NE(document.mCrystal, nullptr);
    const TCrystal* read = document.mCrystal;
    if (!c.symbol) {
      EXPECT_EQ(read->mSpaceGroup, 227);
      EXPECT_FALSE(sink.log().contains("space group 1")) << sink.log().toStdString();
      continue;
    }
    EXPECT_TRUE(sink.log().contains("space group 1 (P 1; it was space group 227)")) << sink.log().toStdString();
    EXPECT_EQ(read->mSpaceGroup, 1);
    EXPECT_NEAR(read->mA, 5.431 * c.na, 1e-4);
    EXPECT_NEAR(read->mB, 5.431, 1e-4);
    ASSERT_EQ(read->mNumAtoms, 8 * c.na);
    // Every diamond site of every cell once, Ge on the edited one (moved
    // with it), Si on the rest.
    std::vector<bool> found(size_t(read->mNumAtoms), false);
    auto take = [&](double x, double y, double z, int element) {
      for (int i = 0; i < read->mNumAtoms; ++i) {
        const TAtom& a = read->mAtoms[i];
        auto near = [](double u, double v) { return std::fabs(std::remainder(u - v, 1.0)) < 1e-4; };
        if (!found[size_t(i)] && near(a.x, x) && near(a.y, y) && near(a.z, z)) {
          found[size_t(i)] = true;
          EXPECT_EQ(a.atomicNumber, element) << x << " " << y << " " << z;
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(take(expected[0], expected[1], expected[2], 32));
    int silicon = 0;
    for (int cell = 0; cell < c.na; ++cell)
      for (const auto& site : diamond) silicon += take((site[0] + cell) / c.na, site[1], site[2], 14);
    EXPECT_EQ(silicon, 8 * c.na - 1);
  }
}

// The commands that rebuild the block from the unit cell would repeat an
// edit of one atom in every cell: with an edit pending they first make the
// edited block of 2 x 1 x 1 cells the P 1 cell (even when their dialog is
// then cancelled), and the edit stays on its one atom.
TEST(CrystalWindow, CommandsThatRebuildTheBlockConvertAnEditedOneFirst) {
  struct Case {
    const char* name;
    std::function<void(TCrystalWindow*)> run;
  };
  const Case cases[] = {
      {"number of cells", [](TCrystalWindow* w) { w->drawingArea->doCommandDrawNumberOfUnitCells(); }},
      {"view dialog", [](TCrystalWindow* w) { w->handleCommand(FourCharCode("ucel")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(SiliconDocument());
    TCrystal* si = w->crystal;
    si->CreateView(2, 1, 1);
    si->SetScale();
    si->SetCenter();
    si->CreateUnitCellViewAtoms();
    SAtom* edited = nullptr;
    for (int i = 0; i < si->mNumScreenAtoms && !edited; ++i)
      if (si->mScreenAtoms[i].atom.x > 1.1 && si->mScreenAtoms[i].atom.x < 1.9) edited = &si->mScreenAtoms[i];
    ASSERT_NE(edited, nullptr);
    edited->atom.atomicNumber = 32;
    edited->atom.symbol = chemsymb[31];
    si->mAtomsEdited = true;
    CapturingMessageSink sink;
    WhenDialogShows([](QDialog* d) { d->reject(); });
    c.run(w.window);
    EXPECT_FALSE(si->mAtomsEdited);
    EXPECT_EQ(si->mSpaceGroup, 1);
    EXPECT_EQ(si->mNumCellsA, 1);
    EXPECT_NEAR(si->mA, 2 * 5.431, 1e-9);
    ASSERT_EQ(si->mNumAtoms, 16);
    int germanium = 0;
    for (int i = 0; i < si->mNumAtoms; ++i) germanium += si->mAtoms[i].atomicNumber == 32;
    EXPECT_EQ(germanium, 1);
    EXPECT_TRUE(sink.log().contains("2 x 1 x 1 cells")) << sink.log().toStdString();
  }
}

