// The STEM output window on the ring-resolved volumes of a small Si [001]
// run: detector sums against a fixed-detector run, the controls' rules, the
// potential spectrum, the saved stacks and the closing question.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "gui/TWindow.h"
#include "crystal/TCrystal.h"
#include "image/TAnnularDetector.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMGrid.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "simulation/ui/windows/TSTEMOutputWindow.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"
#include "tests/support/RecordingProgressIndicator.h"
#include "tests/support/TestPaths.h"

namespace stem_output_test {

// One run's volumes (copied out) and the record it was made with.
struct RingRun {
  std::vector<std::vector<float>> volumes;
  std::vector<std::vector<float>> fixed;  // the fixed-detector images of edges kFrom..kTo
  int width = 0, height = 0, rings = 0;
  float sizeX = 0, sizeY = 0;
  std::unique_ptr<STEMRecord> record;
  float wavelength = 0;
};

constexpr int kFrom = 6, kTo = 18;

class STEMOutputWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 1, false, DiamondSites("Si", 0.5)));
    sim = std::make_unique<TSimulation>();
    TVector zone{0, 0, 1, 0};
    sim->fSpecimen = new TSpecimen(crystal.get(), zone, false);
    sim->fMicroscope = new TMicroscope;
    sim->fMicroscope->SetVoltage(200.0f);
    sim->fMicroscope->focus = 0.0f;
    sim->fMicroscope->cs = 0.0f;
    sim->fSpecimen->mThickness = TVector{5.431, 3 * 5.431, 5.431, 0};
    auto* r = new STEMRecord(sim.get());
    r->SetVoltage(200.0f);
    r->focus = 0.0f, r->cs = 0.0f, r->cs5 = 0.0f;
    r->mProbeAngle = 20.0f;
    r->mProbeSize = 128;
    r->mProbeWidth = 12.8f;
    r->mScanIncrement = 8;
    r->mPointSpreadFunction = 0.0f;
    r->mNumSlices = 1;
    r->mOversampleImage = false;
    r->mNumCellsWide = 1, r->mNumCellsHigh = 1;
    sim->fSTEMRecord = r;

    run = std::make_unique<RingRun>();
    SimulationOutputHooks hooks;
    hooks.showSTEMRings = [](TSimulation& s, std::vector<TImage3D*> made, STEMScanHeld held) {
      for (TImage3D* v : made) {
        run->width = v->width, run->height = v->height, run->rings = v->depth;
        run->sizeX = v->sizeX, run->sizeY = v->sizeY;
        run->volumes.emplace_back(v->array->data, v->array->data + int64_t(v->width) * v->height * v->depth);
        delete v;
      }
      run->record = std::make_unique<STEMRecord>(*s.fSTEMRecord);
      run->wavelength = s.fMicroscope->wavelength;
    };
    hooks.showImage = [](TSimulation&, TImage* image) {
      const TArray* a = image->GetArray();
      run->fixed.emplace_back(a->data, a->data + int64_t(a->width) * a->height);
      delete image;
    };
    const SimulationOutputHooks previous = SetSimulationOutputHooks(hooks);
    {
      TSTEMSimulation ringed(sim.get());
      ringed.fSTEMRecord->mDynamicCalculation = true;
      ASSERT_TRUE(ringed.CalculateConcurrentMultisliceSTEMImage());
    }
    ASSERT_TRUE(run->record);
    const double w = run->record->mDetectorRingWidth, lambda = run->record->wavelength;
    {
      TSTEMSimulation fixed(sim.get());
      fixed.fSTEMRecord->mDynamicCalculation = false;
      fixed.fSTEMRecord->mInnerAperture = float(STEMFrequencyToAngle(kFrom * w, lambda));
      fixed.fSTEMRecord->mOuterAperture = float(STEMFrequencyToAngle(kTo * w, lambda));
      ASSERT_TRUE(fixed.CalculateConcurrentMultisliceSTEMImage());
    }
    SetSimulationOutputHooks(previous);
  }
  static void TearDownTestSuite() {
    run.reset();
    sim.reset();
    crystal.reset();
  }

  // A window on fresh volumes of the run (the first `thicknesses` of them).
  std::unique_ptr<TSTEMOutputWindow> Open(int thicknesses = 3, const std::function<void(STEMRecord&)>& edit = {},
                                          STEMScanHeld held = {}) {
    std::vector<std::unique_ptr<TImage3D>> volumes;
    for (int t = 0; t < thicknesses; ++t) {
      auto v = std::make_unique<TImage3D>(run->width, run->height, run->rings, run->volumes[size_t(t)].data(),
                                          FloatData, 90.0f, false);
      v->sizeX = run->sizeX, v->sizeY = run->sizeY;
      volumes.push_back(std::move(v));
    }
    STEMRecord record(*run->record);
    record.mNumCellsWide = 1, record.mNumCellsHigh = 1;
    record.mPointSpreadFunction = 0.0f;
    record.mOversampleImage = false;
    record.mInnerAperture = 0.0f;
    record.mOuterAperture = 1000.0f;
    if (edit) edit(record);
    sim->fThicknessStart = 5.431f, sim->fThicknessStep = 5.431f;
    return std::make_unique<TSTEMOutputWindow>(sim.get(), &record, std::move(volumes), std::move(held));
  }

  template <typename W>
  static W* Child(QWidget& w, const char* name) {
    W* c = w.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  static float Pixel(TImage* image, int i) { return image->GetArray()->data[i]; }

  // What a scan stopped after `lines` lines and `more` positions of the
  // next holds of the run's volumes.
  static STEMScanHeld FirstLinesHeld(int lines, int more = 0) {
    STEMScanHeld held{run->width, run->height, std::vector<uint8_t>(size_t(run->width) * size_t(run->height), 0)};
    std::fill_n(held.scanned.begin(), lines * run->width + more, uint8_t(1));
    return held;
  }

  static inline std::unique_ptr<TCrystal> crystal;
  static inline std::unique_ptr<TSimulation> sim;
  static inline std::unique_ptr<RingRun> run;
};

