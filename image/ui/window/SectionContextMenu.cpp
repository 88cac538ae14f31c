// The context menu of a volume's section.

#include "image/ui/window/SectionContextMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "gui/TImageControlWindow.h"
#include "gui/TTable.h"
#include "image/PeakFiles.h"
#include "image/ImageWindowHooks.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/StackStepping.h"
#include "image/TImageStack.h"
#include "image/TPeak3D.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/formats/ImageDispatch.h"
#include "image/ui/dialogs/PeakHistograms.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TSectionImage", text); }

const char* const kSectionModeTexts[] = {"Display Modulus", "Display Phase", "Display Modulus Square",
                                         "Display Real Part", "Display Imaginary Part"};

void setComplexMode(TSectionImage* section, int mode) {
  section->mComplexDisplayMode = mode;
  section->Update(true);
  DrawImageDisplaySettings(section, true);
  if (section->IsAnyoneListeningToMessage(FourCharCode("chIM"))) section->BroadCastMessage(FourCharCode("chIM"));
  section->update();
}

TSelection* windowSelection(TSectionImage* section) {
  auto* window = dynamic_cast<TImageWindow*>(section->GetWindow());
  return window ? dynamic_cast<TSelection*>(window->GetSelection()) : nullptr;
}

// The volume (or the selection's rectangle of every section) as a stack in
// a window of its own.
void extractStack(TSectionImage* section) {
  TImage3D* volume = section->volume;
  const QString name = QStringLiteral("ImageStack From ") + volume->name;
  std::unique_ptr<TImage3D> region;
  if (TSelection* selection = windowSelection(section)) {
    try {
      region = std::make_unique<TImage3D>(volume, TRect(selection->selectionRect));
    } catch (const char*) {
      return;  // a selection outside the volume holds nothing to extract
    }
  }
  auto* stack = new TImageStack(region ? region.get() : volume);
  region.reset();
  stack->mSurveyMode = section->mSurveyMode;
  DisplayNewStack(stack, name);
}

void extractDepthAverage(TSectionImage* section) {
  TImage3D* volume = section->volume;
  TImage* average = volume->GetZAverage();
  average->SetName(QStringLiteral("Depth Average of ") + volume->name);
  average->SetSurveyMode(SurveyMode(section->mSurveyMode));
  average->Display(nullptr, nullptr);
}

void saveVolume(TSectionImage* section) {
  TImage3D* volume = section->volume;
  const QString path = ChooseVolumeSaveFile(qobject_cast<QWidget*>(section->GetWindow()), VolumeSavePath(volume));
  if (path.isEmpty()) return;
  if (!volume->Save(path)) PutMessage(QStringLiteral("Unable to save the volume to the file ") + path);
}

// The volume's peaks in a table window, each row selecting its peak (and
// a peak picked in the section its row) through 'sRow'.
void showPeaksInTable(TImage3D* volume) {
  TListArray<TPeak3D>* peaks = volume->peaks;
  if (!peaks || peaks->count < 1) return;
  const int n = peaks->count;
  std::vector<float> rows(size_t(n) * 4);
  for (int i = 0; i < n; ++i) {
    const TPeak3D* peak = peaks->GetObject(i);
    if (!peak) continue;
    float* row = rows.data() + size_t(i) * 4;
    row[0] = float(peak->x);
    row[1] = float(peak->y);
    row[2] = float(peak->z);
    row[3] = peak->value;
  }
  auto* table = new TTable(new TImage(4, n, rows.data(), 90.0f, FloatData), "Peak List", nullptr);
  for (int i = 0; i < n; ++i) table->SetRowLabel(i, QByteArray::number(i + 1).constData());
  const char* const columns[] = {"X", "Y", "Z", "Value"};
  for (int c = 0; c < 4; ++c) table->SetColLabel(c, columns[c]);
  peaks->AddMessageCode(FourCharCode("sRow"));
  table->AddListener(peaks);
  peaks->AddListener(table);
  table->AddMessageCode(FourCharCode("sRow"));
  // A view of the volume's peaks: closing it loses nothing.
  table->setModified(false);
  table->show();
}

// The histogram of the peaks' values in a graph window.
void deletePeaks(TSectionImage* section) {
  section->volume->DeletePeaks();
  if (auto* window = dynamic_cast<TImageWindow*>(section->GetWindow())) window->UpdateWindow();
}

void toggleShown(TSectionImage* section, uint8_t TImage3D::*flag) {
  TImage3D* volume = section->volume;
  volume->*flag = volume->*flag == 1 ? 0 : 1;
  if (auto* window = dynamic_cast<TImageWindow*>(section->GetWindow())) window->UpdateWindow();
}

