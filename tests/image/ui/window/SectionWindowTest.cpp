// The window of a volume's section: its context menu, the whole-volume
// branches of the image commands (Fourier transforms, complex parts,
// statistics), Copy, Paste and Duplicate of volumes, and a volume that
// another holder keeps when its window closes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "gui/TClipBoard.h"
#include "gui/TTable.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/PeakListHooks.h"
#include "image/TPeak3D.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/formats/ImageDispatch.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/SectionContextMenu.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingPaintDevice.h"

namespace {

class SectionWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    gClipBoard->Clear();
  }
  void TearDown() override {
    gClipBoard->Clear();
    SetImageWindowDialogs(ImageWindowDialogs());
    CloseAllImageWindows();
  }
};

// A volume of w x h x d whose voxel v holds v (complex: (v, -v)), named vol.mrc.
TImage3D* IndexVolume(int w, int h, int d, bool complex = false) {
  auto* volume = new TImage3D(w, h, d, complex ? ComplexArraySpace : RealArraySpace, 90.0f);
  for (int64_t v = 0; v < volume->array->count; ++v) {
    if (complex) {
      volume->array->data[2 * v] = float(v);
      volume->array->data[2 * v + 1] = -float(v);
    } else {
      volume->array->data[v] = float(v);
    }
  }
  volume->SetName(QStringLiteral("vol.mrc"));
  return volume;
}

TImageWindow* ShowVolume(TImage3D* volume) {
  volume->Display();
  return qobject_cast<TImageWindow*>(volume->currentImage->GetWindow());
}

QStringList EntryTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << (action->menu() ? action->menu()->title() : action->text());
  return texts;
}

QAction* Entry(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

TImage3D* VolumeShownBy(TImageWindow* window) {
  TImage* image = window ? window->GetImage() : nullptr;
  return image && image->GetType() == FourCharCode("sect") ? image->mImage3D : nullptr;
}

} // namespace

TEST_F(SectionWindowTest, ContextMenuOffersTheVolumeCommands) {
  TImageWindow* real = ShowVolume(IndexVolume(8, 6, 4));
  ASSERT_NE(real, nullptr);
  auto* section = static_cast<TSectionImage*>(real->GetImage());
  std::unique_ptr<QMenu> menu(BuildSectionContextMenu(section, nullptr));
  ASSERT_NE(menu, nullptr);
  const QStringList texts = EntryTexts(menu.get());
  EXPECT_FALSE(texts.contains("Complex Display Mode"));  // a real volume
  EXPECT_EQ(texts, QStringList({"Save Image As MRC File...", "Extract 3D Image Volume As an ImageStack",
                                "Extract 2D depth-average", "Show 3D Volume representation of Image",
                                "Create Iso-Surface of Image Volume...", "Show Thresholded 3D Surface...",
                                "Get Image3D Info"}));
  // The 3-D windows are not installed in this program.
  EXPECT_FALSE(Entry(menu.get(), "Show 3D Volume representation of Image")->isEnabled());
  EXPECT_FALSE(Entry(menu.get(), "Create Iso-Surface of Image Volume...")->isEnabled());
  EXPECT_FALSE(Entry(menu.get(), "Show Thresholded 3D Surface...")->isEnabled());

  // The depth average opens in a window of its own.
  Entry(menu.get(), "Extract 2D depth-average")->trigger();
  TImage* average = ImageWindows().last()->GetImage();
  EXPECT_EQ(average->GetName(), "Depth Average of vol.mrc");
  EXPECT_FLOAT_EQ(average->GetArray()->data[0], (0 + 48 + 96 + 144) / 4.0f);

  // With a selection, the selected region of every section becomes a stack.
  real->SetSelection(RectSelection(real, 2, 1, 4, 3));
  menu.reset(BuildSectionContextMenu(section, nullptr));
  QAction* extract = Entry(menu.get(), "Extract Selected 3D Image Volume As an ImageStack");
  ASSERT_NE(extract, nullptr);
  extract->trigger();
  TImage* first = ImageWindows().last()->GetImage();
  EXPECT_EQ(first->GetType(), FourCharCode("stkI"));
  EXPECT_EQ(first->GetName(), "ImageStack From vol.mrc");
  EXPECT_EQ(first->Width(), 4);
  EXPECT_EQ(first->GetArray()->data[0], float(1 * 8 + 2));

  // A complex phantom of balls, on section 16 (pictures with QUORIN_SCREENSHOT_DIR).
  auto* phantom = new TImage3D(128, 96, 32, ComplexArraySpace, 90.0f);
  phantom->SetName(QStringLiteral("phantom.mrc"));
  phantom->CreateTestVolume();
  phantom->SetCurrentPosition(16);
  TImageWindow* complex = ShowVolume(phantom);
  auto* complexSection = static_cast<TSectionImage*>(complex->GetImage());
  menu.reset(BuildSectionContextMenu(complexSection, nullptr));
  FlushEvents();
  SaveWindowScreenshot(*complex, "section_window");
  menu->popup(complex->mapToGlobal(QPoint(40, 60)));
  FlushEvents();
  SaveWindowScreenshot(*menu, "section_context_menu");
  menu->hide();
  QMenu* modes = menu->actions().first()->menu();
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->title(), "Complex Display Mode");
  modes->actions()[1]->trigger();  // Display Phase
  EXPECT_EQ(complexSection->mComplexDisplayMode, 2);
}

