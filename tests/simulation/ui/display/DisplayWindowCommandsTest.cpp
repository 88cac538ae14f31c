// The structure display window's commands: their menu state and routing
// with fake listeners, and the follow-up after an editor changed the
// document.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QFile>
#include <QTextStream>

#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/TCrystalWindow.h"
#include "image/ImageOwner.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "simulation/ui/output/TSImage.h"
#include "simulation/ui/display/DisplayWindowOpeners.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/SetupDialogHooks.h"
#include "tests/app/PanelTestSupport.h"
#include "app/TQuorinApplication.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

using display_test::C;

// Answers the status of one code and records what reached it.
class FakeListener : public TListener {
public:
  FakeListener(unsigned int code, bool enabled, bool ticked) : mCode(code), mEnabled(enabled), mTicked(ticked) {}
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* ticked) override {
    if (id != mCode) return false;
    *enabled = mEnabled;
    *ticked = mTicked;
    return true;
  }
  void DoCommand(unsigned long long id, bool* handled) override {
    received << id;
    *handled = true;
  }
  QList<unsigned long long> received;

private:
  unsigned long long mCode;
  bool mEnabled, mTicked;
};

struct Status {
  bool known, enabled, ticked;
};
Status StatusOf(TDisplayWindow* window, unsigned int code) {
  bool enabled = true, ticked = true;
  const bool known = window->GetCommandStatus(code, &enabled, &ticked);
  return {known, enabled, ticked};
}

// Keeps an opener installed for the test's scope.
class ScopedOpener {
public:
  ScopedOpener(unsigned int code, DisplayWindowOpener opener)
      : mCode(code), mPrevious(SetDisplayWindowOpener(code, std::move(opener))) {}
  ~ScopedOpener() { SetDisplayWindowOpener(mCode, mPrevious); }

private:
  unsigned int mCode;
  DisplayWindowOpener mPrevious;
};

class DisplayWindowCommands : public ::testing::Test {
protected:
  void SetUp() override { EnsureStructureDisplayInstalled(); }
  void TearDown() override { CloseAllDisplayWindows(); }
};

}  // namespace

