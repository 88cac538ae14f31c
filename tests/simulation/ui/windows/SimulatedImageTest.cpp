// The simulated image (TSImage) and its information records: the kind of
// output read back from a record's kind and text, ResetImage, the order of
// zoom and repeat in a live update, the texts the live updates write, the
// atom overlay's cells and positions, magnification about the centre, the
// information text, copies and their context-menu entries, and a destroyed
// specimen leaving the overlay. The live updates run on a recording
// simulation, so each test sees which picture was asked for.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/ui/window/ImageContextMenu.h"
#include "image/ui/window/TImageWindow.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/output/TSImage.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

// A simulation whose live updates only record the code they were asked for
// and leave a live result of their own: an 8 × 8 ramp, 10 Å by 10 Å cell.
class RecordingSimulation : public TSimulation {
public:
  explicit RecordingSimulation(TSpecimen* specimen) : TSimulation(specimen) {
    fMicroscope = new TMicroscope;
    fMicroscope->focus = -50.0f;
    std::vector<float> ramp(64);
    for (int i = 0; i < 64; ++i) ramp[size_t(i)] = float(i);
    fImage = new TArray(8, 8, RealArraySpace, ramp.data());
  }
  void UpdateLiveTiltImage(DisplayObjectType type) override { calls.push_back("tilt " + std::to_string(type)); }
  void UpdateLiveThicknessImage(DisplayObjectType type) override {
    calls.push_back("thickness " + std::to_string(type));
  }
  void UpdateLiveMicroscopeImage(DisplayObjectType type) override {
    calls.push_back("microscope " + std::to_string(type));
  }
  std::vector<std::string> calls;
};

// Records the order of the resampling steps of a live update.
class StepRecordingImage : public TSImage {
public:
  using TSImage::TSImage;
  bool AdjustZoom(float zoom) override {
    steps.push_back("zoom");
    return TSImage::AdjustZoom(zoom);
  }
  bool AdjustNumberOfUnits(int nx, int ny) override {
    steps.push_back("repeat");
    return !failRepeat && TSImage::AdjustNumberOfUnits(nx, ny);
  }
  std::vector<std::string> steps;
  bool failRepeat = false;
};

TArray Ramp(int width, int height, bool complex = false) {
  TArray array(width, height, complex ? ComplexArraySpace : RealArraySpace);
  for (int64_t i = 0; i < array.Count() * (complex ? 2 : 1); ++i) array.data[i] = float(i % 7);
  return array;
}

// The image of the image window opened last, or null.
TImage* TopImageWindowImage() {
  const QList<TImageWindow*> windows = ImageWindows();
  return windows.isEmpty() ? nullptr : windows.back()->GetImage();
}

bool SameRect(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class SimulatedImage : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    InstallSimulationWindows();
    EnsureCrystalResources();
  }
  void TearDown() override {
    images.clear();
    gCurrentSimulation = nullptr;
    CloseAllImageWindows();
    FlushEvents();
  }

  // A specimen of a 10 × 10 × 5 Å cell with the angle gamma, seen along c.
  TSpecimen* Specimen(double gamma, const std::vector<BasisSite>& basis) {
    crystals.emplace_back(MakeCrystal(10, 10, 5, 90, 90, gamma, 1, false, basis));
    auto* specimen = new TSpecimen(crystals.back().get());
    TVector zone{0.0, 0.0, 1.0, 0.0};
    specimen->CreateSpecimenUnitCell(zone);
    return specimen;
  }

  // An image whose live simulation records its updates.
  TSImage* LiveImage(TObjectInfo* info, RecordingSimulation** recorder, bool recordSteps = false) {
    auto* simulation = new RecordingSimulation(Specimen(90, {{"Si", 0.25, 0.25, 0.0}}));
    TArray pixels = Ramp(8, 8);
    TSImage* image = recordSteps ? new StepRecordingImage(&pixels, 90.0f) : new TSImage(&pixels, 90.0f);
    image->SetInfo(info);
    image->mLiveSimulation = simulation;
    image->mLiveMicroscope = simulation->fMicroscope;
    images.emplace_back(image);
    *recorder = simulation;
    return image;
  }

  std::vector<std::unique_ptr<TCrystal>> crystals;
  std::vector<std::unique_ptr<TSImage>> images;
};

