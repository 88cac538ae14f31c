// Fitting, loading and saving the peaks of an image window: the fit
// dialogs answered by a timer, the result tables whose rows and the list's
// peaks select each other both ways, "Peaks.txt", the messages of fits
// without peaks or without a fitted pair, and a peak file loaded back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "display/ui/PeakListWindows.h"
#include "gui/TTable.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/PeakListFits.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Circular Gaussians exp(-r²/9) of height 100 on a background of 5.
TImage* GaussianImage(const std::vector<std::array<double, 2>>& centres) {
  std::vector<float> px(128 * 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) {
      double v = 5.0;
      for (const auto& c : centres) v += 100.0 * std::exp(-((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1])) / 9.0);
      px[size_t(y) * 128 + size_t(x)] = float(v);
    }
  auto* image = new TImage(128, 96, px.data(), 90.0f, FloatData);
  image->SetName("gaussians");
  return image;
}

TPeakList* Peaks(std::initializer_list<std::array<double, 2>> at) {
  auto* list = new TPeakList;
  for (const auto& p : at) {
    TPeak peak(p[0], p[1], 1.0f);
    list->AddPeak(peak);
  }
  return list;
}

// Accepts the next modal dialog, choosing an output first.
void AcceptNextDialog(const char* output) {
  QTimer::singleShot(0, [output] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (auto* button = dialog->findChild<QRadioButton*>(output)) button->setChecked(true);
    dialog->accept();
  });
}

QStringList Lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

class ImageWindowPeakFitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    InstallPeakListWindows();
    gSinglePeakFitRec = SinglePeakFitRec();
    gDoublePeakFitRec = DoublePeakFitRec();
  }
  void TearDown() override {
    CloseAllImageWindows();
    SetSaveFileChooser(nullptr);
  }
  TImageWindow* WindowWithPeaks(TImage* image, TPeakList* list) {
    TImageWindow* window = DisplayInWindow(image);
    window->AddObject(list);
    return window;
  }
  // Row r of the table and peak r of the list select each other.
  void ExpectLinked(TTable* table, TPeakList* list) {
    ASSERT_TRUE(table);
    ASSERT_EQ(table->NumberOfRows(), list->NumberOfPeaks());
    for (int r = 1; r <= table->NumberOfRows(); ++r) {
      table->SelectRow(r);
      EXPECT_EQ(list->selectedIndex, r - 1) << r;
      EXPECT_NEAR(table->GetDataArray()->data[(r - 1) * table->NumberOfColumns()], list->GetPeak(r - 1)->x, 1e-3);
    }
    list->selectedIndex = -1;
    for (int k = 0; k < list->NumberOfPeaks(); ++k) {
      int row = k + 1;
      // What the list sends when the user picks peak k.
      TMessage message(list, kSelectRowMessage, &row);
      list->BroadCastMessage(message);
      EXPECT_EQ(table->CurrentRow(), k + 1);
    }
  }
  CapturingMessageSink sink;
};

TEST_F(ImageWindowPeakFitsTest, SingleFitTableAndListSelectEachOther) {
  TImageWindow* window = WindowWithPeaks(GaussianImage({{{30.3, 30.6}}, {{70.8, 40.2}}, {{50.4, 70.1}}}),
                                         Peaks({{{30, 31}}, {{71, 40}}, {{50, 70}}}));
  gSinglePeakFitRec.output = 2;
  AcceptNextDialog("outputToTable");
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FPGa"))));
  TPeakList* fitted = window->GetPeakList();
  ASSERT_TRUE(fitted);
  ASSERT_EQ(fitted->NumberOfPeaks(), 3);
  TTable* table = gCurrentFrontTableWindow;
  ASSERT_TRUE(table);
  char label[256];
  table->GetColLabel(1, label);
  EXPECT_STREQ(label, " IX ");
  // Column 3 holds the fitted x: compare through the window's list.
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(table->GetDataArray()->data[r * 8 + 2], fitted->GetPeak(r)->x, 1e-3) << r;
  for (int r = 1; r <= 3; ++r) {
    table->SelectRow(r);
    EXPECT_EQ(fitted->selectedIndex, r - 1);
  }
  table->setModified(false);
  table->close();
}