TEST_F(DisplayWindowCommands, StatusWithoutAndWithADocument) {
  auto* empty = new TDisplayWindow(static_cast<TCommander*>(nullptr));
  TDisplayWindow* nacl = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(nacl, nullptr);
  struct Case {
    const char* code;
    bool withoutDocument;
    bool withDocument;
  };
  // A code of the opener table is on only with its opener; the simulation's and specimen's codes only when they
  // answer them (mont, ucel); clxw needs potentials first.
  const Case cases[] = {
      {"eCry", false, true}, {"bsis", false, true}, {"smop", false, true}, {"crds", false, true},
      {"parm", false, true},  {"eSpc", false, true}, {"eMic", false, true}, {"rstb", false, true},
      {"MsBn", false, false}, {"mono", false, true},  {"ovrl", false, true},  {"chP1", false, true},
      {"dctf", false, true},  {"eras", false, true},  {"oera", true, true},   {"mont", false, true},
      {"clpp", false, true},  {"clxw", false, false}, {"save", false, true},  {"svas", false, true},
      {"Live", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const unsigned int code = FourCharCode(*reinterpret_cast<const char(*)[5]>(c.code));
    EXPECT_EQ(StatusOf(empty, code).enabled, c.withoutDocument);
    EXPECT_EQ(StatusOf(nacl, code).enabled, c.withDocument);
  }
  EXPECT_TRUE(StatusOf(nacl, C("oera")).ticked);  // automatic erase is on at first
  EXPECT_FALSE(StatusOf(nacl, C("mono")).ticked);

  // An opener switches its code on; a fake listener answers before the table.
  {
    ScopedOpener none(C("sran"), {});
    EXPECT_FALSE(StatusOf(nacl, C("sran")).enabled);
    {
      ScopedOpener sran(C("sran"), [](TDisplayWindow&, TQuorixDataObject&, const QString&) { return OpenerAnswer{}; });
      EXPECT_TRUE(StatusOf(nacl, C("sran")).enabled);
    }
    EXPECT_FALSE(StatusOf(nacl, C("sran")).enabled);
  }
  // A code that no table handles.
  FakeListener listener(C("dfpg"), true, true);
  nacl->AddListener(&listener);
  const Status answered = StatusOf(nacl, C("dfpg"));
  EXPECT_TRUE(answered.known && answered.enabled && answered.ticked);
  nacl->RemoveListener(&listener);
  EXPECT_FALSE(StatusOf(nacl, C("dfpg")).enabled);
}

TEST_F(DisplayWindowCommands, RoutingOfCommands) {
  auto* empty = new TDisplayWindow(static_cast<TCommander*>(nullptr));
  // Without a document no code is taken, not even the window's own.
  for (unsigned int code : {C("eCry"), C("copy"), C("oera"), C("eras"), C("save"), C("calc"), C("clos")})
    EXPECT_FALSE(empty->handleCommand(int(code))) << FourCharCodeToString(code).toStdString();

  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  // A listener registered for the code takes it.
  FakeListener ring(C("ring"), true, false);
  window->AddListener(&ring, C("ring"));
  EXPECT_TRUE(window->handleCommand(int(C("ring"))));
  EXPECT_EQ(ring.received, QList<unsigned long long>{C("ring")});
  window->RemoveListener(&ring);
  // Codes nobody performs are not taken.
  EXPECT_FALSE(window->handleCommand(int(C("dfpg"))));
  {
    ScopedOpener none(C("sran"), {});
    EXPECT_FALSE(window->handleCommand(int(C("sran"))));
  }
  // The window's own.
  EXPECT_TRUE(window->handleCommand(int(C("oera"))));
  EXPECT_FALSE(window->automaticErase());
  EXPECT_TRUE(window->handleCommand(int(C("iscl"))));
  EXPECT_EQ(ShownObjectCount(window), 1);
  EXPECT_TRUE(window->handleCommand(int(C("eras"))));
  EXPECT_EQ(ShownObjectCount(window), 0);
  // The opener runs with its title.
  QString titleSeen;
  ScopedOpener plcl(C("plcl"), [&](TDisplayWindow&, TQuorixDataObject&, const QString& title) {
    titleSeen = title;
    return OpenerAnswer{};
  });
  EXPECT_TRUE(window->handleCommand(int(C("plcl"))));
  EXPECT_EQ(titleSeen, QStringLiteral("Angle - Plane Calculator for Simulation: NaCl"));
}

TEST_F(DisplayWindowCommands, CrystalEditUpdatesSpecimenAndSimulation) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  TQuorixDataObject* document = window->GetDataObject();
  document->SetCalculationState(7);
  document->mModified = false;
  TObject* before = window->GetDisplayList()->GetListObject(0);
  ScopedOpener edit(C("eCry"), [](TDisplayWindow&, TQuorixDataObject& doc, const QString&) {
    TCrystal edited(doc.mCrystal);
    edited.mA = 5.5;
    doc.mCrystal->update(&edited);
    return OpenerAnswer{true, true};
  });
  ASSERT_TRUE(window->handleCommand(int(C("eCry"))));
  EXPECT_NEAR(document->mSpecimen->mA, 5.5, 1e-9);
  EXPECT_EQ(document->mCalculationState, 1);
  EXPECT_EQ(document->mSimulation->fStatus, 1);
  EXPECT_TRUE(document->mModified);
  EXPECT_TRUE(window->isModified());
  ASSERT_EQ(ShownObjectCount(window), 1);
  auto* shown = dynamic_cast<TSpecimen*>(window->GetDisplayList()->GetListObject(0));
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(static_cast<TObject*>(shown), before);
  EXPECT_NEAR(shown->mA, 5.5, 1e-9);

  // A cancelled editor changes nothing.
  ScopedOpener cancel(C("eCry"), [](TDisplayWindow&, TQuorixDataObject&, const QString&) { return OpenerAnswer{}; });
  document->SetCalculationState(3);
  window->handleCommand(int(C("eCry")));
  EXPECT_EQ(document->mCalculationState, 3);
}