// ---- information records and the kind of output ----

TEST_F(SimulatedImage, InfoRecordsCarryTheirKindAndText) {
  TImageInfo image(5, 40.0f, -120.0f);
  EXPECT_EQ(image.kind, 6);
  EXPECT_STREQ(image.text, "Image # 5 F = -120A T = 40A");
  TExitWaveInfo wave(2, 20.4f);
  EXPECT_EQ(wave.kind, 5);
  EXPECT_STREQ(wave.text, "ExitWave # 2 T = 20A");
  TDiffractoGramInfo pattern(kExitWaveComplex, 60.0f);
  EXPECT_EQ(pattern.kind, 3);
  EXPECT_EQ(pattern.mDisplayType, kExitWaveComplex);
  EXPECT_STREQ(pattern.text, "Diffraction Pattern T = 60A");
  TPotentialInfo potential(3, 1.5f);
  EXPECT_EQ(potential.kind, 4);
  EXPECT_STREQ(potential.text, "Projected Potential");
}

TEST_F(SimulatedImage, TheKindOfOutputIsReadFromKindAndText) {
  struct Case {
    int kind;
    const char* text;
    DisplayObjectType update;      // tilt and thickness updates
    DisplayObjectType microscope;  // the microscope update
  };
  const Case cases[] = {
      {5, "XWF Complex at 20.0A", kExitWaveComplex, kImageDisplay},
      {5, "XWF Amplitude at 20.0A", kExitWaveAmplitude, kImageDisplay},
      {5, "XWF Phase T20A", kExitWavePhase, kImageDisplay},
      {5, "XWF Intensity at 20A", kExitWaveIntensity, kImageDisplay},
      {5, "ExitWave # 1 T = 20A", kExitWaveIntensity, kImageDisplay},
      {5, "something else", kExitWaveComplex, kImageDisplay},
      // The first word of the search order wins.
      {5, "Phase of the Amplitude", kExitWaveAmplitude, kImageDisplay},
      {6, "Image # 1 F = 0A T = 20A", kImageDisplay, kImageDisplay},
      {6, "Image WF Complex # 1, F = 0A, T = 20A", kImagePlaneWaveComplex, kImagePlaneWaveComplex},
      {6, "Image WF Intensity # 1, F = 0A, T = 20A", kImagePlaneWaveIntensity, kImagePlaneWaveIntensity},
      {6, "Image WF Amplitude # 1, F = 0A, T = 20A", kImagePlaneWaveAmplitude, kImagePlaneWaveAmplitude},
      {6, "Image WF Phase # 2, F = 0A, T = 20A", kImagePlaneWavePhase, kImagePlaneWavePhase},
      // "ExitWave" is not a word of image records.
      {6, "ExitWave", kImageDisplay, kImageDisplay},
  };
  for (const Case& c : cases) {
    TObjectInfo info(c.text);
    info.kind = c.kind;
    EXPECT_EQ(DisplayTypeFromInfo(&info), c.update) << c.kind << " " << c.text;
    EXPECT_EQ(MicroscopeDisplayTypeFromInfo(&info), c.microscope) << c.kind << " " << c.text;
  }
}

// ---- pixels ----