TEST_F(SectionWindowTest, SaveStartsAtTheImageFolderAndWritesTheVolume) {
  QTemporaryDir dir;
  QSettings().setValue(kImageOpenDirectoryKey, dir.path());
  TImage3D* volume = IndexVolume(5, 4, 3);
  EXPECT_EQ(VolumeSavePath(volume), dir.path() + "/vol.mrc");
  TImage3D unnamed(2, 2, 2, RealArraySpace, 90.0f);
  unnamed.SetName(QString());
  EXPECT_EQ(VolumeSavePath(&unnamed), dir.path() + "/untitled.mrc");

  TImageWindow* window = ShowVolume(volume);
  QString proposed;
  ImageWindowDialogs dialogs;
  dialogs.chooseVolumeSaveFile = [&proposed](QWidget*, const QString& start) {
    proposed = start;
    return QFileInfo(start).absolutePath() + "/saved.mrc";
  };
  SetImageWindowDialogs(dialogs);
  std::unique_ptr<QMenu> menu(BuildSectionContextMenu(static_cast<TSectionImage*>(window->GetImage()), nullptr));
  Entry(menu.get(), "Save Image As MRC File...")->trigger();
  EXPECT_EQ(proposed, dir.path() + "/vol.mrc");
  TImage3D back(dir.filePath("saved.mrc"));
  EXPECT_EQ(back.depth, 3);
  EXPECT_EQ(back.array->data[59], 59.0f);

  // A volume that cannot be written says so.
  dialogs.chooseVolumeSaveFile = [&dir](QWidget*, const QString&) { return dir.filePath("missing/folder/v.mrc"); };
  SetImageWindowDialogs(dialogs);
  CapturingMessageSink sink;
  Entry(menu.get(), "Save Image As MRC File...")->trigger();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Unable to save the volume")) << sink.messages()[0].toStdString();
  QSettings().remove(kImageOpenDirectoryKey);
}