// Modify Specimen Bounds... of a mono layer: the bounds dialog, then the
// layer rebuilt in its new box; OK without a change rebuilds nothing. The
// layer's tilt series opens its dialog.
TEST_F(DisplayWindowCommands, ModifySpecimenBoundsRebuildsTheMonoLayer) {
  InstallSimulationSetupDialogs();
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  TQuorixDataObject* document = window->GetDataObject();
  ASSERT_TRUE(window->handleCommand(int(C("mono"))));
  ASSERT_TRUE(document->mSpecimen->mMonoLayer);
  EXPECT_TRUE(StatusOf(window, C("MsBn")).enabled);
  const float b = document->mSpecimen->mMonoLayerSize[1];
  document->SetCalculationState(7);
  WhenDialogShows([](QDialog* dialog) { dialog->accept(); });
  ASSERT_TRUE(window->handleCommand(int(C("MsBn"))));
  EXPECT_EQ(document->mCalculationState, 7);

  WhenDialogShows([b](QDialog* dialog) {
    dialog->findChild<QLineEdit*>("latticeParameterB")->setText(QString::number(2 * b));
    dialog->findChild<QAbstractButton*>("applyBounds")->click();
    dialog->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(C("MsBn"))));
  EXPECT_NEAR(document->mSpecimen->mMonoLayerSize[1], 2 * b, 1e-3);
  EXPECT_NEAR(document->mSpecimen->mB, 2 * b, 1e-3);
  EXPECT_EQ(document->mCalculationState, 1);

  // Calculate > Tomography Series of the layer opens the tilt-series dialog.
  QString title;
  WhenDialogShows([&title](QDialog* dialog) {
    title = dialog->windowTitle();
    dialog->reject();
  });
  EXPECT_TRUE(window->handleCommand(int(C("tilt"))));
  EXPECT_EQ(title, "Tomography Tilt Series");
}

TEST_F(DisplayWindowCommands, TheTiltSeriesItemSaysWhatTurnsItOn) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  QAction* item = TestApplication()->FindAction("actionCalculate_Tomography_Series");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->statusTip(), "Needs Options > Unit Cell is Entire Specimen");
  EXPECT_FALSE(StatusOf(window, C("tilt")).enabled);
  ASSERT_TRUE(window->handleCommand(int(C("mono"))));
  EXPECT_TRUE(StatusOf(window, C("tilt")).enabled);
}

TEST_F(DisplayWindowCommands, MicroscopeEditClearsOnlyImageStates) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  TQuorixDataObject* document = window->GetDataObject();
  struct Case {
    int16_t before;
    int16_t setByEditor;  // -1: the editor leaves the state alone
    bool changed;
    int16_t after;
  };
  const Case cases[] = {{31, -1, true, 7}, {31, -1, false, 31}, {31, 3, true, 3}, {7, -1, true, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    document->SetCalculationState(c.before);
    ScopedOpener mic(C("eMic"), [&](TDisplayWindow&, TQuorixDataObject& doc, const QString&) {
      if (c.setByEditor >= 0) doc.SetCalculationState(c.setByEditor);
      return OpenerAnswer{false, c.changed};  // judged by the change report alone
    });
    window->handleCommand(int(C("eMic")));
    EXPECT_EQ(document->mCalculationState, c.after);
  }
}

