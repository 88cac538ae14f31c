// The image window's Align Two Images, Template Matching and Average /
// Extract Motif, and the motif dialog: what each makes, logs and leaves, the
// dialog's preselections and switches, its refusals, and its picture.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "analysis/ImageAlignment.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "core/progress/TimeBarHook.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/MotifExtraction.h"
#include "image/peaks/TLattice.h"
#include "image/peaks/TemplateMatching.h"
#include "image/ui/dialogs/TExtractMotifDialog.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ImageMotifCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    nameOfImageUsedInTemplateMatching.clear();
  }
  void TearDown() override {
    CloseAllImageWindows();
    nameOfImageUsedInTemplateMatching.clear();
  }
};

// Gaussian blobs at random places, periodic over the image.
std::vector<float> Blobs(int w, int h, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> place(0.0, 1.0);
  std::vector<float> values(size_t(w) * h, 0.0f);
  for (int n = 0; n < 40; ++n) {
    const double cx = place(generator) * w, cy = place(generator) * h, a = 1.0 + place(generator);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double dx = std::fabs(x - cx), dy = std::fabs(y - cy);
        dx = std::min(dx, w - dx);
        dy = std::min(dy, h - dy);
        values[size_t(y) * w + x] += float(a * std::exp(-(dx * dx + dy * dy) / 18.0));
      }
  }
  return values;
}

TImageWindow* Show(const std::vector<float>& values, int w, int h, const char* name, bool complex = false) {
  auto* image = new TImage(w, h, values.data(), 90.0f, complex ? ComplexFloatData : FloatData);
  image->SetName(name);
  image->mModified = false;
  return DisplayInWindow(image);
}

TImageWindow* WindowNamed(const QString& name) {
  for (TImageWindow* w : ImageWindows())
    if (w->GetImage() && w->GetImage()->GetName() == name) return w;
  return nullptr;
}

float Pixel(TImage* image, int x, int y) { return image->GetArray()->data[size_t(y) * image->Width() + x]; }

// Answers the template-matching dialog with the entry and the switch.
void ChooseTemplate(int index, bool normalize) {
  WhenDialogShows([=](QDialog* d) {
    d->findChild<QComboBox*>("firstImage")->setCurrentIndex(index);
    d->findChild<QCheckBox*>("normalize")->setChecked(normalize);
    d->accept();
  });
}

TPeakList* AddPeaks(TImageWindow* window, const std::vector<std::pair<double, double>>& places) {
  auto* list = new TPeakList();
  for (auto [x, y] : places) {
    TPeak peak(x, y, 1.0f);
    list->AddPeak(peak);
  }
  window->AddObject(list);
  return list;
}

} // namespace

