// The Pendellösung (amplitude) window: phase unwrapping, the export text,
// hiding reflections, the legend, export failures, and the window opened by
// 'Draw Pendellossung Plots' of a simulation that stored beams.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <unistd.h>
#include <vector>

#include "gui/TWindow.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/StoredAmplitudes.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/diffraction/AmplitudeCurves.h"
#include "simulation/ui/diffraction/TAmplitudeWidget.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "simulation/ui/windows/TAmplitudeWindow.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A record of the given reflections over T thickness points 2 Å apart, with
// amplitudes and phases from the two functions of (reflection, t).
struct RecordFixture {
  TAmplitudeDataRecord record;
  std::unique_ptr<TArray> amplitudes;

  template <typename Modulus, typename Phase>
  RecordFixture(const std::vector<TStoredBeam>& beams, int thicknesses, Modulus modulus, Phase phase) {
    const int n = int(beams.size());
    record.numBeams = int16_t(n);
    record.numThicknesses = int16_t(thicknesses);
    record.sliceThickness = 2.0f;
    record.beams = new TStoredBeam[size_t(n)];
    std::copy(beams.begin(), beams.end(), record.beams);
    record.thicknesses = new TArray(thicknesses, RealArraySpace);
    amplitudes = std::make_unique<TArray>(n * thicknesses, ComplexArraySpace);
    for (int t = 0; t < thicknesses; ++t) {
      record.thicknesses->data[t] = 2.0f * float(t + 1);
      for (int j = 0; j < n; ++j) amplitudes->ComplexData()[j + t * n] = Cmplx{modulus(j, t), phase(j, t)};
    }
    record.amplitudes = amplitudes.get();
  }
  ~RecordFixture() { record.amplitudes = nullptr; }
};

// Beams oscillating with thickness, each with its own period, and phases
// winding at their own rates (wrapped into -1..1 as the run stores them).
RecordFixture PendellosungFixture() {
  return RecordFixture({{0, 0, 0, 0}, {1, -1, 0, 0}, {0, 0, 2, 0}, {2, -2, 0, 0}}, 60,
                       [](int j, int t) {
                         if (j == 0) return float(std::fabs(std::cos(0.06 * t)));
                         return float(0.5 / j * std::fabs(std::sin(0.06 * t * (1 + 0.3 * j))));
                       },
                       [](int j, int t) { return float(std::remainder(0.05 * (j + 1) * t, 2.0)); });
}

class AmplitudeWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    static const bool installed = [] {
      InstallSimulationWindows();
      return true;
    }();
    (void)installed;
  }
  void TearDown() override {
    SetSaveFileChooser(previousChooser);
    delete window;
    FlushEvents();
  }
  TAmplitudeWindow* open(const TAmplitudeDataRecord& record) {
    window = OpenAmplitudeWindow(record, "Pendellossung Plots - test");
    return window;
  }
  template <typename W>
  W* child(const char* name) {
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The next export goes to this path.
  void exportTo(const QString& path) {
    previousChooser = SetSaveFileChooser([this, path](const QString& prompt, const QString& name, unsigned) {
      askedPrompt = prompt;
      proposedName = name;
      return path;
    });
    QTest::mouseClick(child<QPushButton>("saveToFile"), Qt::LeftButton);
  }
  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  TAmplitudeWindow* window = nullptr;
  SaveFileChooser previousChooser;
  QString askedPrompt, proposedName;
};

TEST(AmplitudeCurves, PhasesAreUnwrappedToTheBranchNearestTheirPredecessor) {
  struct Case {
    std::vector<float> phases, unwrapped;
  } cases[] = {
      {{0.9f, -0.95f}, {0.9f, 1.05f}},
      {{-0.2f, 0.9f}, {-0.2f, -1.1f}},
      {{0.3f, 0.5f, 0.1f}, {0.3f, 0.5f, 0.1f}},
      // From 0 to the other end of the circle: one turn, not two.
      {{0.0f, -1.0f}, {0.0f, 1.0f}},
  };
  for (Case& c : cases) {
    UnwrapPhaseSequence(c.phases.data(), int(c.phases.size()));
    for (size_t i = 0; i < c.phases.size(); ++i) EXPECT_NEAR(c.phases[i], c.unwrapped[i], 1e-6) << i;
  }
  // A phase winding steadily through many turns comes out as a straight line.
  std::vector<float> winding(200);
  for (size_t t = 0; t < winding.size(); ++t) winding[t] = float(std::remainder(0.37 * double(t), 2.0));
  UnwrapPhaseSequence(winding.data(), int(winding.size()));
  for (size_t t = 0; t < winding.size(); ++t) ASSERT_NEAR(winding[t], 0.37 * double(t), 1e-3) << t;
}