TEST_F(DisplayWindowCommands, BasisEditReexpandsTheUnitCell) {
  // The store the re-expansion makes (the crystal's own update then sizes it
  // to operators times basis atoms).
  EXPECT_EQ(UnitCellStoreCapacity(1201, 1), 2402);
  EXPECT_EQ(UnitCellStoreCapacity(1201, 2), 240200);
  EXPECT_EQ(UnitCellStoreCapacity(1000, 1), 200000);
  // 1200 basis atoms spread over a large cell, with one operator and with
  // two (an inversion centre; no atom sits on one).
  for (const auto& [group, cellAtoms] : {std::pair{"1", 1201}, std::pair{"2", 2402}}) {
    SCOPED_TRACE(group);
    const QString path = TestTemporaryFolder() + "/many_atoms_" + group + ".at";
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
      QTextStream out(&file);
      out << "Many atoms\n" << group << "\n40.0 40.0 40.0 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n1200 1200\n";
      for (int i = 0; i < 1200; ++i)
        out << i + 1 << " C " << (i % 10) * 0.09 + 0.01 << " " << ((i / 10) % 10) * 0.09 + 0.01 << " "
            << (i / 100) * 0.04 + 0.01 << " 0.5 1.0\n";
      out << "CM200 1.2000 20.00 0.2000\n200.0\n0.0 0.0\n250.0\nno\n\n-400.0\n2.0\n 0.0 0.0 0.0 0.0\nx,y,z\n";
    }
    TDisplayWindow* window = OpenInDisplayWindow(path);
    ASSERT_NE(window, nullptr);
    TCrystal* crystal = window->GetDataObject()->mCrystal;
    ASSERT_EQ(crystal->mNumBasisAtoms, 1200);
    ScopedOpener add(C("bsis"), [](TDisplayWindow&, TQuorixDataObject& doc, const QString&) {
      TCrystal& c = *doc.mCrystal;
      auto* atoms = new TAtom[c.mNumBasisAtoms + 1];
      for (int i = 0; i < c.mNumBasisAtoms; ++i) atoms[i] = c.mBasisAtoms[i];
      atoms[c.mNumBasisAtoms] = c.mBasisAtoms[0];
      atoms[c.mNumBasisAtoms].z = 0.5;
      delete[] c.mBasisAtoms;
      c.mBasisAtoms = atoms;
      ++c.mNumBasisAtoms;
      return OpenerAnswer{true, true};
    });
    ASSERT_TRUE(window->handleCommand(int(C("bsis"))));
    EXPECT_EQ(crystal->mNumBasisAtoms, 1201);
    EXPECT_EQ(crystal->mNumAtoms, cellAtoms);
    EXPECT_GE(crystal->mCellAtomCapacity, cellAtoms);
    CloseAllDisplayWindows();
  }
}

TEST_F(DisplayWindowCommands, AtomEditorsOpenWithTheirTitles) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  for (const auto& [code, title] : {std::pair{C("smop"), "Symmetry Operators for Simulation: NaCl"},
                                    std::pair{C("crds"), "Atoms in the Unit Cell for Simulation: NaCl"},
                                    std::pair{C("bsis"), "Basis (Motif) Atoms for Simulation: NaCl"}}) {
    QString seen;
    AnswerNextModal([&seen](QWidget* dialog) {
      seen = dialog->windowTitle();
      if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
    });
    const int16_t state = window->GetDataObject()->mCalculationState;
    EXPECT_TRUE(window->handleCommand(int(code)));
    EXPECT_EQ(seen, QString(title));
    EXPECT_EQ(window->GetDataObject()->mCalculationState, state);  // rejected: nothing changes
  }
}

TEST_F(DisplayWindowCommands, ShownSpecimenOpensInACrystalWindow) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(StatusOf(window, C("ObjW")).enabled);
  const QList<TWindow*> before = qWindowList;
  ASSERT_TRUE(window->handleCommand(int(C("ObjW"))));
  TWindow* opened = nullptr;
  for (TWindow* w : qWindowList)
    if (!before.contains(w)) opened = w;
  ASSERT_NE(opened, nullptr);
  EXPECT_NE(opened->GetWindowType(), FourCharCode("dspl"));
  delete opened;
  // Nothing shown: nothing to open.
  window->Erase();
  EXPECT_FALSE(StatusOf(window, C("ObjW")).enabled);
}

