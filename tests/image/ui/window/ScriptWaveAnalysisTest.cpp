// Scripts analysing waves at peaks (offscreen): the amplitudes, phases and
// disc means of a complex wave at the peaks of its window against numpy
// (make_peak_wave_reference.py), the motif filter and average of a volume's
// 3-D peaks, the flux-maxima model of a back-propagated wave with its slice
// parameters and crystal, the amplitudes of a volume at an image's peaks,
// the column propagation window, and the refusals that come before any
// window opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/ui/ScriptWaveAnalysisHosts.h"
#include "analysis/ui/TPropagateColumnsWindow.h"
#include "core/numeric/TArray.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "display/view3d/TBigBangObject.h"
#include "display/view3d/ui/TBigBangWindow.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "image/TSectionImage.h"
#include "core/messaging/TListArray.h"
#include "image/TPeak.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/interpreter/ScriptWaveAnalysis.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/NoInterfaceEvents.h"
#include "tests/support/TestPaths.h"

namespace {

// Records the crystals the model opens instead of showing them.
class RecordingCrystalDisplay final : public CrystalUiFactory {
public:
  CrystalDialog* MakeBondsDialog(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  CrystalDialog* MakeSiteBrowser(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  TObject* MakeReciprocalLattice(TCrystal*) override { return nullptr; }
  void DisplayCrystal(TCrystal* crystal) override { DisplayCrystal(crystal, QString()); }
  void DisplayCrystal(TCrystal* crystal, const QString& title) override {
    titles << title;
    atoms.push_back(crystal->mNumBasisAtoms);
    delete crystal;
  }
  void UpdateAtomStyles(TAtom*, int) override {}
  QStringList titles;
  std::vector<int> atoms;
};

// The script's volume: 16 x 16 x 21 voxels, one column at (8, 8) falling
// from 0.2 at section 10 by 0.04 per section on either side (the flux
// maxima are looked for between 0.12 and 0.25).
const char* const kColumnVolume =
    "image3d v(16, 16, 21); v[8, 8, 10] = 0.2; v[8, 8, 9] = 0.16; v[8, 8, 11] = 0.16; v[8, 8, 8] = 0.12;"
    "v[8, 8, 12] = 0.12; v[8, 8, 7] = 0.08; v[8, 8, 13] = 0.08; v[8, 8, 6] = 0.04; v[8, 8, 14] = 0.04;\n";

// Two isolated peaks in plane 4 of a 24 x 24 x 9 volume, its 3-D peaks, the
// one at (17, 17) ringed by ones: against a 3 x 3 motif with a bright
// centre the first correlates by 0.943, the second by 0.816.
TImage3D* MotifVolume() {
  auto* volume = new TImage3D(24, 24, 9, RealArraySpace, 90.0f);
  auto voxel = [volume](int x, int y, int z) -> float& { return volume->array->data[x + 24 * (y + 24 * z)]; };
  voxel(6, 6, 4) = 10.0f;
  voxel(17, 17, 4) = 10.0f;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) voxel(17 + dx, 17 + dy, 4) = 1.0f;
  volume->SetName(QStringLiteral("motifs"));
  return volume;
}

void GivePeaks(TImage3D* volume) {
  auto* peaks = new TListArray<TPeak3D>();
  for (float at : {6.0f, 17.0f}) {
    auto* p = new TPeak3D(at, at, 4.0f);
    p->value = 10.0f;
    peaks->AddObject(p);
  }
  volume->SetPeakList(peaks);
}

// The motif with a bright centre.
const char* const kMotif = "image m(3, 3); m[1, 1] = 1;\n";

class ScriptWaveAnalysisTest : public GraphWindowTest {
protected:
  void SetUp() override {
    GraphWindowTest::SetUp();
    InstallScriptWaveAnalysis();
    InstallBigBangWindow();
    mPreviousCrystalUi = GetCrystalUiFactory();
    SetCrystalUiFactory(&mCrystals);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TBigBangWindow*>(w) || qobject_cast<TPropagateColumnsWindow*>(w)) delete w;
    SetCrystalUiFactory(mPreviousCrystalUi);
    SetBigBangWindowOpener(nullptr);
    GetScriptWaveAnalysisHooks() = TScriptWaveAnalysisHooks();
    GraphWindowTest::TearDown();
  }