void addPeakEntries(QMenu* menu, TSectionImage* section) {
  TImage3D* volume = section->volume;
  menu->addSeparator();
  QAction* show = menu->addAction(tr("Show Peaks"));
  show->setCheckable(true);
  show->setChecked(volume->showPeaks == 1);
  QObject::connect(show, &QAction::triggered, menu, [section] { toggleShown(section, &TImage3D::showPeaks); });
  QAction* depth = menu->addAction(tr("Show Peaks Only At Current Depth"));
  depth->setCheckable(true);
  depth->setChecked(volume->showPeaksAtCurrentDepthOnly == 1);
  QObject::connect(depth, &QAction::triggered, menu,
                   [section] { toggleShown(section, &TImage3D::showPeaksAtCurrentDepthOnly); });
  QObject::connect(menu->addAction(tr("Show Peaks In Table")), &QAction::triggered, menu,
                   [volume] { showPeaksInTable(volume); });
  QObject::connect(menu->addAction(tr("Create Histogram Of Peaks")), &QAction::triggered, menu,
                   [volume] { CreateHistogram(volume->peaks); });
  QObject::connect(menu->addAction(tr("Save Peaks As Crystal Structure File")), &QAction::triggered, menu,
                   [volume] { SavePeaksAsStructureFile(volume->peaks, volume); });
  menu->addSeparator();
  QObject::connect(menu->addAction(tr("Delete Peaks")), &QAction::triggered, menu, [section] { deletePeaks(section); });
}

} // namespace

QString VolumeSavePath(const TImage3D* volume) {
  QString folder = QSettings().value(kImageOpenDirectoryKey).toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  QString base = volume ? QFileInfo(volume->name).completeBaseName() : QString();
  if (base.isEmpty()) base = QStringLiteral("untitled");
  return folder + QStringLiteral("/") + base + QStringLiteral(".mrc");
}

QMenu* BuildSectionContextMenu(TSectionImage* section, QWidget* parent) {
  if (!section || !section->volume) return nullptr;
  auto* menu = new QMenu(parent);
  if (section->GetArray() && section->GetArray()->isComplex) {
    QMenu* modes = menu->addMenu(tr("Complex Display Mode"));
    for (int mode = 1; mode <= 5; ++mode) {
      QAction* entry = modes->addAction(tr(kSectionModeTexts[mode - 1]));
      entry->setCheckable(true);
      entry->setChecked(section->mComplexDisplayMode == mode);
      QObject::connect(entry, &QAction::triggered, menu, [section, mode] { setComplexMode(section, mode); });
    }
    menu->addSeparator();
  }
  QObject::connect(menu->addAction(tr("Save Image As MRC File...")), &QAction::triggered, menu,
                   [section] { saveVolume(section); });
  const bool selected = windowSelection(section) != nullptr;
  QAction* extract = menu->addAction(selected ? tr("Extract Selected 3D Image Volume As an ImageStack")
                                              : tr("Extract 3D Image Volume As an ImageStack"));
  QObject::connect(extract, &QAction::triggered, menu, [section] { extractStack(section); });
  QObject::connect(menu->addAction(tr("Extract 2D depth-average")), &QAction::triggered, menu,
                   [section] { extractDepthAverage(section); });
  if (section->volume->peaks) addPeakEntries(menu, section);
  menu->addSeparator();
  QAction* volumeView = menu->addAction(tr("Show 3D Volume representation of Image"));
  volumeView->setEnabled(bool(GetVolumeViewOpener()));
  QObject::connect(volumeView, &QAction::triggered, menu, [section] {
    if (GetVolumeViewOpener() && section->volume) GetVolumeViewOpener()(section->volume, nullptr);
  });
  QAction* surface = menu->addAction(tr("Create Iso-Surface of Image Volume..."));
  surface->setEnabled(bool(GetIsoSurfaceViewOpener()));
  QObject::connect(surface, &QAction::triggered, menu, [section] {
    if (GetIsoSurfaceViewOpener() && section->volume) GetIsoSurfaceViewOpener()(section->volume, nullptr);
  });
  QAction* threshold = menu->addAction(tr("Show Thresholded 3D Surface..."));
  threshold->setEnabled(bool(GetThresholdViewOpener()));
  QObject::connect(threshold, &QAction::triggered, menu, [section] {
    if (GetThresholdViewOpener() && section->volume) GetThresholdViewOpener()(section->volume, nullptr);
  });
  menu->addSeparator();
  QAction* info = menu->addAction(tr("Get Image3D Info"));
  QObject::connect(info, &QAction::triggered, menu, [section] { section->Edit(); });
  return menu;
}