TEST_F(SimulatedImage, ResetImageTakesTheArrayAndStartsAfresh) {
  TArray first = Ramp(16, 16);
  auto* image = new TSImage(&first, 90.0f);
  images.emplace_back(image);
  image->mPhysicalWidth = 30.0f;
  image->mCalibrationX = 2.0f;
  image->mZoom = 2.0f;
  image->mLogScale = true;
  image->mLimitsFixed = true;
  image->mMeanIsZero = true;
  image->mRect.setCoords(40, 50, 80, 90);

  TArray wave = Ramp(6, 4, true);
  image->ResetImage(&wave, 120.0f);
  EXPECT_EQ(image->Width(), 6);
  EXPECT_EQ(image->Height(), 4);
  EXPECT_FLOAT_EQ(image->mGamma, 120.0f);
  EXPECT_EQ(image->mRect, QRect(QPoint(0, 0), QPoint(6, 4)));
  EXPECT_DOUBLE_EQ(image->mDisplayRect.right, 6.0);
  EXPECT_DOUBLE_EQ(image->mDisplayRect.bottom, 4.0);
  EXPECT_TRUE(image->mIsComplex);
  EXPECT_TRUE(image->mRealSpace);
  EXPECT_FALSE(image->mLogScale);
  EXPECT_FALSE(image->mLimitsFixed);
  EXPECT_FALSE(image->mMeanIsZero);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 6.0f);
  EXPECT_FLOAT_EQ(image->mPhysicalHeight, 4.0f);
  EXPECT_FLOAT_EQ(image->mCalibrationX, 1.0f);
  EXPECT_FLOAT_EQ(image->mCalibrationY, 1.0f);
  EXPECT_FLOAT_EQ(image->mAspectRatio, 4.0f / 6.0f);
  EXPECT_FLOAT_EQ(image->mZoom, 1.0f);
  // A copy of the array: the image does not share it.
  EXPECT_NE(image->GetArray()->data, wave.data);
  EXPECT_EQ(image->GetArray()->data[5], wave.data[5]);
}

TEST_F(SimulatedImage, ALiveUpdateShrinksBeforeTheRepeatAndEnlargesAfterItKeepingItsPlace) {
  struct Case {
    float zoom;
    std::vector<std::string> steps;
  };
  const Case cases[] = {{0.5f, {"zoom", "repeat"}}, {2.0f, {"repeat", "zoom"}}};
  for (const Case& c : cases) {
    RecordingSimulation* simulation = nullptr;
    auto* image = static_cast<StepRecordingImage*>(LiveImage(new TImageInfo(1, 5.0f, 0.0f), &simulation, true));
    image->mZoom = c.zoom;
    image->mUnitCellsX = 3;
    image->mUnitCellsY = 2;
    image->mRect.setCoords(100, 60, 300, 220);
    image->UpdateWithNewMicroscopeParameters();
    EXPECT_EQ(image->steps, c.steps) << c.zoom;
    // 8 × 8 pixels of a 10 Å cell, three by two cells at the zoom.
    EXPECT_EQ(image->Width(), int(std::lround(24 * c.zoom))) << c.zoom;
    EXPECT_EQ(image->Height(), int(std::lround(16 * c.zoom))) << c.zoom;
    EXPECT_FLOAT_EQ(image->mPhysicalWidth, 30.0f) << c.zoom;
    EXPECT_FLOAT_EQ(image->mPhysicalHeight, 20.0f) << c.zoom;
    EXPECT_FLOAT_EQ(image->mZoom, c.zoom);
    EXPECT_EQ(image->mUnitCellsX, 3);
    EXPECT_EQ(*image->GetObjectRect(), QRect(QPoint(100, 60), QPoint(300, 220))) << c.zoom;
    EXPECT_DOUBLE_EQ(image->mDisplayRect.left, 100.0);
    EXPECT_DOUBLE_EQ(image->mDisplayRect.bottom, 220.0);
    EXPECT_FLOAT_EQ(image->mAspectRatio, 20.0f / 30.0f);
  }
}