  struct Outcome {
    std::map<std::string, float> numbers;
    std::map<std::string, TArray> images;
  };
  Outcome Run(const std::string& text) {
    Outcome out;
    SetScriptRunObserver([&out](const std::vector<const TVariable*>& variables) {
      for (const TVariable* v : variables) {
        if (v->IsNumber()) out.numbers[v->name] = v->GetNumber();
        if (v->IsImageKind() && v->Image() && v->Image()->GetArray())
          out.images.emplace(v->name, TArray(*v->Image()->GetArray()));
      }
    });
    ExecuteScript(text.data(), long(text.size()));
    SetScriptRunObserver(nullptr);
    return out;
  }

  RecordingCrystalDisplay mCrystals;
  CrystalUiFactory* mPreviousCrystalUi = nullptr;
  CapturingMessageSink mSink;
};

struct WaveReference {
  double x, y, amplitude, phase, re2, im2, re0, im0;
};

std::vector<WaveReference> LoadWaveReference() {
  QFile file(SourceTreePath("tests/image/ui/window/peak_wave_reference.txt"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  std::vector<WaveReference> rows;
  for (const QByteArray& line : file.readAll().split('\n')) {
    WaveReference r{};
    if (std::sscanf(line.constData(), "%lf %lf %lf %lf %lf %lf %lf %lf", &r.x, &r.y, &r.amplitude, &r.phase, &r.re2,
                    &r.im2, &r.re0, &r.im0) == 8)
      rows.push_back(r);
  }
  return rows;
}

// The generator's wave, in single precision.
TImage* GeneratorWave() {
  const int w = 24, h = 20;
  std::vector<float> data(size_t(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      data[2 * size_t(y * w + x)] = float(std::cos(0.37 * x - 0.21 * y) * (1 + 0.05 * x));
      data[2 * size_t(y * w + x) + 1] = float(std::sin(0.29 * y + 0.13 * x) * (0.8 + 0.03 * y));
    }
  auto* image = new TImage(w, h, data.data(), 90.0f, ComplexFloatData);
  image->SetName("wave");
  return image;
}

// The log's table after its header line: per row the number and two values.
std::vector<std::array<double, 3>> LogTable(const QString& log, const char* header) {
  const int at = log.indexOf(QString::fromLatin1(header));
  EXPECT_GE(at, 0) << log.toStdString();
  std::vector<std::array<double, 3>> rows;
  if (at < 0) return rows;
  const QStringList lines = log.mid(at + int(std::strlen(header))).split('\n');
  for (const QString& line : lines) {
    const QStringList cells = line.split('\t');
    if (cells.size() != 3) break;
    rows.push_back({cells[0].toDouble(), cells[1].toDouble(), cells[2].toDouble()});
  }
  return rows;
}

TEST_F(ScriptWaveAnalysisTest, PeakValuesOfAComplexWaveMatchNumpyAtTheRoundedPositions) {
  const std::vector<WaveReference> reference = LoadWaveReference();
  ASSERT_EQ(reference.size(), 3u);
  TImageWindow* window = DisplayInWindow(GeneratorWave());
  ASSERT_TRUE(window);
  // Added last first, so that peak number k is reference row k.
  auto* list = new TPeakList();
  for (auto r = reference.rbegin(); r != reference.rend(); ++r) {
    TPeak peak(r->x, r->y, 1.0f);
    list->AddPeak(peak);
  }
  window->AddObject(list);
  const std::string tag = window->GetWindowTag();

  struct Case {
    std::string call;
    const char* header;
    double WaveReference::*first;
    double WaveReference::*second;
  };
  const Case cases[] = {
      {"PrintPeakAmplitudeAndPhase(" + tag + ");", "Num\tAmplitude\tPhase\n", &WaveReference::amplitude,
       &WaveReference::phase},
      // 2.9 is truncated to a disc of radius 2; the third argument of the
      // second call is ignored and leaves radius 0.
      {"PrintPeakRealAndImaginary(" + tag + ", 2.9);", "Num\tReal\tImaginary\n", &WaveReference::re2,
       &WaveReference::im2},
      {"PrintPeakRealAndImaginary(" + tag + ", 2, 5);", "Num\tReal\tImaginary\n", &WaveReference::re0,
       &WaveReference::im0},
      {"PrintPeakRealAndImaginary(" + tag + ");", "Num\tReal\tImaginary\n", &WaveReference::re0, &WaveReference::im0},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    Run(c.call);
    EXPECT_TRUE(sink.messages().isEmpty()) << c.call << ": " << sink.messages().join(" | ").toStdString();
    const auto rows = LogTable(sink.log(), c.header);
    ASSERT_EQ(rows.size(), reference.size()) << c.call << "\n" << sink.log().toStdString();
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k][0], double(k + 1)) << c.call;
      EXPECT_NEAR(rows[k][1], reference[k].*c.first, 2e-6) << c.call << " peak " << k + 1;
      EXPECT_NEAR(rows[k][2], reference[k].*c.second, 2e-6) << c.call << " peak " << k + 1;
    }
  }
}

TEST_F(ScriptWaveAnalysisTest, ImagesWithoutPeakListsOrComplexDataAreRefused) {
  TImageWindow* bare = DisplayInWindow(GeneratorWave());
  ASSERT_TRUE(bare);
  const std::string tag = bare->GetWindowTag();
  ExpectOneScriptMessage({
      {("PrintPeakAmplitudeAndPhase(" + tag + ");").c_str(),
       ("Error: The Image " + QString::fromStdString(tag).toLower().toStdString() + " does not contain a peak list").c_str()},
      {"compleximage w(8, 8); PrintPeakAmplitudeAndPhase(w);", "Error: The Image w does not contain a peak list"},
      {"compleximage w(8, 8); PrintPeakRealAndImaginary(w, 1);", "Error: The Image w does not contain a peak list"},
      {"image r(8, 8); PrintPeakAmplitudeAndPhase(r);", "Error: The Image r is not complex"},
      {"compleximage w; PrintPeakRealAndImaginary(w);", "Error: The Image w does not exist"},
      {"number n = 2; PrintPeakRealAndImaginary(n);", "Error: Argument n to PrintPeakRealAndImaginary is not  a complex image"},
      {"compleximage w(8, 8); PrintPeakAmplitudeAndPhase(w * 2);",
       "Error: Argument arg to PrintPeakAmplitudeAndPhase is not an image variable"},
  });
}

TEST_F(ScriptWaveAnalysisTest, MotifThresholdDefaultsToPointNineForAnyOtherKind) {
  TImage3D* volume = MotifVolume();
  volume->Display();
  ASSERT_TRUE(volume->currentImage && volume->currentImage->GetWindow());
  const std::string tag = std::string(volume->currentImage->GetWindow()->GetWindowTag());
  struct Case {
    std::string call;
    int kept;
  };
  const Case cases[] = {
      {"ThresholdPeaksWithMotif(" + tag + ", m, 0.8);", 2},
      {"ThresholdPeaksWithMotif(" + tag + ", m, \"high\");", 1},
      {"ThresholdPeaksWithMotif(" + tag + ", m);", 1},
      {"ThresholdPeaksWithMotif(" + tag + ", m, 0.94);", 1},
      {"ThresholdPeaksWithMotif(" + tag + ", m, 0.95);", 0},
  };
  for (const Case& c : cases) {
    GivePeaks(volume);
    Run(kMotif + c.call);
    EXPECT_TRUE(mSink.messages().isEmpty()) << c.call << ": " << mSink.messages().join(" | ").toStdString();
    ASSERT_TRUE(volume->peaks) << c.call;
    EXPECT_EQ(volume->peaks->count, c.kept) << c.call;
    if (c.kept == 1) EXPECT_EQ(volume->peaks->GetObject(0)->x, 6.0f) << c.call;
  }
  GivePeaks(volume);
  ExpectOneScriptMessage({
      {"image3d v(8, 8, 3); image m(3, 3); ThresholdPeaksWithMotif(v, m);", "Error: The Image v has no peaks defined"},
      {("compleximage c(3, 3); ThresholdPeaksWithMotif(" + tag + ", c);").c_str(),
       "Error: Second Argument c to ThresholdPeaksUsingPeakMotif is not an Image"},
      {(kMotif + ("ThresholdPeaksWithMotif(" + tag + ", m + 1);")).c_str(),
       "Error: Second Argument arg to ThresholdPeaksUsingPeakMotif is not an Image"},
      {"image i(8, 8); image m(3, 3); ThresholdPeaksWithMotif(i, m);",
       "Error: Argument i to ThresholdPeaksUsingPeakMotif is not a 3D Image"},
  });
  EXPECT_EQ(volume->peaks->count, 2);
}

TEST_F(ScriptWaveAnalysisTest, PeakMotifSizeDefaultsToOne) {
  TImage3D* volume = MotifVolume();
  GivePeaks(volume);
  volume->Display();
  const std::string tag = std::string(volume->currentImage->GetWindow()->GetWindowTag());
  // Uncalibrated voxels of 1: size 1 gives the 1 x 1 mean of the peaks,
  // size 3 their 3 x 3 neighbourhood.
  auto out = Run("image one = GetPeakMotif(" + tag + "); image three = GetPeakMotif(" + tag + ", 3);" +
                 "image named = GetPeakMotif(" + tag + ", \"x\");");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  ASSERT_TRUE(out.images.count("one") && out.images.count("three") && out.images.count("named"));
  EXPECT_EQ(out.images.at("one").width, 1);
  EXPECT_FLOAT_EQ(out.images.at("one").data[0], 10.0f);
  EXPECT_EQ(out.images.at("named").width, 1);
  const TArray& three = out.images.at("three");
  ASSERT_EQ(three.width, 3);
  EXPECT_FLOAT_EQ(three.data[4], 10.0f);
  EXPECT_FLOAT_EQ(three.data[0], 0.5f);
  ExpectOneScriptMessage({
      {"image3d v(8, 8, 3); image p = GetPeakMotif(v);", "Error: The Image v has no peaks defined"},
      {"image i(8, 8); image p = GetPeakMotif(i);", "Error: Argument i to GetPeakMotif is not a 3D Image"},
  });
}

TEST_F(ScriptWaveAnalysisTest, FluxModelTakesTheSliceParametersOfTheCall) {
  // Column minimum 0 and range 0.2: a fraction f keeps the sections within
  // 0.2 f of the peak value.
  struct Case {
    const char* call;
    int slices;
  };
  const Case cases[] = {
      {"AnalyzeBackPropagatedExitWave(v);", 1},
      {"AnalyzeBackPropagatedExitWave(v, 0.3);", 3},
      {"AnalyzeBackPropagatedExitWave(v, 0.5, 0.4);", 5},
  };
  std::vector<float> radii;
  // The model windows' OpenGL views cannot be drawn on the offscreen
  // platform: the runs handle no events of the interface.
  const NoInterfaceEvents noEvents;
  for (const Case& c : cases) {
    const auto before = QApplication::topLevelWidgets();
    auto out = Run(std::string(kColumnVolume) + c.call);
    EXPECT_TRUE(mSink.messages().isEmpty()) << c.call << ": " << mSink.messages().join(" | ").toStdString();
    EXPECT_TRUE(out.images.empty()) << c.call;
    TBigBangWindow* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<TBigBangWindow*>(w); b && !before.contains(w)) opened = b;
    ASSERT_TRUE(opened) << c.call;
    EXPECT_EQ(opened->windowTitle(), "Back Propagated Flux Maxima");
    const TBigBangObject* model = opened->view()->model();
    ASSERT_EQ(model->listCount(), 1) << c.call;
    EXPECT_EQ(model->sliceCount(0), c.slices) << c.call;
    // The cell spans the volume.
    EXPECT_FLOAT_EQ(model->a, 16.0f);
    EXPECT_FLOAT_EQ(model->c, 21.0f);
    radii.push_back(model->slice(0, 0)->radius);
  }
  // The third argument is the slice radius: 0.4 against the default 0.2.
  EXPECT_FLOAT_EQ(radii[2], 2.0f * radii[1]);
  EXPECT_EQ(mCrystals.titles, QStringList({"Reconstructed Structure", "Reconstructed Structure", "Reconstructed Structure"}));
  EXPECT_EQ(mCrystals.atoms, std::vector<int>({1, 1, 1}));