TEST(AmplitudeCurves, TheExportOfTwoReflectionsIsTabSeparatedWithATabBeforeEveryNewline) {
  RecordFixture f({{0, 0, 0, 0}, {1, -1, 0, 0}}, 2, [](int j, int t) { return j == 0 ? 1.0f - 0.25f * t : 0.5f; },
                  [](int j, int t) { return j == 0 ? 0.0f : (t == 0 ? 0.9f : -0.95f); });
  std::vector<Cmplx> values(f.amplitudes->ComplexData(), f.amplitudes->ComplexData() + 4);
  UnwrapAmplitudePhases(values.data(), 2, 2);
  EXPECT_EQ(AmplitudeExportText(f.record, values.data(), {false, true}),
            QByteArray("Thickness\tIntensity\tPhase[pi]\tIntensity\tPhase[pi]\t\n"
                       "T[A]\t[ 0, 0, 0]\t[ 0, 0, 0]\t[ 1,-1, 0]\t[ 1,-1, 0]\t\n"
                       "2.00\t1.000000\t 0.00000\t0.250000\t 0.90000\t\n"
                       "4.00\t0.562500\t 0.00000\t0.250000\t 1.05000\t\n"));
  EXPECT_EQ(AmplitudeExportText(f.record, values.data(), {true, false}),
            QByteArray("Thickness\tAmplitude\tAmplitude\t\n"
                       "T[A]\t[ 0, 0, 0]\t[ 1,-1, 0]\t\n"
                       "2.00\t1.000000\t0.500000\t\n"
                       "4.00\t0.750000\t0.500000\t\n"));
}

TEST_F(AmplitudeWindowTest, DrawPendellossungPlotsOpensTheWindowOnTheStoredBeams) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 5, 6, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  TMicroscope microscope;
  QTemporaryDir dir;
  TSimulation simulation;
  simulation.fSpecimen = &specimen;
  simulation.fMicroscope = &microscope;
  simulation.fNx = simulation.fNy = 32;
  simulation.fGMax = 2.0f;
  simulation.fSliceThickness = 1.5f;
  simulation.fTotalSlices = 20;
  simulation.fNumStoredBeams = 2;
  simulation.fStoredBeamIndices = new TStoredBeam[2]{{0, 0, 0, 0}, {1, -1, 0, 0}};
  simulation.fStoredAmplitudes = new TArray(40, ComplexArraySpace);
  for (int s = 0; s < 20; ++s)
    for (int b = 0; b < 2; ++b) simulation.fStoredAmplitudes->ComplexData()[s * 2 + b] = Cmplx{0.05f * float(s + b), 0.1f * b};
  simulation.SetFilePath(dir.filePath("silicon.at"));
  simulation.fStoreAmplitudes = true;
  ASSERT_TRUE(simulation.WriteStoredAmplitudes());

  QList<QWidget*> before = QApplication::topLevelWidgets();
  bool handled = false;
  simulation.DoCommand(MessageId("dppl"), &handled);
  EXPECT_TRUE(handled);
  TAmplitudeWindow* opened = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* a = qobject_cast<TAmplitudeWindow*>(w); a && !before.contains(a)) opened = a;
  ASSERT_NE(opened, nullptr);
  window = opened;
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Pendellossung Plots - silicon");
  EXPECT_EQ(window->size(), QSize(800, 572));
  ASSERT_EQ(window->reflectionList()->count(), 2);
  EXPECT_EQ(window->reflectionList()->item(1)->text(), "   1   -1   0");
  EXPECT_EQ(window->reflectionList()->item(1)->checkState(), Qt::Checked);
  EXPECT_TRUE(child<QRadioButton>("intensity")->isChecked());
  EXPECT_FALSE(child<QCheckBox>("phase")->isChecked());
  EXPECT_TRUE(window->plot()->drawsIntensity());
  EXPECT_NEAR(window->plot()->amplitudes()[2 * 19 + 1].re, 1.0f, 1e-6);
  simulation.fSpecimen = nullptr;
  simulation.fMicroscope = nullptr;
}