TEST_F(SimulatedImage, ALiveUpdateThatCannotPrepareItsPictureKeepsTheOldOne) {
  RecordingSimulation* simulation = nullptr;
  auto* info = new TImageInfo(1, 5.0f, 0.0f);
  auto* image = static_cast<StepRecordingImage*>(LiveImage(info, &simulation, true));
  TArray shown = Ramp(12, 10);
  image->ResetImage(&shown, 90.0f);
  image->mPhysicalWidth = 24.0f;
  image->mUnitCellsX = 2;
  image->mRect.setCoords(0, 0, 120, 100);
  image->failRepeat = true;
  CapturingMessageSink sink;
  image->UpdateWithNewMicroscopeParameters();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "Could not prepare the requested output.");
  EXPECT_EQ(image->Width(), 12);
  EXPECT_EQ(image->Height(), 10);
  EXPECT_EQ(image->GetArray()->data[11], shown.data[11]);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 24.0f);
  EXPECT_EQ(image->mUnitCellsX, 2);
  EXPECT_EQ(*image->GetObjectRect(), QRect(QPoint(0, 0), QPoint(120, 100)));
  EXPECT_STREQ(info->text, "Image # 1 F = 0A T = 5A");  // not rewritten
}

// ---- the live updates' simulation calls and texts ----

TEST_F(SimulatedImage, TheThicknessUpdateAsksForTheShownKindAndRewritesTheText) {
  struct Case {
    TObjectInfo* info;
    const char* call;
    const char* text;
  };
  auto planeWave = [] {
    auto* info = new TImageInfo(2, 20.0f, 0.0f);
    std::snprintf(info->text, sizeof info->text, "Image WF Phase # 2, F = 0A, T = 20A");
    return info;
  };
  auto amplitude = [] {
    auto* info = new TExitWaveInfo(1, 20.0f);
    std::snprintf(info->text, sizeof info->text, "XWF Amplitude at 20.0A");
    return info;
  };
  const Case cases[] = {
      {planeWave(), "thickness 10", "Image WF Phase # 2, F = -50A, T = 45A"},
      {new TImageInfo(4, 20.0f, 0.0f), "thickness 6", "Image # 4, F = -50A, T = 45A"},
      {amplitude(), "thickness 4", "XWF Amplitude at 45.0A"},
      // A potential and a plain record ask for nothing and keep their text.
      {new TPotentialInfo(0, 0.0f), nullptr, "Projected Potential"},
      {new TObjectInfo("plain"), nullptr, "plain"},
  };
  for (const Case& c : cases) {
    RecordingSimulation* simulation = nullptr;
    TSImage* image = LiveImage(c.info, &simulation);
    image->UpdateWithNewThickness(45.0f);
    const std::vector<std::string> expected = c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
    EXPECT_EQ(simulation->calls, expected) << c.text;
    EXPECT_STREQ(image->GetInfo()->text, c.text);
    EXPECT_EQ(image->GetInfo()->owner, image);
    // The live result replaced the pixels in every case.
    EXPECT_EQ(image->Width(), 8);
  }
  // The numbers follow the text.
  RecordingSimulation* simulation = nullptr;
  auto* info = planeWave();
  LiveImage(info, &simulation)->UpdateWithNewThickness(45.0f);
  EXPECT_EQ(info->mNumber, 2);
  EXPECT_FLOAT_EQ(info->mThickness, 45.0f);
  EXPECT_FLOAT_EQ(info->mFocus, -50.0f);
}