TEST_F(SectionWindowTest, FourierTransformsRunOnTheWholeVolume) {
  TImage3D* volume = IndexVolume(8, 4, 4);
  volume->samplingX = volume->samplingY = volume->samplingZ = 2.0f;
  volume->calibrationUnit = 1;
  TImageWindow* window = ShowVolume(volume);
  bool enabled = false, marked = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("fft "), &enabled, &marked));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("ifft"), &enabled, &marked));
  EXPECT_FALSE(enabled);  // a real volume in real space

  TImage* transformed = RunHandledCommand(window, "fft ");
  ASSERT_NE(transformed, nullptr);
  TImage3D* spectrum = transformed->mImage3D;
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(spectrum->name, "Fourier Transform of vol.mrc");
  EXPECT_EQ(transformed->GetName(), "Fourier Transform of vol.mrc");
  EXPECT_TRUE(spectrum->isComplex);
  EXPECT_EQ(spectrum->calibrationUnit, 4u);
  EXPECT_FLOAT_EQ(spectrum->array->data[0], float(127 * 128 / 2));  // the sum of all voxels
  EXPECT_FALSE(volume->isComplex);  // the source is left as it was

  TImageWindow* spectrumWindow = qobject_cast<TImageWindow*>(transformed->GetWindow());
  ASSERT_TRUE(spectrumWindow->GetCommandStatus(FourCharCode("ifft"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  TImage* back = RunHandledCommand(spectrumWindow, "ifft");
  ASSERT_NE(back, nullptr);
  TImage3D* restored = back->mImage3D;
  ASSERT_NE(restored, nullptr);
  EXPECT_FALSE(restored->isComplex);
  EXPECT_EQ(restored->calibrationUnit, 1u);
  EXPECT_FLOAT_EQ(restored->samplingX, 2.0f);
  for (int64_t v = 0; v < restored->array->count; ++v) ASSERT_NEAR(restored->array->data[v], float(v), 1e-3);
}

TEST_F(SectionWindowTest, ComplexPartsAndStatisticsOfTheWholeVolume) {
  TImageWindow* window = ShowVolume(IndexVolume(4, 3, 2, true));
  bool enabled = false, marked = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("IMAG"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  window->SetSelection(RectSelection(window, 1, 1, 2, 2));
  TImage* part = RunHandledCommand(window, "IMAG");
  ASSERT_NE(part, nullptr);
  TImage3D* imaginary = part->mImage3D;
  ASSERT_NE(imaginary, nullptr);
  EXPECT_EQ(imaginary->name, "Imaginary Part of vol.mrc");
  EXPECT_FALSE(imaginary->isComplex);
  EXPECT_EQ(imaginary->width, 2);
  EXPECT_EQ(imaginary->depth, 2);
  EXPECT_EQ(imaginary->array->data[0], -5.0f);         // voxel (1, 1, 0)
  EXPECT_EQ(imaginary->array->data[4], -float(12 + 5));  // voxel (1, 1, 1)

  TImageWindow* realWindow = ShowVolume(IndexVolume(4, 3, 2));
  ASSERT_TRUE(realWindow->GetCommandStatus(FourCharCode("PHAS"), &enabled, &marked));
  EXPECT_FALSE(enabled);

  // The statistics measure every voxel and name three coordinates.
  TImage3D* measured = VolumeShownBy(realWindow);
  measured->array->data[17] = -4.0f;
  CapturingMessageSink sink;
  ASSERT_TRUE(realWindow->GetCommandStatus(FourCharCode("stat"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  realWindow->handleCommand(int(FourCharCode("mnmx")));
  EXPECT_EQ(sink.log(), "Min = -4.000000 at (1,1,1)\nMax = 23.000000 at (3,2,1)\n");
  realWindow->handleCommand(int(FourCharCode("mndv")));
  const double mean = (276.0 - 17.0 - 4.0) / 24.0;
  EXPECT_TRUE(sink.log().contains(QString::asprintf("Mean = %f\n", float(mean)))) << sink.log().toStdString();
}

TEST_F(SectionWindowTest, CopyPasteAndDuplicateOfVolumes) {
  TImageWindow* window = ShowVolume(IndexVolume(6, 5, 3));
  VolumeShownBy(window)->SetCurrentPosition(2);
  int asked = 0;
  int answer = 1;
  ImageWindowDialogs dialogs;
  dialogs.chooseCopyWhat = [&](QWidget*) {
    ++asked;
    return answer;
  };
  SetImageWindowDialogs(dialogs);

  // The whole volume, cut to the selection.
  window->SetSelection(RectSelection(window, 1, 1, 3, 2));
  window->handleCommand(int(FourCharCode("copy")));
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(gClipBoard->Count(), 1);
  TObject* copied = gClipBoard->Objects()->GetListObject(0);
  ASSERT_EQ(copied->GetType(), FourCharCode("img3"));
  auto* clipVolume = static_cast<TImage3D*>(copied);
  EXPECT_EQ(clipVolume->width, 3);
  EXPECT_EQ(clipVolume->depth, 3);

  // Paste opens an untitled copy of the whole volume.
  TImage* pasted = RunHandledCommand(window, "past");
  ASSERT_NE(pasted, nullptr);
  ASSERT_NE(pasted->mImage3D, nullptr);
  EXPECT_NE(pasted->mImage3D, clipVolume);
  EXPECT_EQ(pasted->mImage3D->name, "untitled");
  EXPECT_EQ(pasted->GetName(), "untitled");
  EXPECT_EQ(pasted->mImage3D->array->data[0], float(1 * 6 + 1));

  // The displayed section alone: a plain image that outlives the volume.
  answer = 0;
  window->SetSelection(nullptr);
  window->handleCommand(int(FourCharCode("copy")));
  TObject* image = gClipBoard->Objects()->GetListObject(0);
  ASSERT_EQ(image->GetType(), FourCharCode("imag"));
  EXPECT_EQ(static_cast<TImage*>(image)->GetArray()->data[0], 60.0f);
  CloseAllImageWindows();
  EXPECT_EQ(static_cast<TImage*>(image)->GetArray()->data[1], 61.0f);

  // Duplicate: an untitled copy of the whole volume at the section shown.
  TImageWindow* source = ShowVolume(IndexVolume(4, 4, 3));
  VolumeShownBy(source)->SetCurrentPosition(1);
  TImage* duplicate = RunHandledCommand(source, "dupl");
  ASSERT_NE(duplicate, nullptr);
  ASSERT_NE(duplicate->mImage3D, nullptr);
  EXPECT_EQ(duplicate->mImage3D->name, "untitled");
  EXPECT_EQ(duplicate->mImage3D->depth, 3);
  EXPECT_EQ(duplicate->mImage3D->currentPosition, 1);
  EXPECT_EQ(duplicate->GetArray()->data[0], 16.0f);
}

TEST_F(SectionWindowTest, ClosingTheWindowWhileASearchHoldsTheVolumeLeavesItValid) {
  TImage3D* volume = IndexVolume(8, 8, 4);
  TImageWindow* window = ShowVolume(volume);
  ASSERT_NE(window, nullptr);
  volume->Hold();  // a search that processes events
  CloseAllImageWindows();
  EXPECT_EQ(volume->currentImage, nullptr);
  EXPECT_EQ(volume->GetWindow(), nullptr);
  EXPECT_EQ(volume->array->data[200], 200.0f);  // AddressSanitizer: still valid
  volume->ResetData();                          // no window to tell
  volume->LetGo();                              // the volume goes now
  FlushEvents();

  // Shown again before the holder lets go, the new window keeps it.
  TImage3D* again = IndexVolume(4, 4, 2);
  ShowVolume(again);
  again->Hold();
  CloseAllImageWindows();
  TImageWindow* second = ShowVolume(again);
  again->LetGo();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(VolumeShownBy(second), again);
  EXPECT_EQ(again->array->data[5], 5.0f);
}

namespace {

// A volume of 32 x 24 x 16 holding Gaussian blobs (height 100, width 2
// voxels) at the points given.
TImage3D* SpotVolume(const std::vector<std::array<int, 3>>& spots) {
  auto* volume = new TImage3D(32, 24, 16, RealArraySpace, 90.0f);
  for (int z = 0; z < 16; ++z)
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) {
        double v = 0.0;
        for (const auto& s : spots) {
          const double d2 = (x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]) + (z - s[2]) * (z - s[2]);
          v += 100.0 * std::exp(-d2 / 8.0);
        }
        volume->array->data[x + 32 * (y + 24 * z)] = float(v);
      }
  volume->SetName(QStringLiteral("spots.mrc"));
  return volume;
}

// The crosses' centres and the frames drawn by the section's overlay.
struct Overlay {
  std::vector<QPointF> crosses;
  std::vector<QRectF> frames;
  QPen finalPen;
};

Overlay DrawSection(TSectionImage* section) {
  RecordingPaintDevice device(200, 200);
  Overlay overlay;
  {
    QPainter painter(&device);
    section->Draw(painter);
    overlay.finalPen = painter.pen();
  }
  // A cross is two red lines of half size 3 about its centre.
  std::vector<RecordingPaintDevice::Item> lines;
  for (const RecordingPaintDevice::Item& line : device.OfKind(RecordingPaintDevice::kLine))
    if (line.pen.color() == QColor(Qt::red)) lines.push_back(line);
  for (size_t i = 0; i + 1 < lines.size(); i += 2) overlay.crosses.push_back(lines[i].line.center());
  for (const RecordingPaintDevice::Item& rect : device.OfKind(RecordingPaintDevice::kRect))
    if (rect.pen.widthF() == 3.0) overlay.frames.push_back(rect.rect);
  return overlay;
}

} // namespace

TEST_F(SectionWindowTest, VolumePeaksShowOverTheirSectionsAndInTheMenu) {
  TImage3D* volume = SpotVolume({});
  TImageWindow* window = ShowVolume(volume);
  ASSERT_NE(window, nullptr);
  auto* section = static_cast<TSectionImage*>(window->GetImage());
  auto* peaks = new TListArray<TPeak3D>;
  auto* low = new TPeak3D(5.0f, 6.0f, 2.4f);
  auto* high = new TPeak3D(20.0f, 10.0f, 2.6f);
  high->selected = true;
  peaks->AddObject(low);
  peaks->AddObject(high);
  volume->SetPeakList(peaks);

  EXPECT_TRUE(DrawSection(section).crosses.empty()) << "shown only when asked";
  volume->showPeaks = 1;
  volume->showPeaksAtCurrentDepthOnly = 1;
  volume->SetCurrentPosition(2);
  Overlay two = DrawSection(section);
  ASSERT_EQ(two.crosses.size(), 1u);
  QPointF screen(5, 6);
  section->ObjectToScreen(screen);
  EXPECT_NEAR(two.crosses[0].x(), screen.x(), 0.51);
  EXPECT_TRUE(two.frames.empty());
  volume->SetCurrentPosition(3);
  Overlay three = DrawSection(section);
  ASSERT_EQ(three.crosses.size(), 1u);
  ASSERT_EQ(three.frames.size(), 1u);
  EXPECT_NEAR(three.frames[0].width(), 12.0, 1.0);
  EXPECT_EQ(three.finalPen.color(), QColor(Qt::black));
  EXPECT_EQ(three.finalPen.width(), 1);
  volume->showPeaksAtCurrentDepthOnly = 0;
  EXPECT_EQ(DrawSection(section).crosses.size(), 2u);
  window->resize(320, 260);
  SaveWindowScreenshot(*window, "section_with_peaks");

  // The menu's peak entries: a table of the peaks, and deleting them.
  std::unique_ptr<QMenu> menu(BuildSectionContextMenu(section, nullptr));
  for (const char* text : {"Show Peaks", "Show Peaks Only At Current Depth", "Show Peaks In Table",
                           "Create Histogram Of Peaks", "Save Peaks As Crystal Structure File", "Delete Peaks"})
    EXPECT_NE(Entry(menu.get(), text), nullptr) << text;
  bool saveEnabled = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("sPkT"), &saveEnabled, nullptr));
  EXPECT_TRUE(saveEnabled) << "a section saves its volume's peaks";
  // The modulus histogram of the two values, in a graph, as its settings
  // dialog proposes it (the phases, all 0, give none): two bins over 0.8..3.2.
  low->value = 1.0f;
  high->value = 3.0f;
  int dialogs = 0;
  auto guard = std::make_unique<QObject>();  // ends the answering after the entry
  std::function<void()> accept = [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++dialogs;
      dialog->accept();
    } else {
      QTimer::singleShot(5, guard.get(), accept);
    }
  };
  QTimer::singleShot(5, guard.get(), accept);
  QString graphTitle;
  std::vector<float> counts;
  PeakListHooks hooks = GetPeakListHooks();
  PeakListHooks previousHooks = hooks;
  hooks.showGraph = [&](const QString& title, const std::vector<float>&, const std::vector<float>& y) {
    graphTitle = title;
    counts = y;
  };
  SetPeakListHooks(hooks);
  Entry(menu.get(), "Create Histogram Of Peaks")->trigger();
  SetPeakListHooks(previousHooks);
  guard.reset();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(graphTitle, "Histogram of Modulus");
  EXPECT_EQ(counts, (std::vector<float>{2, 0, 0}));
  EXPECT_TRUE(Entry(menu.get(), "Show Peaks")->isChecked());
  Entry(menu.get(), "Show Peaks")->trigger();
  EXPECT_EQ(volume->showPeaks, 0);
  Entry(menu.get(), "Show Peaks In Table")->trigger();
  auto* table = qobject_cast<TTable*>(QApplication::activeWindow());
  if (!table)
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<TTable*>(widget); t && t->windowTitle().contains("Peak List")) table = t;
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->isModified());
  table->close();
  Entry(menu.get(), "Delete Peaks")->trigger();
  EXPECT_EQ(volume->peaks, nullptr);
  menu.reset(BuildSectionContextMenu(section, nullptr));
  EXPECT_EQ(Entry(menu.get(), "Delete Peaks"), nullptr);
}

TEST_F(SectionWindowTest, FindPeaksOnASectionSearchesTheVolume) {
  TImage3D* volume = SpotVolume({{{8, 8, 4}}, {{20, 14, 10}}});
  TImageWindow* window = ShowVolume(volume);
  ASSERT_NE(window, nullptr);
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("FPks"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  PeakCriteriaDialogs dialogs;
  dialogs.volume = [](TImage3D*, PeakCriteraRecord* c, TObjectWindow*) {
    c->lowerThreshold = 30.0f;
    c->upperThreshold = 110.0f;
    c->minDistance = 0;
    return true;
  };
  PeakCriteriaDialogs previous = SetPeakCriteriaDialogs(dialogs);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FPks"))));
  SetPeakCriteriaDialogs(previous);
  ASSERT_NE(volume->peaks, nullptr);
  EXPECT_EQ(volume->peaks->count, 2);
  EXPECT_EQ(volume->showPeaks, 1);
  EXPECT_EQ(window->GetPeakList(), nullptr) << "a section's peaks are its volume's";
}