  // A string in place of the fraction does nothing with three arguments; a
  // volume without maxima opens nothing.
  const int windows = int(VisibleTopLevel<TBigBangWindow>().size());
  CapturingMessageSink sink;
  Run(std::string(kColumnVolume) + "string s = \"x\"; AnalyzeBackPropagatedExitWave(v, s, 0.2); image3d z(8, 8, 4);"
                                   "AnalyzeBackPropagatedExitWave(z, 0.3);");
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_TRUE(sink.log().contains("No flux maxima were found in Image3D z")) << sink.log().toStdString();
  EXPECT_EQ(int(VisibleTopLevel<TBigBangWindow>().size()), windows);
  EXPECT_EQ(mCrystals.titles.size(), 3);
}

TEST_F(ScriptWaveAnalysisTest, AmplitudesAtTheImagesPeaksComeBackAsAnImage) {
  // Peaks at (8, 8), first in the list, and (3, 5).
  TImageWindow* window = DisplayInWindow(IndexImage(16, 16, "img"));
  ASSERT_TRUE(window);
  auto* list = new TPeakList();
  for (double at : {3.0, 8.0}) {
    TPeak peak(at, at == 3.0 ? 5.0 : 8.0, 1.0f);
    list->AddPeak(peak);
  }
  window->AddObject(list);
  const std::string tag = window->GetWindowTag();
  auto out = Run(std::string(kColumnVolume) + "image a = AnalyzeBackPropagatedExitWave(v, " + tag + ");");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  ASSERT_TRUE(out.images.count("a"));
  const TArray& a = out.images.at("a");
  ASSERT_EQ(a.width, 2);
  ASSERT_EQ(a.height, 21);
  ASSERT_TRUE(a.isComplex);
  for (int z = 0; z < 21; ++z) {
    const float expected = std::max(0.0f, 0.2f - 0.04f * float(std::abs(z - 10)));
    const float* row = a.data + 2 * 2 * z;
    EXPECT_NEAR(std::hypot(row[0], row[1]), expected, 1e-6) << "section " << z;
    EXPECT_NEAR(std::hypot(row[2], row[3]), 0.0f, 1e-6) << "section " << z;
  }
  EXPECT_TRUE(VisibleTopLevel<TBigBangWindow>().empty());

  ExpectOneScriptMessage({
      {(std::string(kColumnVolume) + "image img(16, 16); ShowImage(img); image a = AnalyzeBackPropagatedExitWave(v, img);").c_str(),
       "Error: The Image img has no peaks defined"},
      {(std::string(kColumnVolume) + "image img(16, 16); image a = AnalyzeBackPropagatedExitWave(v, img);").c_str(),
       "Error: The Image img has no peaks defined"},
      {(std::string(kColumnVolume) + "image img(16, 16); image a = AnalyzeBackPropagatedExitWave(v, img * 2);").c_str(),
       "Error: The Image arg has no peaks defined"},
      {(std::string(kColumnVolume) + "image img; image a = AnalyzeBackPropagatedExitWave(v, img);").c_str(),
       "Error: The Image img does not exist"},
      {(std::string(kColumnVolume) + "string s = \"x\"; AnalyzeBackPropagatedExitWave(v, s);").c_str(),
       "Error: Second Argument s to AnalyzeBackPropagatedExitWave is not an Image"},
      {"image i(8, 8); AnalyzeBackPropagatedExitWave(i);", "Error: Argument i to AnalyzeBackPropagatedExitWave is not a 3D Image"},
      {"image i(8, 8); AnalyzeBackPropagatedExitWave(i, 0.3);",
       "Error: First Argument i to AnalyzeBackPropagatedExitWave is not a 3D Image"},
      {"image3d v; AnalyzeBackPropagatedExitWave(v, 0.3);", "Error: The Image v does not exist"},
  });
  EXPECT_TRUE(VisibleTopLevel<TBigBangWindow>().empty());
  EXPECT_TRUE(mCrystals.titles.isEmpty());
}