TEST_F(SimulatedImage, TiltAndMicroscopeUpdatesAskForTheirCodes) {
  RecordingSimulation* simulation = nullptr;
  auto* wave = new TExitWaveInfo(1, 20.0f);
  std::snprintf(wave->text, sizeof wave->text, "XWF Amplitude at 20.0A");
  TSImage* image = LiveImage(wave, &simulation);
  TVector tilt{0.5, 0.0, 0.01, 0.0};
  image->UpdateWithNewTiltParameters(tilt);
  EXPECT_EQ(simulation->calls, std::vector<std::string>{"tilt 4"});
  EXPECT_STREQ(wave->text, "XWF Amplitude at 20.0A");
  EXPECT_DOUBLE_EQ(simulation->fCrystalTilt.x, 0.5);

  // A plain image: code 6, only the focus of its text changes.
  auto* plain = new TImageInfo(5, 40.0f, 0.0f);
  image = LiveImage(plain, &simulation);
  image->UpdateWithNewTiltParameters(tilt);
  image->UpdateWithNewMicroscopeParameters();
  EXPECT_EQ(simulation->calls, (std::vector<std::string>{"tilt 6", "microscope 6"}));
  EXPECT_STREQ(plain->text, "Image # 5 F = -50A, T = 40A");

  // An image-plane wave keeps its kind word.
  auto* amplitude = new TImageInfo(3, 40.0f, 0.0f);
  std::snprintf(amplitude->text, sizeof amplitude->text, "Image WF Amplitude # 3, F = 0A, T = 40A");
  image = LiveImage(amplitude, &simulation);
  image->UpdateWithNewMicroscopeParameters();
  EXPECT_EQ(simulation->calls, std::vector<std::string>{"microscope 9"});
  EXPECT_STREQ(amplitude->text, "Image WF Amplitude # 3, F = -50A, T = 40A");
  image->UpdateWithNewMicroscopeParameters();
  EXPECT_EQ(simulation->calls.back(), "microscope 9");
}

// ---- the atom overlay ----

// The cells the outlines of one atom come from, in drawing order.
std::vector<std::pair<int, int>> CellsOf(const std::vector<TSImage::AtomOutline>& outlines, int atom) {
  std::vector<std::pair<int, int>> cells;
  for (const auto& o : outlines)
    if (o.atom == atom) cells.emplace_back(o.cellI, o.cellJ);
  return cells;
}

TEST_F(SimulatedImage, TheOverlayCoversOneCellMoreEachWayOnlyForAnObliqueCell) {
  // Two cells by one, drawn 200 × 200 pixels over 40 × 40 Å, so that every
  // cell the overlay walks through could show.
  auto cells = [&](double gamma) {
    std::unique_ptr<TSpecimen> specimen(Specimen(gamma, {{"Si", 0.1, 0.9, 0.0}}));
    TArray pixels = Ramp(200, 200);
    auto* image = new TSImage(&pixels, 90.0f);
    images.emplace_back(image);
    image->mPhysicalWidth = image->mPhysicalHeight = 40.0f;
    image->mUnitCellsX = 2;
    image->mUnitCellsY = 1;
    image->mRect.setCoords(10, 20, 209, 219);
    image->mSpecimen = specimen.get();
    int lastI = -1, lastJ = -1;
    for (const auto& o : image->AtomOverlayOutlines()) {
      lastI = std::max(lastI, o.cellI);
      lastJ = std::max(lastJ, o.cellJ);
    }
    image->mSpecimen = nullptr;
    return std::make_pair(lastI, lastJ);
  };
  EXPECT_EQ(cells(120.0), std::make_pair(3, 2));
  EXPECT_EQ(cells(90.05), std::make_pair(2, 1));
  EXPECT_EQ(cells(90.0), std::make_pair(2, 1));
}