// Runs the action on the modal dialog that comes up next.
void OnNextModal(std::function<void(QWidget*)> action) {
  QTimer::singleShot(0, [action] {
    if (QWidget* modal = QApplication::activeModalWidget()) action(modal);
  });
}

void ChooseFile(const QString& path) {
  OnNextModal([path](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(TypeFileName(dialog, path));
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

void Answer(QMessageBox::StandardButton button, std::function<void()> then = {}) {
  OnNextModal([button, then](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(),
              "Do you want to save the current Image Set as an ImageStack before closing the Window?");
    if (then) then();
    box->button(button)->click();
  });
}

// The python3-mrcfile reading of a stack: its shape and the values, one per line.
QStringList ReadWithMrcfile(const QString& path) {
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import sys, mrcfile\n"
                "m = mrcfile.open(sys.argv[1], permissive=False)\n"
                "print(*m.data.shape)\n"
                "print(m.header.nlabl, m.header.label[1].decode().strip())\n"
                "for v in m.data.ravel()[::7]: print(repr(float(v)))\n",
                path});
  python.waitForFinished(60000);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QString::fromLatin1(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(STEMOutputWindowTest, RingEdgeSumsEqualTheFixedDetectorAndRingsEqualTheirSections) {
  ASSERT_EQ(run->volumes.size(), 3u);
  ASSERT_EQ(run->fixed.size(), 3u);
  auto window = Open();
  Child<QSlider>(*window, "outerApertureSlider")->setValue(kTo);
  Child<QSlider>(*window, "innerApertureSlider")->setValue(kFrom);
  EXPECT_NEAR(window->CurrentInnerAngle(),
              1000.0 * std::atan(run->wavelength * kFrom * run->record->mDetectorRingWidth), 1e-3);
  const int pixels = run->width * run->height;
  for (int t = 0; t < 3; ++t) {
    Child<QListWidget>(*window, "thicknessDisplay")->setCurrentRow(t);
    TImage* shown = window->ImageDisplay()->GetShownImage();
    ASSERT_EQ(shown->Width() * shown->Height(), pixels);
    for (int i = 0; i < pixels; ++i)
      ASSERT_NEAR(Pixel(shown, i) / 1e6, run->fixed[size_t(t)][size_t(i)], 1e-5) << t << " " << i;
  }
  // The image-stack view: ring k is section k × 10^6; next on the last ring
  // wraps to ring 0 and previous on ring 0 to the last.
  window->viewImageStack();
  window->previousImage();
  EXPECT_EQ(window->Volume(2)->currentPosition, run->rings - 1);
  EXPECT_EQ(Child<QLabel>(*window, "imageNumber")->text(), QString::number(run->rings));
  window->nextImage();
  window->nextImage();
  EXPECT_EQ(window->Volume(2)->currentPosition, 1);
  TImage* ring = window->ImageDisplay()->GetShownImage();
  for (int i = 0; i < pixels; ++i)
    ASSERT_NEAR(Pixel(ring, i), 1e6f * run->volumes[2][size_t(pixels + i)], 1e-2f) << i;
  EXPECT_EQ(Child<QPushButton>(*window, "saveCurrentStack")->text(), "Save Resolution-Slices Image Stack...");
}

// The palette's part: the tool the window chooses.
class ToolHolder : public TCurrentToolHolder {
public:
  ToolHolder() : mPrevious(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~ToolHolder() override { SetCurrentToolHolder(mPrevious); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kRectSelectionTool;

private:
  TCurrentToolHolder* mPrevious;
};

TEST_F(STEMOutputWindowTest, OpeningFollowsTheRunsRingsAndTheViewScale) {
  // The opening work runs under the simulation's progress dialog, which is
  // gone when the window is built; a drag in the detector view is the
  // pointer's.
  ToolHolder palette;
  QStringList opened;
  ProgressDisplayMaker previous =
      SetProgressDisplayMaker([&](const QString& title, const QString& message, QWidget*) {
        opened << title + " / " + message;
        return new RecordingProgressIndicator();
      });
  auto window = Open(1, [](STEMRecord& r) { r.mInnerAperture = 30.0f; });
  SetProgressDisplayMaker(previous);
  EXPECT_EQ(opened, QStringList{"Setting up Output Window / Preparing Images.."});
  EXPECT_EQ(gProgressDialog, nullptr);
  EXPECT_EQ(palette.tool, kPointerTool);
  const double maxAngle = 1000.0 * std::atan(run->wavelength * run->rings * run->record->mDetectorRingWidth);
  EXPECT_NEAR(window->MaxAngle(), maxAngle, 1e-3);
  // An outer angle beyond the largest starts at the largest.
  EXPECT_FLOAT_EQ(window->CurrentOuterAngle(), window->MaxAngle());
  EXPECT_EQ(Child<QLineEdit>(*window, "outerApertureAngle")->text(), QString::number(std::lround(maxAngle)));
  EXPECT_EQ(window->DetectorViewRadius(), 114);
  EXPECT_EQ(window->Detector()->outerRadius, 114.0f);
  // One thickness: no thickness stack; a 90° cell: the rectangular choice is ticked, off.
  EXPECT_FALSE(Child<QPushButton>(*window, "saveCurrentStack")->isEnabled());
  EXPECT_EQ(Child<QPushButton>(*window, "saveCurrentStack")->text(), "Save Thickness Image Stack...");
  EXPECT_TRUE(Child<QCheckBox>(*window, "rectangularImage")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(*window, "rectangularImage")->isEnabled());
  EXPECT_EQ(window->windowTitle(), "STEM Output Window - ");  // a simulation without a file
  window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ClippedTexts(window.get()), "");
}

TEST_F(STEMOutputWindowTest, SlidersPushEachOtherApartAndTypedAnglesTakeTheNearestEdge) {
  auto window = Open();
  auto* inner = Child<QSlider>(*window, "innerApertureSlider");
  auto* outer = Child<QSlider>(*window, "outerApertureSlider");
  outer->setValue(10);
  inner->setValue(12);
  EXPECT_EQ(inner->value(), 9);
  outer->setValue(3);
  EXPECT_EQ(outer->value(), 10);
  // A typed inner angle: the slider goes to the nearest edge without
  // rewriting the field; the distance label and the image follow.
  const float typed = window->EdgeAngle(4) + 0.3f * (window->EdgeAngle(5) - window->EdgeAngle(4));
  auto* field = Child<QLineEdit>(*window, "innerApertureAngle");
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, QString::asprintf("%.1f", double(typed)));
  EXPECT_EQ(inner->value(), 4);
  EXPECT_EQ(field->text(), QString::asprintf("%.1f", double(typed)));
  EXPECT_FLOAT_EQ(window->CurrentInnerAngle(), window->EdgeAngle(4));
  const double q = std::tan(window->EdgeAngle(4) / 1000.0) / run->wavelength;
  EXPECT_EQ(Child<QLabel>(*window, "innerApertureDistance")->text(), QString::asprintf("%.2f", 1.0 / q));
  TImage* shown = window->ImageDisplay()->GetShownImage();
  TImage* expected = window->MakeSTEMImage(0, 4, 10);
  EXPECT_FLOAT_EQ(Pixel(shown, 5), Pixel(expected, 5));
  delete expected;
  // An angle at or beyond the outer one is ignored.
  QTest::keyClicks(field, "0000");
  EXPECT_EQ(inner->value(), 4);
}

TEST_F(STEMOutputWindowTest, CellCountsAndPointSpreadFieldsTakeOnlyTheirRanges) {
  auto window = Open(1);
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"0", 1}, {"1000", 1}, {"abc", 1}, {"", 1}, {"999", 999}, {"3", 3}};
  for (const Case& c : cases) {
    window->numXCellsEdited("1");
    window->numXCellsEdited(c.text);
    EXPECT_EQ(window->Record().mNumCellsWide, c.expected) << c.text;
  }
  window->numXCellsEdited("2");
  EXPECT_EQ(window->ImageDisplay()->GetShownImage()->Width(), 2 * run->width);
  window->sigmaPSFEdited("0.8");
  EXPECT_FLOAT_EQ(window->Record().mPointSpreadFunction, 0.8f);
  window->sigmaPSFEdited("abc");
  EXPECT_FLOAT_EQ(window->Record().mPointSpreadFunction, 0.0f);
}