TEST_F(ImageWindowPeakFitsTest, PairFitTableFileAndMessages) {
  // Two pairs of overlapping Gaussians.
  TImage* image = GaussianImage({{{30.3, 30.6}}, {{35.5, 31.2}}, {{80.2, 50.7}}, {{84.9, 53.1}}});
  TImageWindow* window = WindowWithPeaks(image, Peaks({{{30, 31}}, {{35, 31}}, {{80, 51}}, {{85, 53}}}));
  AcceptNextDialog("outputToTable");
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FP2F"))));
  TPeakList* fitted = window->GetPeakList();
  ASSERT_TRUE(fitted);
  ASSERT_EQ(fitted->NumberOfPeaks(), 4);
  TTable* table = gCurrentFrontTableWindow;
  ASSERT_TRUE(table);
  ASSERT_EQ(table->NumberOfColumns(), 6);
  char label[256];
  table->GetColLabel(1, label);
  EXPECT_STREQ(label, " X");
  ExpectLinked(table, fitted);
  table->setModified(false);
  table->close();

  // Written to a file: 1 + 2P lines, the 40-byte header, the decimals of
  // each form (baseline: four in the two-width form, six in the common one).
  QTemporaryDir dir;
  const QString path = dir.filePath("Peaks.txt");
  SetSaveFileChooser([&](const QString& prompt, const QString& name, unsigned) {
    EXPECT_EQ(prompt, "Save Fitted Peaks as");
    EXPECT_EQ(name, "Peaks.txt");
    return path;
  });
  for (bool equal : {false, true}) {
    TImageWindow* w = WindowWithPeaks(new TImage(*image), Peaks({{{30, 31}}, {{35, 31}}, {{80, 51}}, {{85, 53}}}));
    gDoublePeakFitRec.equalSigma = equal;
    AcceptNextDialog("outputToFile");
    ASSERT_TRUE(w->handleCommand(int(FourCharCode("FP2F"))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("X\tY\tAmplitude\tSigma\tBaseline\tChi-Square\n"));
    EXPECT_EQ(bytes.indexOf('\n'), 39);
    const QStringList lines = Lines(path);
    ASSERT_EQ(lines.size(), 1 + 2 * 2);
    const QStringList fields = lines[1].split('\t');
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0].section('.', 1).size(), 4);
    EXPECT_EQ(fields[4].section('.', 1).size(), equal ? 6 : 4);
    EXPECT_EQ(fields[5].section('.', 1).size(), 6);
  }

  // Peaks too far apart to pair: the fit's message, then the command's.
  TImageWindow* lone = WindowWithPeaks(GaussianImage({{{30, 30}}, {{90, 60}}}), Peaks({{{30, 30}}, {{90, 60}}}));
  AcceptNextDialog("noOutput");
  lone->handleCommand(int(FourCharCode("FP2F")));
  EXPECT_TRUE(sink.messages().contains("No double peaks fitted"));
  EXPECT_EQ(lone->GetPeakList()->NumberOfPeaks(), 2);
}

TEST_F(ImageWindowPeakFitsTest, FitWithoutPeaksAndLoadingAPeakFile) {
  TImageWindow* window = DisplayInWindow(GaussianImage({{{30, 30}}}));
  bool enabled = true;
  window->GetCommandStatus(FourCharCode("FPGa"), &enabled, nullptr);
  EXPECT_FALSE(enabled);
  window->handleCommand(int(FourCharCode("FPGa")));
  EXPECT_TRUE(sink.messages().contains("No peaks to fit"));
  EXPECT_EQ(window->GetPeakList(), nullptr);

  QTemporaryDir dir;
  const QString path = dir.filePath("twelve.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("X\tY\tIntensity\n");
    for (int i = 0; i < 12; ++i) f.write(QByteArray::number(10 + i) + "\t" + QByteArray::number(20 + i) + "\t" +
                                         QByteArray::number(100 + i) + "\n");
  }
  PeakListHooks hooks = GetPeakListHooks();
  hooks.chooseOpenFile = [&](const QString& caption, const QString&, const QString&) {
    EXPECT_EQ(caption, "Open Peak File");
    return path;
  };
  PeakListHooks before = SetPeakListHooks(hooks);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("LPks"))));
  SetPeakListHooks(before);
  TPeakList* loaded = window->GetPeakList();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->NumberOfPeaks(), 12);
  // File order: the first line of the file is peak 0.
  EXPECT_EQ(loaded->GetPeak(0)->x, 10.0);
  EXPECT_EQ(loaded->GetPeak(11)->value, 111.0f);
  window->GetCommandStatus(FourCharCode("sPkT"), &enabled, nullptr);
  EXPECT_TRUE(enabled);
}

}  // namespace