// Show Object In Separate Window copies the shown object as what it is: a
// crystal made from the specimen (as Paste of a specimen window's Copy
// Crystal makes one current) opens as a crystal, not read as a specimen past
// its end; the specimen itself opens as a specimen.
TEST_F(DisplayWindowCommands, ObjectsOpenInTheirWindowsCopiedAsWhatTheyAre) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  window->setAutomaticErase(false);
  TSpecimen* specimen = window->GetDataObject()->mSpecimen;
  ASSERT_NE(specimen, nullptr);
  auto* fromSpecimen = new TCrystal(static_cast<TCrystal*>(specimen));
  auto* shownSpecimen = new TSpecimen(specimen);
  const struct {
    const char* shown;
    TObject* object;
    uint32_t tag;
    bool specimen;
  } cases[] = {{"crystal made from the specimen", fromSpecimen, FourCharCode("crys"), false},
               {"specimen", shownSpecimen, FourCharCode("spec"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    window->AddObject(c.object);
    window->SetCurrentObject(c.object);
    const QList<TWindow*> before = qWindowList;
    ASSERT_TRUE(window->handleCommand(int(C("ObjW"))));
    TCrystalWindow* opened = nullptr;
    for (TWindow* w : qWindowList)
      if (!before.contains(w)) opened = dynamic_cast<TCrystalWindow*>(w);
    ASSERT_NE(opened, nullptr);
    TCrystal* copy = opened->GetCrystal();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, c.object);
    EXPECT_EQ(copy->GetType(), c.tag);
    EXPECT_EQ(dynamic_cast<TSpecimen*>(copy) != nullptr, c.specimen);
    EXPECT_EQ(copy->mNumBasisAtoms, static_cast<TCrystal*>(c.object)->mNumBasisAtoms);
    EXPECT_NEAR(copy->mA, static_cast<TCrystal*>(c.object)->mA, 1e-9);
    delete opened;
  }
}

// Show Object In Separate Window on a shown result: a copy opens in an image
// window of its own (a stack's image with the whole stack, a section with the
// whole volume), the shown object stays. Without image windows the item is off.
TEST_F(DisplayWindowCommands, ShownImagesOpenInWindowsOfTheirOwn) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  window->setAutomaticErase(false);
  const int shownBefore = ShownObjectCount(window);
  const ImageWindowMaker before = GetImageWindowMaker(kDisplayRaster);
  QList<TImage*> opened;
  RegisterImageWindowMaker(kDisplayRaster, [&](TImage* image) -> TObjectWindow* {
    opened << image;
    return nullptr;
  });

  TArray pixels(8, 6, RealArraySpace);
  pixels.data[5] = 7.0f;
  auto* plain = new TImage(&pixels, 90.0f);
  auto* simulated = new TSImage(&pixels, 90.0f);
  auto* volume = new TImage3D(8, 6, 4, RealArraySpace, 90.0f);
  volume->SetName(QStringLiteral("si Images T23A 1-3"));
  volume->SetCurrentPosition(2);
  auto* stack = new TImageStack;
  for (int k = 0; k < 3; ++k) stack->AddImage(new TImage(&pixels, 90.0f));
  stack->SetCurrentPosition(1);
  stack->mWindow = window;
  const struct {
    TObject* shown;
    unsigned int type;
  } cases[] = {{plain, C("imag")}, {simulated, C("simg")}, {volume->currentImage, C("sect")},
               {stack->GetImage(1), C("stkI")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FourCharCodeToString(c.type).toStdString());
    window->AddObject(c.shown);
    window->SetCurrentObject(c.shown);
    ASSERT_EQ(c.shown->GetType(), c.type);
    EXPECT_TRUE(StatusOf(window, C("ObjW")).enabled);
    opened.clear();
    EXPECT_TRUE(window->handleCommand(int(C("ObjW"))));
    ASSERT_EQ(opened.size(), 1);
    TImage* copy = opened[0];
    EXPECT_NE(copy, c.shown);
    EXPECT_EQ(copy->GetType(), c.type);
    EXPECT_EQ(copy->GetArray()->Width(), 8);
    if (c.type == C("sect")) {
      EXPECT_EQ(copy->mImage3D->depth, 4);
      EXPECT_EQ(copy->mImage3D->currentPosition, 2);
      EXPECT_EQ(copy->mImage3D->name, "si Images T23A 1-3");  // the window is titled by it
    }
    if (c.type == C("stkI")) {
      EXPECT_EQ(copy->mImageStack->NumberOfImages(), 3);
      EXPECT_EQ(copy->mImageStack->mCurrentPosition, 1);
    }
    DeleteImageWithOwner(copy);
  }
  EXPECT_EQ(ShownObjectCount(window), shownBefore + 4);

  RegisterImageWindowMaker(kDisplayRaster, {});
  EXPECT_FALSE(StatusOf(window, C("ObjW")).enabled);
  RegisterImageWindowMaker(kDisplayRaster, before);
}