TEST_F(ScriptWaveAnalysisTest, ColumnWindowOpensOnlyWithThreeArguments) {
  Run("image t(5, 3); compleximage w(16, 16); AnalyzePropagatedColumns(t, 10); AnalyzePropagatedColumns(t, 10, w, 1);");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  EXPECT_TRUE(VisibleTopLevel<TPropagateColumnsWindow>().empty());

  Run("image t(5, 3); compleximage w(16, 16); AnalyzePropagatedColumns(t, 12.5, w);");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  const auto windows = VisibleTopLevel<TPropagateColumnsWindow>();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->windowTitle(), "Analyze Wave Propagation at Peak Positions");
  auto* step = qobject_cast<QLineEdit*>(windows[0]->Control(3));
  ASSERT_TRUE(step);
  EXPECT_EQ(step->text(), "12.5");
  // The window keeps its own copy of the wave after the script's is gone.
  ASSERT_TRUE(windows[0]->Analysis().Wave());
  EXPECT_EQ(windows[0]->Analysis().Wave()->GetArray()->width, 16);

  ExpectOneScriptMessage({
      {"number n = 1; compleximage w(16, 16); AnalyzePropagatedColumns(n, 10, w);",
       "Error: Argument n to AnalyzePropagatedColumns is not an image"},
      {"image t(5, 3); number n = 1; AnalyzePropagatedColumns(t, 10, n);",
       "Error: Argument n to AnalyzePropagatedColumns is not an image"},
      {"image t(5, 3); compleximage w; AnalyzePropagatedColumns(t, 10, w);", "Error: The Image w does not exist"},
  });
  EXPECT_EQ(VisibleTopLevel<TPropagateColumnsWindow>().size(), 1u);

  // Without the analysis windows the builtins say so.
  GetScriptWaveAnalysisHooks() = TScriptWaveAnalysisHooks();
  ExpectOneScriptMessage({
      {"image t(5, 3); compleximage w(16, 16); AnalyzePropagatedColumns(t, 10, w);", "Error: Wave analysis is not available"},
  });
}

}  // namespace