TEST_F(ImageMotifCommandsTest, TemplateMatchingWithAndWithoutASelection) {
  const int w = 96, h = 80;
  TImageWindow* data = Show(Blobs(w, h, 3), w, h, "data");
  bool enabled = false;
  ASSERT_TRUE(data->GetCommandStatus(CommandCode("tmpl"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  data->SetSelection(RectSelection(data, 30, 40, 21, 15));
  ChooseTemplate(0, true);
  const int before = ImageWindows().size();
  data->handleCommand(int(CommandCode("tmpl")));
  FlushEvents();
  EXPECT_EQ(ImageWindows().size(), before + 2);
  TImageWindow* templ = WindowNamed("template");
  TImageWindow* correlation = WindowNamed("Cross Correlation Image");
  ASSERT_TRUE(templ && correlation);
  EXPECT_EQ(templ->GetImage()->Width(), 21);
  EXPECT_EQ(templ->GetImage()->Height(), 15);
  EXPECT_EQ(data->GetSelection(), nullptr);
  EXPECT_EQ(nameOfImageUsedInTemplateMatching, "data");
  // The cut-out is found where it was cut: corner (30, 40), centre (40, 47).
  EXPECT_NEAR(Pixel(correlation->GetImage(), 40, 47), 1.0f, 1e-5);
  // The window takes commands again.
  EXPECT_FALSE(data->IsBusy());

  // Without a selection the image is correlated with itself: one position.
  ChooseTemplate(0, false);
  TImage* self = RunWindowCommand(data, "tmpl");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->GetName(), "Cross Correlation Image");
  EXPECT_NEAR(Pixel(self, 48, 40), 1.0f, 1e-5);
  EXPECT_EQ(Pixel(self, 47, 40), 0.0f);

  // The slot form names its result with a hyphen and leaves the selection.
  data->SetSelection(RectSelection(data, 30, 40, 21, 15));
  ChooseTemplate(0, true);
  const QList<TImageWindow*> was = ImageWindows();
  data->doTemplateMatching();
  FlushEvents();
  EXPECT_NE(data->GetSelection(), nullptr);
  EXPECT_NE(WindowNamed("Cross-Correlation Image"), nullptr);

  // The motif dialog, opened from another window, offers the searched image.
  TImageWindow* other = Show(Blobs(w, h, 4), w, h, "other");
  ExtractMotifRecord record;
  TExtractMotifDialog dialog(&record, other);
  EXPECT_EQ(dialog.findChild<QComboBox*>("motifImage")->currentText(), data->windowTitle());
}

TEST_F(ImageMotifCommandsTest, AverageMotifOfAWindowForScripts) {
  // Peaks on a 10-pixel square lattice, one of them off its points.
  std::vector<float> values(100 * 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) values[size_t(y) * 100 + x] = float((x % 10) + 10 * (y % 10));
  TImageWindow* window = Show(values, 100, 80, "crystal");
  AddPeaks(window, {{30, 30}, {50, 40}, {60, 30}, {43, 34}});
  std::vector<float> t(40 * 30, 0.0f);
  TImage templ(40, 30, t.data(), 75.0f, FloatData);
  templ.mCalibrationX = templ.mCalibrationY = 0.2f;
  templ.mCalibrationUnit = 1;
  ExtractMotifRecord record;
  // Without a lattice every peak whose template fits counts.
  std::unique_ptr<TImage> all(ExtractAverageMotif(window, &record, &templ));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetName(), "Average Template");
  EXPECT_EQ(all->Width(), 40);
  EXPECT_EQ(all->Height(), 30);
  EXPECT_FLOAT_EQ(all->mGamma, 75.0f);
  EXPECT_FLOAT_EQ(all->mCalibrationX, 0.2f);
  // With a lattice on the window only the peaks at its points count.
  FPoint o{0, 0}, u{10, 0}, v{0, 10};
  auto* lattice = new TLattice(o, u, v);
  lattice->image = window->GetImage();
  window->AddObject(lattice);
  std::unique_ptr<TImage> onLattice(ExtractAverageMotif(window, &record, &templ));
  ASSERT_NE(onLattice, nullptr);
  // Template pixel (0, 0) of a peak at (30, 30) reads (10, 15): 0 + 10 * 5.
  EXPECT_FLOAT_EQ(onLattice->GetArray()->data[0], 50.0f);
  // Unit cells without a template image: the record's resampling.
  record.resampleWidth = 10;
  record.resampleHeight = 10;
  std::unique_ptr<TImage> cell(ExtractAverageMotif(window, &record, nullptr));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetName(), "Resampled Average Unit Cell");
}

// A time bar that, while the matching runs, tries what the user could reach.
class ProbingBar : public TimeBarDisplay {
public:
  explicit ProbingBar(TImageWindow* window) : mWindow(window) {}
  void update(float, const char*) override {
    if (mProbed) return;
    mProbed = true;
    bool enabled = true;
    EXPECT_TRUE(mWindow->IsBusy());
    EXPECT_TRUE(mWindow->GetCommandStatus(CommandCode("fft "), &enabled, nullptr));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(mWindow->AttemptClose());
    const int windows = ImageWindows().size();
    EXPECT_TRUE(mWindow->handleCommand(int(CommandCode("dupl"))));
    EXPECT_EQ(ImageWindows().size(), windows);
  }
  bool stopped() const override { return false; }

private:
  TImageWindow* mWindow;
  bool mProbed = false;
};