TEST_F(SimulatedImage, TheOverlaySkipsEmptySitesAndWrapsASlightlyNegativePosition) {
  std::unique_ptr<TSpecimen> specimen(
      Specimen(90, {{"Si", 0.5, 0.5, 0.0}, {"O", 0.25, 0.25, 0.0, 0.0}, {"Ti", -0.02, 0.5, 0.0}}));
  ASSERT_EQ(specimen->mNumAtoms, 3);
  TArray pixels = Ramp(50, 50);
  auto* image = new TSImage(&pixels, 90.0f);
  images.emplace_back(image);
  image->mPhysicalWidth = 10.0f;
  image->mPhysicalHeight = 10.0f;
  image->mRect.setCoords(0, 0, 49, 49);
  image->mSpecimen = specimen.get();
  // The specimen keeps its own order of the atoms.
  auto indexOf = [&](const char* symbol) {
    for (int i = 0; i < specimen->mNumAtoms; ++i)
      if (std::strcmp(specimen->mAtoms[i].symbol, symbol) == 0) return i;
    return -1;
  };
  const int silicon = indexOf("Si"), oxygen = indexOf("O"), titanium = indexOf("Ti");
  ASSERT_GE(silicon, 0);
  ASSERT_GE(oxygen, 0);
  ASSERT_GE(titanium, 0);
  specimen->mAtoms[silicon].radius = 2.0;
  specimen->mAtoms[titanium].x = -0.02;
  const auto outlines = image->AtomOverlayOutlines();
  EXPECT_TRUE(CellsOf(outlines, oxygen).empty());  // occupancy 0
  // The centre atom: 5 pixels per Å, rows counted up from the bottom.
  ASSERT_EQ(CellsOf(outlines, silicon), (std::vector<std::pair<int, int>>{{0, 0}}));
  for (const auto& o : outlines)
    if (o.atom == silicon) EXPECT_TRUE(SameRect(o.rect, TRect(20, 20, 30, 30)));  // half-size int(1.0 · 5)
  // X = -0.2 Å is column -1, drawn at the right-hand edge.
  bool wrapped = false;
  for (const auto& o : outlines)
    if (o.atom == titanium && o.cellI == 0) wrapped = (o.rect.left + o.rect.right) / 2 == 49;
  EXPECT_TRUE(wrapped);

  // Drawn as outlines in the atom's colour: the ring is coloured, the
  // centre and the pixels are not touched.
  specimen->mAtoms[silicon].color = AtomColor{65535, 0, 0, 0, 1.0f};
  QImage canvas(50, 50, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    image->OverLayAtoms(painter);
  }
  EXPECT_EQ(canvas.pixelColor(25, 25), QColor(Qt::black));
  int red = 0;
  for (int x = 18; x <= 32; ++x) red += canvas.pixelColor(x, 25) == QColor(Qt::red);
  EXPECT_GE(red, 2);
}

TEST_F(SimulatedImage, ADestroyedSpecimenLeavesTheOverlay) {
  TSpecimen* specimen = Specimen(90, {{"Si", 0.5, 0.5, 0.0}});
  auto* simulation = new TSimulation(specimen);
  simulation->fMicroscope = new TMicroscope;  // owns the specimen then
  gCurrentSimulation = simulation;
  TArray pixels = Ramp(20, 20);
  auto* image = new TSImage(&pixels, 90.0f);
  images.emplace_back(image);
  image->mPhysicalWidth = image->mPhysicalHeight = 10.0f;
  image->mOverlayAtoms = true;
  EXPECT_EQ(image->AtomOverlayOutlines().size(), 1u);
  EXPECT_EQ(image->mSpecimen, specimen);
  delete simulation;
  EXPECT_EQ(image->mSpecimen, nullptr);
  // Without a current simulation nothing is drawn, and nothing breaks.
  EXPECT_TRUE(image->AtomOverlayOutlines().empty());
  QImage canvas(40, 40, QImage::Format_RGB32);
  QPainter painter(&canvas);
  image->Draw(painter);
}

TEST_F(SimulatedImage, AnImageWithoutCellCountsAsksTheirSource) {
  std::unique_ptr<TSpecimen> specimen(Specimen(90, {{"Si", 0.5, 0.5, 0.0}}));
  TArray pixels = Ramp(40, 40);
  auto* image = new TSImage(&pixels, 90.0f);
  images.emplace_back(image);
  image->mPhysicalWidth = image->mPhysicalHeight = 20.0f;
  image->mSpecimen = specimen.get();
  image->mUnitCellsX = 0;
  SetUnitCellCountSource([](int& nx, int& ny) { nx = 2, ny = 2; });
  EXPECT_EQ(image->AtomOverlayOutlines().size(), 4u);
  SetUnitCellCountSource({});
  EXPECT_EQ(image->mUnitCellsX, 2);
  EXPECT_EQ(image->mUnitCellsY, 2);
}