TEST_F(STEMOutputWindowTest, RingDragsSnapToEdgesAndOtherMessagesAreRefused) {
  auto window = Open(1);
  float radii[2] = {20.0f, 500.0f};
  TMessage drag(window->Detector(), FourCharCode("aDet"), radii);
  ASSERT_TRUE(window->ListenToMessage(drag));
  EXPECT_FLOAT_EQ(window->CurrentOuterAngle(), window->MaxAngle());
  EXPECT_NEAR(window->Detector()->outerRadius, 114.0f, 1e-3);
  EXPECT_EQ(Child<QSlider>(*window, "outerApertureSlider")->value(), run->rings);
  const int edge = window->NearestEdge(window->RadiusAngle(20.0f));
  EXPECT_EQ(Child<QSlider>(*window, "innerApertureSlider")->value(), edge);
  EXPECT_FLOAT_EQ(window->CurrentInnerAngle(), window->EdgeAngle(edge));

  TMessage other(window->Detector(), FourCharCode("SRct"), radii);
  const float before = window->CurrentInnerAngle();
  EXPECT_FALSE(window->ListenToMessage(other));
  EXPECT_FLOAT_EQ(window->CurrentInnerAngle(), before);
}

TEST_F(STEMOutputWindowTest, PotentialSpectrumShowsThe220SpotsOfSilicon) {
  auto window = Open(1);
  TImage* spectrum = window->PotentialSpectrum();
  ASSERT_NE(spectrum, nullptr);
  // One cell on the probe's sampling: g = 220 lies two pixels from the zero
  // frequency along both axes; numpy's flipud(fftshift(|fft2|)) puts the
  // zero at column n/2, row n - 1 - n/2.
  const int n = spectrum->Width();
  ASSERT_EQ(spectrum->Height(), n);
  ASSERT_GE(n, 16);
  const float* v = spectrum->GetArray()->data;
  const int c = n / 2, r = n - 1 - n / 2;
  EXPECT_EQ(std::max_element(v, v + n * n) - v, r * n + c) << "the mean potential in the centre";
  // The strongest non-zero frequency within 3 pixels.
  float best = 0;
  int bx = 0, by = 0;
  for (int y = r - 3; y <= r + 3; ++y)
    for (int x = c - 3; x <= c + 3; ++x) {
      if (x == c && y == r) continue;
      if (v[y * n + x] > best) best = v[y * n + x], bx = x - c, by = y - r;
    }
  EXPECT_EQ(std::abs(bx), 2);
  EXPECT_EQ(std::abs(by), 2);
  // The four 220 spots are equal; 200 is forbidden in diamond.
  for (int sx : {-2, 2})
    for (int sy : {-2, 2}) EXPECT_NEAR(v[(r + sy) * n + c + sx], best, 1e-3f * best);
  EXPECT_LT(v[r * n + c + 2], 1e-3f * best);
}