TEST_F(ImageMotifCommandsTest, WhileMatchingTheWindowTakesNoCommandAndStaysOpen) {
  TImageWindow* data = Show(Blobs(64, 48, 5), 64, 48, "data");
  const TimeBarMaker previous =
      SetTimeBarMaker([data](const QString&) { return std::make_unique<ProbingBar>(data); });
  ChooseTemplate(0, true);
  EXPECT_NE(RunWindowCommand(data, "tmpl"), nullptr);
  SetTimeBarMaker(previous);
  EXPECT_FALSE(data->IsBusy());
  bool enabled = false;
  EXPECT_TRUE(data->GetCommandStatus(CommandCode("tmpl"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
}

TEST_F(ImageMotifCommandsTest, AlignTwoImagesLogsTheSecondPassAndMovesTheSecondImage) {
  const int w = 128, h = 96;
  const std::vector<float> values = Blobs(w, h, 8);
  TImageWindow* first = Show(values, w, h, "first");
  TImageWindow* second = Show(values, w, h, "second");
  second->GetImage()->ShiftOrigin(3.4f, -2.2f);
  TRect* const whole = nullptr;
  const FPoint before = CalculateCCImageShift(*first->GetImage(), *second->GetImage(), whole, whole, true);
  EXPECT_GT(std::hypot(before.x, before.y), 3.0);

  CapturingMessageSink sink;
  WhenDialogShows([](QDialog* d) {
    d->findChild<QComboBox*>("firstImage")->setCurrentIndex(0);
    d->findChild<QComboBox*>("secondImage")->setCurrentIndex(1);
    d->accept();
  });
  first->handleCommand(int(CommandCode("al2I")));
  const QRegularExpressionMatch m =
      QRegularExpression("^Image Shift dx = (-?[0-9.]+), dy = (-?[0-9.]+)\n$").match(sink.log());
  ASSERT_TRUE(m.hasMatch()) << sink.log().toStdString();
  EXPECT_LT(std::fabs(m.captured(1).toDouble()), 0.1);
  EXPECT_LT(std::fabs(m.captured(2).toDouble()), 0.1);
  const FPoint after = CalculateCCImageShift(*first->GetImage(), *second->GetImage(), whole, whole, true);
  EXPECT_LT(std::hypot(after.x, after.y), 0.1);

  // Images of different sizes: nothing measured, nothing moved.
  TImageWindow* small = Show(Blobs(64, 64, 2), 64, 64, "small");
  const std::vector<float> kept = PixelValues(small->GetImage());
  CapturingMessageSink refused;
  WhenDialogShows([](QDialog* d) {
    d->findChild<QComboBox*>("firstImage")->setCurrentIndex(0);
    d->findChild<QComboBox*>("secondImage")->setCurrentIndex(2);
    d->accept();
  });
  first->handleCommand(int(CommandCode("al2I")));
  EXPECT_TRUE(refused.log().endsWith("Image Shift dx = 0.000, dy = 0.000\n")) << refused.log().toStdString();
  EXPECT_EQ(PixelValues(small->GetImage()), kept);
}

TEST_F(ImageMotifCommandsTest, FirstFailedPhaseCorrelationFitShowsItsImages) {
  // Two copies of one white-noise image: their phase correlation is a single
  // bright pixel, which no Gaussian fits.
  const int w = 64, h = 64;
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(100.0f, 10.0f);
  std::vector<float> values(size_t(w) * h);
  for (float& v : values) v = noise(rng);
  TImageWindow* first = Show(values, w, h, "noise one");
  TImageWindow* second = Show(values, w, h, "noise two");
  auto shown = [](const char* name) {
    int n = 0;
    for (TImageWindow* window : ImageWindows())
      if (window->GetImage() && window->GetImage()->GetName() == name) ++n;
    return n;
  };
  const char* const names[] = {"First Image in Alignment", "Second Image in Alignment",
                               "Corresponding PhaseCorrelation Image"};
  CapturingMessageSink sink;
  ShowNextAlignmentFitFailure();
  // Cross-correlation never shows them.
  AlignTwoImages(first->GetImage(), second->GetImage(), 0, 1.0f, 0.0f, 0.0f);
  for (const char* name : names) EXPECT_EQ(shown(name), 0) << name;
  AlignTwoImages(first->GetImage(), second->GetImage(), 1, 1.0f, 0.0f, 0.0f);
  for (const char* name : names) EXPECT_EQ(shown(name), 1) << name << "\n" << sink.log().toStdString();
  // Only the first failure of a run.
  AlignTwoImages(first->GetImage(), second->GetImage(), 1, 1.0f, 0.0f, 0.0f);
  for (const char* name : names) EXPECT_EQ(shown(name), 1) << name;
}

// A window closed is offered no more, also before it is deleted (a close
// made inside a running loop is deleted only when that loop returns).
TEST_F(ImageMotifCommandsTest, AClosedTemplateIsNotOffered) {
  TImageWindow* data = Show(Blobs(64, 64, 5), 64, 64, "data");
  TImageWindow* cut = Show(Blobs(16, 16, 6), 16, 16, "template");
  Show(Blobs(32, 32, 7), 32, 32, "other");
  AddPeaks(data, {{32, 32}, {20, 30}});
  ASSERT_TRUE(cut->close());
  QStringList offered;
  QString chosen;
  WhenDialogShows([&](QDialog* d) {
    auto* templates = d->findChild<QComboBox*>("templateImage");
    for (int i = 0; i < templates->count(); ++i) offered << templates->itemText(i);
    chosen = templates->currentText();
    d->reject();
  });
  gFrontWindow = data;
  data->handleCommand(int(CommandCode("aMtf")));
  EXPECT_EQ(offered.size(), 2) << offered.join(", ").toStdString();
  for (const QString& title : offered) EXPECT_FALSE(title.contains("template")) << title.toStdString();
  EXPECT_FALSE(chosen.contains("template"));
  FlushEvents();
}

TEST_F(ImageMotifCommandsTest, MotifCommandAveragesAPhaseCopyOfAComplexImage) {
  // A complex image whose phase is a ramp in x, shown as phase.
  const int w = 64, h = 64;
  std::vector<float> values(size_t(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float phase = 0.02f * x;
      values[2 * (size_t(y) * w + x)] = 2.0f * std::cos(phase);
      values[2 * (size_t(y) * w + x) + 1] = 2.0f * std::sin(phase);
    }
  TImageWindow* window = Show(values, w, h, "wave", true);
  window->GetImage()->mComplexDisplayMode = 2;
  AddPeaks(window, {{32, 32}, {20, 30}, {40, 36}});
  const std::vector<float> kept = PixelValues(window->GetImage());
  WhenDialogShows([](QDialog* d) {
    // No lattice: template mode, the whole image's size unless overridden.
    EXPECT_FALSE(d->findChild<QRadioButton*>("averageUnitCells")->isEnabled());
    d->findChild<QGroupBox*>("overrideTemplateDimensions")->setChecked(true);
    d->findChild<QLineEdit*>("widthTemplate")->setText("8");
    d->findChild<QLineEdit*>("heightTemplate")->setText("6");
    d->findChild<QCheckBox*>("complex")->setChecked(false);
    d->accept();
  });
  TImage* average = RunHandledCommand(window, "aMtf");
  ASSERT_NE(average, nullptr);
  EXPECT_EQ(average->GetName(), "Average Template");
  EXPECT_FALSE(average->IsComplex());
  EXPECT_EQ(average->Width(), 8);
  // Template pixel (k, j) of the peak at x averages the phase 0.02 (x - 4 + k).
  EXPECT_NEAR(Pixel(average, 0, 0), 0.02f * ((32 + 20 + 40) / 3.0f - 4.0f), 1e-4);
  EXPECT_EQ(PixelValues(window->GetImage()), kept);

  // With the complex option the average is complex.
  WhenDialogShows([](QDialog* d) {
    d->findChild<QGroupBox*>("overrideTemplateDimensions")->setChecked(true);
    d->findChild<QLineEdit*>("widthTemplate")->setText("8");
    d->findChild<QLineEdit*>("heightTemplate")->setText("6");
    d->accept();
  });
  TImage* complex = RunHandledCommand(window, "aMtf");
  ASSERT_NE(complex, nullptr);
  EXPECT_TRUE(complex->IsComplex());

  // Complex with the deviation: the spread of the complex samples about their
  // mean, sqrt(sum |z - mean|^2 / (n - 1)), as a complex image with zero
  // imaginary parts, shown after the average.
  WhenDialogShows([](QDialog* d) {
    d->findChild<QGroupBox*>("overrideTemplateDimensions")->setChecked(true);
    d->findChild<QLineEdit*>("widthTemplate")->setText("8");
    d->findChild<QLineEdit*>("heightTemplate")->setText("6");
    d->findChild<QCheckBox*>("calculateSigmaTemplate")->setChecked(true);
    d->accept();
  });
  const QList<TImageWindow*> before = ImageWindows();
  ASSERT_TRUE(window->handleCommand(int(CommandCode("aMtf"))));
  QList<TImage*> made;
  for (TImageWindow* w2 : ImageWindows())
    if (!before.contains(w2)) made.append(w2->GetImage());
  ASSERT_EQ(made.size(), 2);
  EXPECT_EQ(made[0]->GetName(), "Average Template");
  TImage* deviation = made[1];
  EXPECT_EQ(deviation->GetName(), "Standard Deviation of Template");
  ASSERT_TRUE(deviation->IsComplex());
  // Pixel (0, 0): samples 2 exp(0.02 i (x - 4)) for the peaks at x = 32, 20, 40.
  std::complex<double> z[3], mean;
  const double xs[3] = {32, 20, 40};
  for (int k = 0; k < 3; ++k) mean += (z[k] = std::polar(2.0, 0.02 * (xs[k] - 4.0))) / 3.0;
  double spread = 0.0;
  for (const auto& v : z) spread += std::norm(v - mean);
  const float* d = deviation->GetArray()->data;
  EXPECT_NEAR(d[0], std::sqrt(spread / 2.0), 1e-4);
  for (int k = 0; k < 8 * 6; ++k) EXPECT_EQ(d[2 * k + 1], 0.0f) << k;

  // Without peaks: a message, nothing made.
  TImageWindow* bare = Show(std::vector<float>(size_t(w) * h, 1.0f), w, h, "bare");
  CapturingMessageSink sink;
  WhenDialogShows([](QDialog* d) { d->accept(); });
  EXPECT_EQ(RunHandledCommand(bare, "aMtf"), nullptr);
  EXPECT_FALSE(sink.messages().isEmpty());
}

TEST_F(ImageMotifCommandsTest, MotifDialogPreselectsAndSwitches) {
  const int w = 80, h = 60;
  TImageWindow* searched = Show(Blobs(w, h, 1), w, h, "searched");
  TImageWindow* other = Show(Blobs(w, h, 2), w, h, "other");
  Show(Blobs(24, 30, 3), 24, 30, "My Template");
  // A lattice with no repeats along v takes the template's height.
  FPoint o{10, 10}, u{20.3, 0}, v{0, 15};
  auto* lattice = new TLattice(o, u, v);
  lattice->image = other->GetImage();
  lattice->numLatticeVectorsV = 0;
  other->AddObject(lattice);
  AddPeaks(other, {{30, 30}});

  nameOfImageUsedInTemplateMatching = "searched";
  ExtractMotifRecord record;
  record.lattice = lattice;
  record.peakList = other->GetPeakList();
  record.averageMode = 1;
  {
    TExtractMotifDialog dialog(&record, other);
    EXPECT_EQ(dialog.findChild<QComboBox*>("motifImage")->currentText(), searched->windowTitle());
    EXPECT_EQ(dialog.findChild<QComboBox*>("templateImage")->currentIndex(), 2);
    EXPECT_EQ(record.templateWidth, 24);
    EXPECT_EQ(record.templateHeight, 30);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("averageUnitCells")->isChecked());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("useLatticePeaks")->isChecked());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("widthMotif")->text(), "20");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("heightMotif")->text(), "30");
    EXPECT_DOUBLE_EQ(lattice->v.y, 30.0);
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("complex")->isEnabled());
    // The calling window has no selection: no template from it.
    auto* model = qobject_cast<QStandardItemModel*>(dialog.findChild<QComboBox*>("templateImage")->model());
    EXPECT_FALSE(model->item(1)->isEnabled());
    // Typing a cell count chooses the rectangular image, a motif size resampling.
    auto* cells = dialog.findChild<QLineEdit*>("widthImage");
    EXPECT_TRUE(cells->isEnabled());
    cells->setText("3");
    Q_EMIT cells->textEdited("3");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("createNewImage")->isChecked());
    auto* size = dialog.findChild<QLineEdit*>("widthMotif");
    Q_EMIT size->textEdited("20");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("resampleMotif")->isChecked());
    dialog.show();
    SaveWindowScreenshot(dialog, "extract_motif_dialog");
    // A size that is no number is refused, naming the field; the dialog stays.
    size->setText("2O");
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().front().contains("Width")) << sink.messages().front().toStdString();
    size->setText("22");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(record.resampleWidth, 22);
    EXPECT_EQ(record.averageMode, 1);
    EXPECT_EQ(record.dataWindow, searched);
  }

  // Without a lattice: template mode only; the calling window is the data
  // image when no template matching ran.
  nameOfImageUsedInTemplateMatching.clear();
  ExtractMotifRecord plain;
  plain.averageMode = 1;
  TExtractMotifDialog dialog(&plain, other);
  EXPECT_EQ(plain.averageMode, 0);
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("averageTemplate")->isChecked());
  EXPECT_FALSE(dialog.findChild<QRadioButton*>("averageUnitCells")->isEnabled());
  EXPECT_FALSE(dialog.findChild<QRadioButton*>("useLatticePeaks")->isEnabled());
  EXPECT_EQ(dialog.findChild<QComboBox*>("motifImage")->currentText(), other->windowTitle());
}