// ---- magnification, information text, copies ----

TEST_F(SimulatedImage, MagnificationKeepsTheCentreAndThePhysicalShape) {
  TArray pixels = Ramp(64, 32);
  auto* image = new TSImage(&pixels, 90.0f);
  images.emplace_back(image);
  image->mPhysicalWidth = 30.0f;
  image->mPhysicalHeight = 15.0f;
  image->mRect.setCoords(100, 100, 163, 131);
  image->ChangeMagnification(2.0f);
  EXPECT_FLOAT_EQ(image->mMagnification, 2.0f);
  const QRect doubled = *image->GetObjectRect();
  EXPECT_NEAR((doubled.left() + doubled.right()) / 2.0, 131.5, 0.5);
  EXPECT_NEAR((doubled.top() + doubled.bottom()) / 2.0, 115.5, 0.5);
  EXPECT_EQ(doubled.right() - doubled.left(), 126);
  EXPECT_EQ(doubled.bottom() - doubled.top(), 63);
  image->ChangeMagnification(0.5f);
  const QRect back = *image->GetObjectRect();
  EXPECT_NEAR(back.left(), 100, 1);
  EXPECT_NEAR(back.top(), 100, 1);
  EXPECT_NEAR(back.right(), 163, 1);
  EXPECT_NEAR(back.bottom(), 131, 1);
  EXPECT_DOUBLE_EQ(image->mDisplayRect.left, back.left());

  // The height follows the physical aspect, not the pixel one.
  image->mPhysicalHeight = 30.0f;
  image->ChangeMagnification(1.0f);
  const QRect square = *image->GetObjectRect();
  EXPECT_EQ(square.right() - square.left(), square.bottom() - square.top());
}

TEST_F(SimulatedImage, TheInfoTextHasThreeLines) {
  TArray pixels = Ramp(256, 256);
  TSImage image(&pixels, 90.0f);
  char text[256];
  image.GetObjectInfoText(text);
  EXPECT_STREQ(text, "Image:\nWidth=256\nHeight=256");  // the image's own record
  image.SetInfo(new TExitWaveInfo(3, 42.0f));
  image.GetObjectInfoText(text);
  EXPECT_STREQ(text, "ExitWave # 3 T = 42A:\nWidth=256\nHeight=256");
  // A long text is cut to 255 characters.
  std::memset(image.GetInfo()->text, 'x', 255);
  image.GetInfo()->text[255] = '\0';
  image.GetObjectInfoText(text);
  EXPECT_EQ(std::strlen(text), 255u);
}