// A run the user stopped opens its window with the spectrum all the same
// and the stop kept for the command; a run stopped because its document is
// closing opens nothing.
TEST_F(STEMOutputWindowTest, AStoppedRunOpensWithItsSpectrumAndAClosingDocumentsRunOpensNothing) {
  const auto volumes = [] {
    std::vector<TImage3D*> made;
    auto* v = new TImage3D(run->width, run->height, run->rings, run->volumes[0].data(), FloatData, 90.0f, false);
    v->sizeX = run->sizeX, v->sizeY = run->sizeY;
    made.push_back(v);
    return made;
  };
  sim->fThicknessStart = 5.431f, sim->fThicknessStep = 5.431f;
  gAbort = true;
  std::unique_ptr<TSTEMOutputWindow> stopped(OpenSTEMOutputWindow(*sim, volumes()));
  EXPECT_TRUE(gAbort);
  gAbort = false;
  ASSERT_NE(stopped, nullptr);
  ASSERT_NE(stopped->PotentialSpectrum(), nullptr);
  stopped.reset();

  bool closed = false;
  QObject context;
  {
    CalculationScope running(sim.get());
    StopCalculationsThen(&context, [&closed] { closed = true; });
    EXPECT_EQ(OpenSTEMOutputWindow(*sim, volumes()), nullptr);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(gAbort);
}

// A stopped scan's images, oversampled and blurred by the source (both
// periodic), hold nothing where no position was scanned: no values of the
// first lines wrapped into the last rows, none spread into the lines not
// scanned; the title says what the window holds.
TEST_F(STEMOutputWindowTest, AStoppedScansImagesHoldNothingWhereNoPositionWasScanned) {
  const auto blurred = [](STEMRecord& r) {
    r.mPointSpreadFunction = 1.0f;
    r.mOversampleImage = true;
    r.mOversampleFactor = 2;
  };
  ASSERT_GE(run->height, 4);
  std::unique_ptr<TSTEMOutputWindow> window = Open(1, blurred, FirstLinesHeld(2, 1));
  EXPECT_TRUE(window->windowTitle().endsWith(QString("(stopped: 2 of %1 lines and 1 positions)").arg(run->height)))
      << window->windowTitle().toStdString();
  std::unique_ptr<TImage> image(window->MakeSTEMImage(0, kFrom, kTo));
  ASSERT_EQ(image->GetArray()->Height(), 2 * run->height);
  const int w = image->GetArray()->Width();
  double held = 0.0;
  for (int y = 0; y < 2 * run->height; ++y)
    for (int x = 0; x < w; ++x) {
      const float v = image->GetArray()->data[size_t(y) * w + x];
      if (y < 4 || (y < 6 && x < 2)) held += std::abs(v);
      else ASSERT_EQ(v, 0.0f) << x << ", " << y;
    }
  EXPECT_GT(held, 0.0);
  std::unique_ptr<TImage> whole(Open(1, blurred)->MakeSTEMImage(0, kFrom, kTo));
  EXPECT_NE(whole->GetArray()->data[size_t(2 * run->height - 1) * w], 0.0f);
}

// The windows of runs of different documents carry the document's name and
// open where the program puts each new window, not on the one before; the
// window of a scan the user stopped says how many lines it holds.
TEST_F(STEMOutputWindowTest, WindowsAreNamedAfterTheirDocumentDoNotCoverEachOtherAndSayAStop) {
  const auto volumes = [] {
    auto* v = new TImage3D(run->width, run->height, run->rings, run->volumes[0].data(), FloatData, 90.0f, false);
    v->sizeX = run->sizeX, v->sizeY = run->sizeY;
    return std::vector<TImage3D*>{v};
  };
  sim->fThicknessStart = 5.431f, sim->fThicknessStep = 5.431f;
  // The cascade from where the program starts it (the windows of earlier
  // tests moved it on).
  gWindowPosition = QPoint(160, 140);
  std::vector<std::unique_ptr<TSTEMOutputWindow>> windows;
  for (const char* name : {"/data/Si110.at", "/data/GaAs.cif"}) {
    sim->SetFilePath(QString::fromLatin1(name));
    windows.emplace_back(OpenSTEMOutputWindow(*sim, volumes()));
    ASSERT_NE(windows.back(), nullptr);
  }
  gAbort = true;
  windows.emplace_back(OpenSTEMOutputWindow(*sim, volumes(), FirstLinesHeld(2)));
  gAbort = false;
  sim->SetFilePath(QString());
  ASSERT_NE(windows.back(), nullptr);
  EXPECT_EQ(windows[0]->windowTitle(), "STEM Output Window - Si110");
  EXPECT_EQ(windows[1]->windowTitle(), "STEM Output Window - GaAs");
  EXPECT_EQ(windows[2]->windowTitle(), QString("STEM Output Window - GaAs (stopped: 2 of %1 lines)").arg(run->height));
  EXPECT_NE(windows[0]->pos(), windows[1]->pos());
  EXPECT_NE(windows[1]->pos(), windows[2]->pos());
  for (const auto& window : windows) EXPECT_EQ(window->size(), QSize(970, 684));
}

// A window whose making runs out of memory (here its progress display)
// says so and frees the volumes it was given (a leak under
// AddressSanitizer otherwise).
TEST_F(STEMOutputWindowTest, AWindowThatCannotBeMadeFreesItsVolumes) {
  const ProgressDisplayMaker previous =
      SetProgressDisplayMaker([](const QString&, const QString&, QWidget*) -> TProgressIndicator* {
        throw std::bad_alloc();
      });
  CapturingMessageSink sink;
  ASSERT_EQ(gProgressDialog, nullptr);
  std::vector<TImage3D*> volumes;
  for (int t = 0; t < 2; ++t)
    volumes.push_back(new TImage3D(run->width, run->height, run->rings, run->volumes[0].data(), FloatData, 90.0f, false));
  const int windows = int(qWindowList.size());
  EXPECT_EQ(OpenSTEMOutputWindow(*sim, volumes), nullptr);
  SetProgressDisplayMaker(previous);
  EXPECT_TRUE(sink.messages().contains("Out of Memory while opening the STEM output window"))
      << sink.messages().join("\n").toStdString();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(int(qWindowList.size()), windows);
}

TEST_F(STEMOutputWindowTest, SavedStacksHoldTheWindowsImagesAndAnUnwritablePathIsSaid) {
  QTemporaryDir folder;
  auto window = Open();
  Child<QSlider>(*window, "outerApertureSlider")->setValue(kTo);
  Child<QSlider>(*window, "innerApertureSlider")->setValue(kFrom);
  // A name with another extension gets ".mrc".
  ASSERT_TRUE(window->WriteSeries(folder.filePath("thickness.tif")));
  QStringList read = ReadWithMrcfile(folder.filePath("thickness.mrc"));
  ASSERT_GE(read.size(), 3);
  EXPECT_EQ(read[0], QString("3 %1 %2").arg(run->height).arg(run->width));
  const int plane = run->width * run->height;
  for (int t = 0; t < 3; ++t) {
    TImage* image = window->MakeSTEMImage(t, kFrom, kTo);
    for (int j = 0; 7 * j < 3 * plane; ++j)
      if (7 * j / plane == t) EXPECT_NEAR(read[2 + j].toDouble(), Pixel(image, 7 * j % plane), 1e-2) << t << " " << j;
    delete image;
  }
  // The ring view: nz images, ring 0 first, labelled as a function of angle.
  window->viewImageStack();
  window->nextImage();
  ASSERT_TRUE(window->WriteSeries(folder.filePath("rings")));
  read = ReadWithMrcfile(folder.filePath("rings.mrc"));
  ASSERT_GE(read.size(), 3);
  EXPECT_EQ(read[0], QString("%1 %2 %3").arg(run->rings).arg(run->height).arg(run->width));
  EXPECT_TRUE(read[1].contains("STEM Images as a function of scattering angle")) << read[1].toStdString();
  EXPECT_NEAR(read[2].toDouble(), 1e6 * run->volumes[0][0], 1e-2);

  CapturingMessageSink sink;
  EXPECT_FALSE(window->WriteSeries("/proc/no-such-folder/rings.mrc"));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "Unable to open the file /proc/no-such-folder/rings.mrc");
}

TEST_F(STEMOutputWindowTest, ClosingAsksAndNeverDropsTheSeriesSilently) {
  QTemporaryDir folder;
  auto window = Open();
  window->show();
  Answer(QMessageBox::Cancel);
  EXPECT_FALSE(window->AttemptClose());
  Answer(QMessageBox::Discard);
  EXPECT_TRUE(window->AttemptClose());
  // Save, then a cancelled file dialog: the window stays.
  Answer(QMessageBox::Save, [] {
    OnNextModal([](QWidget* w) {
      if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    });
  });
  EXPECT_FALSE(window->AttemptClose());
  // Save with a file: written, and the window may close.
  Answer(QMessageBox::Save, [&folder] { ChooseFile(folder.filePath("closing.mrc")); });
  EXPECT_TRUE(window->AttemptClose());
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("closing.mrc")));
  // With Alt held no question: only the front window agrees.
  QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
  gFrontWindow = nullptr;
  EXPECT_FALSE(window->AttemptClose());
  gFrontWindow = window.get();
  EXPECT_TRUE(window->AttemptClose());
  QTest::keyRelease(window.get(), Qt::Key_Alt);
  gFrontWindow = nullptr;
}

}  // namespace stem_output_test