TEST_F(AmplitudeWindowTest, HidingAReflectionRescalesTheAxesWhileTheExportKeepsIt) {
  RecordFixture f = PendellosungFixture();
  open(f.record);
  TAmplitudeWidget* plot = window->plot();
  const float allBeams = plot->maxAmplitude();
  EXPECT_NEAR(allBeams, 1.2f, 1e-5);  // the central beam starts at 1
  // Uncheck the central beam by a click on its check box.
  QListWidget* list = window->reflectionList();
  list->item(0)->setCheckState(Qt::Unchecked);
  Q_EMIT list->itemClicked(list->item(0));
  EXPECT_FALSE(plot->isVisible(0));
  float largest = 0.0f;
  for (int t = 0; t < 60; ++t)
    for (int j = 1; j < 4; ++j) largest = std::max(largest, plot->amplitudes()[j + 4 * t].re);
  EXPECT_NEAR(plot->maxAmplitude(), 1.2f * largest, 1e-5);
  EXPECT_LT(plot->maxAmplitude(), allBeams);

  QTemporaryDir dir;
  const QString path = dir.filePath("out.txt");
  exportTo(path);
  EXPECT_EQ(askedPrompt, "Write the data to File:");
  EXPECT_EQ(proposedName, "intensities.txt");
  const QList<QByteArray> lines = contents(path).split('\n');
  ASSERT_EQ(lines.size(), 2 + 60 + 1);
  EXPECT_EQ(lines[1], "T[A]\t[ 0, 0, 0]\t[ 1,-1, 0]\t[ 0, 0, 2]\t[ 2,-2, 0]\t");
  EXPECT_EQ(lines[2].split('\t')[1], "1.000000");  // the hidden central beam's intensity

  // Everything hidden: the axes stay, nothing fails.
  for (int j = 1; j < 4; ++j) {
    list->item(j)->setCheckState(Qt::Unchecked);
    Q_EMIT list->itemClicked(list->item(j));
  }
  EXPECT_EQ(plot->maxAmplitude(), 0.0f);
  EXPECT_FALSE(plot->grab().isNull());
}

TEST_F(AmplitudeWindowTest, AmplitudeChoiceAndPhaseSwitchChangeThePlotAndTheExport) {
  RecordFixture f = PendellosungFixture();
  open(f.record);
  QTest::mouseClick(child<QRadioButton>("amplitude"), Qt::LeftButton);
  QTest::mouseClick(child<QCheckBox>("phase"), Qt::LeftButton);
  EXPECT_FALSE(window->plot()->drawsIntensity());
  EXPECT_TRUE(window->plot()->drawsPhase());
  QTemporaryDir dir;
  const QString path = dir.filePath("a.txt");
  exportTo(path);
  EXPECT_EQ(proposedName, "amplitudes.txt");
  const QList<QByteArray> lines = contents(path).split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Thickness\tAmplitude\tPhase[pi]\tAmplitude\tPhase[pi]\t"));
  // The fourth beam's phase winds 0.2 per point: unwrapped it ends at 11.8.
  EXPECT_EQ(lines[61].split('\t')[8], "11.80000");
  SaveWindowScreenshot(*window, "amplitude_window_with_phases");
}

TEST_F(AmplitudeWindowTest, ExportThatCannotBeWrittenSaysSoAndWritesNothing) {
  RecordFixture f = PendellosungFixture();
  open(f.record);
  CapturingMessageSink sink;
  QTemporaryDir dir;
  // A folder stands where the file should go: it cannot be opened as one.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken.txt"));
  exportTo(dir.filePath("taken.txt"));
  EXPECT_EQ(sink.messages(), QStringList{"Unable to open taken.txt"});
  exportTo(dir.filePath("missing/folder.txt"));
  EXPECT_EQ(sink.messages().last(), "Unable to open folder.txt");

  // A cancel does nothing at all.
  exportTo(QString());
  EXPECT_EQ(sink.messages().size(), 2);

  if (geteuid() != 0) {
    const QString locked = dir.filePath("locked.txt");
    {
      QFile file(locked);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("keep");
    }
    QFile::setPermissions(locked, QFile::ReadOwner);
    exportTo(locked);
    EXPECT_EQ(sink.messages().last(), "You do not have the permission to modify existing file " + locked);
    EXPECT_EQ(contents(locked), "keep");
  }
}

TEST_F(AmplitudeWindowTest, LegendTextsAreCutAtEightCharacters) {
  // One reflection whose index text "-10 -10 1" has nine characters; the
  // legend's characters stand 4 pixels apart from x = 0.9 of the device.
  RecordFixture f({{-10, -10, 1, 0}}, 10, [](int, int t) { return 0.1f * float(t); }, [](int, int) { return 0.0f; });
  open(f.record);
  const QImage picture = window->plot()->grab().toImage();
  const int w = window->plot()->width() - 2, h = window->plot()->height() - 2;
  const int start = int(std::lround(0.9 * (w - 1))), baseline = h - int(std::lround(0.75 * (h - 1)));
  int rightmost = -1;
  for (int x = start - 2; x < picture.width() - 2; ++x)
    for (int y = baseline - 14; y <= baseline + 3; ++y)
      if (picture.pixelColor(x, y) != QColor(Qt::white)) rightmost = std::max(rightmost, x);
  ASSERT_GT(rightmost, start);
  // Eight characters end at most one glyph after the eighth start; a ninth
  // ("1") would reach beyond 4·8 pixels.
  EXPECT_LT(rightmost, start + 4 * 8);
  SaveWindowScreenshot(*window, "amplitude_window_long_legend");
}

TEST_F(AmplitudeWindowTest, ScreenshotWithoutPhases) {
  RecordFixture f = PendellosungFixture();
  open(f.record);
  SaveWindowScreenshot(*window, "amplitude_window_intensities");
  EXPECT_TRUE(window->plot()->hasData());
}

}  // namespace