TEST_F(SimulatedImage, ACopyKeepsOverlayCellsAndZoomButNotTheLiveSimulation) {
  RecordingSimulation* simulation = nullptr;
  TSImage* image = LiveImage(new TImageInfo(1, 5.0f, 0.0f), &simulation);
  image->mOverlayAtoms = true;
  image->mUnitCellsX = 3;
  image->mUnitCellsY = 2;
  image->mZoom = 0.5f;
  image->mSpecimen = simulation->fSpecimen;
  image->mRect.setCoords(5, 6, 40, 30);
  image->Update(true);
  std::unique_ptr<TSImage> copy(static_cast<TSImage*>(image->Copy()));
  EXPECT_EQ(copy->GetType(), image->GetType());
  EXPECT_TRUE(copy->mOverlayAtoms);
  EXPECT_EQ(copy->mUnitCellsX, 3);
  EXPECT_EQ(copy->mUnitCellsY, 2);
  EXPECT_FLOAT_EQ(copy->mZoom, 0.5f);
  EXPECT_EQ(copy->mLiveSimulation, nullptr);
  EXPECT_EQ(copy->mLiveMicroscope, nullptr);
  EXPECT_EQ(copy->mSpecimen, nullptr);
  EXPECT_DOUBLE_EQ(copy->mDisplayRect.right, image->mDisplayRect.right);
  EXPECT_EQ(copy->Width(), image->Width());
  // Its own record of the same output, so that it can go live by itself.
  auto* info = dynamic_cast<TImageInfo*>(copy->GetInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_NE(copy->GetInfo(), image->GetInfo());
  EXPECT_EQ(info->owner, copy.get());
  EXPECT_EQ(info->mNumber, 1);
  EXPECT_STREQ(info->text, image->GetInfo()->text);
  EXPECT_EQ(copy->LivePicture().kind, LivePictureInfo::kImage);
}

TEST_F(SimulatedImage, DoubleClickShowsANamedCopyInAWindowOfItsOwn) {
  TArray pixels = Ramp(32, 32);
  auto* image = new TSImage(&pixels, 90.0f);
  images.emplace_back(image);
  image->SetName("Si Image T40A F-50A");
  image->mOverlayAtoms = true;
  EXPECT_TRUE(image->mouseDoubleClickEvent(nullptr, 1));  // handled, nothing opens
  EXPECT_EQ(TopImageWindowImage(), nullptr);
  EXPECT_FALSE(image->mouseDoubleClickEvent(nullptr, 0));
  auto* shown = dynamic_cast<TSImage*>(TopImageWindowImage());
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown, image);
  EXPECT_EQ(shown->GetName(), "Si Image T40A F-50A");
  EXPECT_TRUE(shown->mOverlayAtoms);
  // An installed callback answers instead.
  image->mMouseDoubleClickCallback = [](TObject*, QMouseEvent*, int) { return true; };
  EXPECT_TRUE(image->mouseDoubleClickEvent(nullptr, 0));
}

QAction* Entry(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

TEST_F(SimulatedImage, TheContextMenuTogglesTheOverlayAndCopiesAsASimulatedImage) {
  TArray pixels = Ramp(32, 32);
  auto* image = new TSImage(&pixels, 90.0f);
  images.emplace_back(image);
  image->mZoom = 2.0f;
  std::unique_ptr<QMenu> menu(BuildImageContextMenu(image, nullptr));
  QAction* overlay = Entry(menu.get(), "Overlay Atoms");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->isEnabled());
  EXPECT_TRUE(overlay->isCheckable());
  EXPECT_FALSE(overlay->isChecked());
  overlay->trigger();
  EXPECT_TRUE(image->mOverlayAtoms);
  menu.reset(BuildImageContextMenu(image, nullptr));
  EXPECT_TRUE(Entry(menu.get(), "Overlay Atoms")->isChecked());
  Entry(menu.get(), "Overlay Atoms")->trigger();
  EXPECT_FALSE(image->mOverlayAtoms);

  QAction* show = Entry(menu.get(), "Show Image in new Window");
  ASSERT_NE(show, nullptr);
  ASSERT_TRUE(show->isEnabled());
  show->trigger();
  auto* copy = dynamic_cast<TSImage*>(TopImageWindowImage());
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->mZoom, 2.0f);

  // A projected potential has nothing to recompute live.
  image->SetInfo(new TPotentialInfo(0, 0.0f));
  menu.reset(BuildImageContextMenu(image, nullptr));
  EXPECT_FALSE(Entry(menu.get(), "Live Microscope Control")->isEnabled());
  image->SetInfo(new TImageInfo(1, 0.0f, 0.0f));
  menu.reset(BuildImageContextMenu(image, nullptr));
  EXPECT_TRUE(Entry(menu.get(), "Live Microscope Control")->isEnabled());
}

} // namespace
