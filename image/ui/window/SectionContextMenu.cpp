// The context menu of a volume's section.

#include "image/ui/window/SectionContextMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "gui/TImageControlWindow.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/formats/ImageDispatch.h"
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
  stack->SetName(name);
  stack->SetCurrentPosition(0);
  TImage* shown = stack->GetImage(0);
  if (!shown) {
    delete stack;
    return;
  }
  shown->SetName(name);
  shown->Display(nullptr, nullptr);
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
  menu->addSeparator();
  // The volume and surface views come with the 3-D display windows.
  QAction* volumeView = menu->addAction(tr("Show 3D Volume representation of Image"));
  volumeView->setEnabled(false);
  QAction* surface = menu->addAction(tr("Create Iso-Surface of Image Volume..."));
  surface->setEnabled(false);
  menu->addSeparator();
  QAction* info = menu->addAction(tr("Get Image3D Info"));
  QObject::connect(info, &QAction::triggered, menu, [section] { section->Edit(); });
  return menu;
}
