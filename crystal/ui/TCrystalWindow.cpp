#include "crystal/ui/TCrystalWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "gui/SaveFileDialog.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "gui/TToolWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/AppActions.h"
#include "crystal/ui/CrystalViewRecord.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "crystal/ui/TViewCrystalDialog.h"

namespace {
using crystal_window::AppAction;
using crystal_window::Enable;
QString StartFolder() {
  return QSettings().value("simulation/opendirectory", QDir::homePath()).toString();
}
} // namespace

QString CrystalWindowTitle(TCrystal* crystal) {
  QString prefix;
  const uint32_t type = crystal->GetType();
  if (type == FourCharCode("crys"))
    prefix = "Crystal Object: ";
  else if (type == FourCharCode("xsec"))
    prefix = "Cross-Section Object: ";
  else if (type == FourCharCode("spec"))
    prefix = "Specimen Object: ";
  const QString name = QString::fromLatin1(crystal->mName);
  return prefix + (name.isEmpty() ? QString("untitled") : name);
}

QString SaveScreenName(const QString& title) {
  if (!title.contains(':')) return title;
  QStringList parts = title.split(':', Qt::SkipEmptyParts);
  if (!parts.isEmpty()) parts.removeFirst();
  return parts.join(':').trimmed();
}

TCrystalWindow::TCrystalWindow(TCrystal* shown) : TWindow(nullptr), crystal(shown) {
  SetWindowType(FourCharCode("CryW"));
  setAttribute(Qt::WA_DeleteOnClose);
  drawingArea = new TCrystalDrawingArea(crystal, this);
  setCentralWidget(drawingArea);
  drawingArea->setFocusPolicy(Qt::StrongFocus);
  crystal->Select(true);
  crystal->SetWindow(this);
  crystal->SetDrawingArea(drawingArea);
  crystal->SetParentWidget(drawingArea);
  if (!crystal->mFilePath.isEmpty()) setWindowFilePath(crystal->mFilePath);
  SetWindowTitle(CrystalWindowTitle(crystal));
  SetupMenuCallBacks();
}

TCrystalWindow::~TCrystalWindow() {
  // The drawing area refers to the crystal until the window's widgets go:
  // it is told first, then the crystal is freed.
  drawingArea->crystal = nullptr;
  delete crystal;
  crystal = nullptr;
  drawingArea->crystal = nullptr;
}

void TCrystalWindow::SetToolButtons() { setRotateIcon(); }

// ---- commands ----------------------------------------------------------------------

bool TCrystalWindow::handleCommand(int code) {
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("ancl"): RemoveAnnotations(); return true;
  case FourCharCode("clos"): doCommandClose(); return true;
  case FourCharCode("copy"): doCommandCopy(); return true;
  case FourCharCode("dupl"): doCommandDuplicate(); return true;
  case FourCharCode("eCry"): doCommandEditCrystalStructure(); return true;
  case FourCharCode("past"): doCommandPaste(); return true;
  case FourCharCode("prnt"): doCommandPrint(); return true;
  case FourCharCode("save"): doCommandSave(); return true;
  case FourCharCode("svas"): doCommandSaveAs(); return true;
  case FourCharCode("ucel"): doCommandViewCrystal(); return true;
  default: return TWindow::handleCommand(code);
  }
}

bool TCrystalWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  bool on = false;
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("save"): on = crystal->mModified || crystal->mLatticeChanged || !crystal->mHasFile; break;
  case FourCharCode("svas"): on = crystal->mHasFile; break;
  case FourCharCode("svwn"):
  case FourCharCode("copy"):
  case FourCharCode("ucel"):
  case FourCharCode("prnt"):
  case FourCharCode("clos"): on = true; break;
  case FourCharCode("ancl"): on = crystal->mObjectList && crystal->mObjectList->count > 0; break;
  case FourCharCode("past"):
  case FourCharCode("dupl"): on = false; break;
  case FourCharCode("eCry"): on = true; break;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
  if (enabled) *enabled = on;
  return true;
}

void TCrystalWindow::doCommandEditCrystalStructure() {
  if (!EditCrystalStructure(crystal, windowTitle(), this)) return;
  setModified(true);
  crystal->mModified = true;
  UpdateWindow();
}

void TCrystalWindow::doCommandViewCrystal() {
  // The dialog rebuilds the block from the unit cell, which would repeat an
  // edit of one atom in every cell: the edited block becomes the cell first.
  ConvertEditedCell();
  CrystalViewRecord record;
  record.useFourIndex = false;
  record.isHexagonal = crystal->mHexagonal;
  record.viewDirection = crystal->mZoneAxis;
  Convert3IndexNotationTo4(record.viewDirection, record.viewDirection4);
  record.numCellsA = int16_t(crystal->mNumCellsA);
  record.numCellsB = int16_t(crystal->mNumCellsB);
  record.numCellsC = int16_t(crystal->mNumCellsC);
  record.directionIsHKL = false;
  record.showPlane = crystal->mShowPlane;
  record.planeHKL = crystal->mPlaneIndices;
  record.hideAtomsInside = crystal->mHideBelowPlane;
  record.hideAtomsOutside = crystal->mHideAbovePlane;
  {
    TViewCrystalDialog dialog(&record, this);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.collectInput();
  }
  TVector direction = record.viewDirection;
  if (record.directionIsHKL) crystal->CalculateRealZoneFromReciprocal(direction);
  crystal->SetViewingDirection(direction);
  crystal->mShowPlane = record.showPlane;
  crystal->mPlaneIndices = record.planeHKL;
  crystal->mHideBelowPlane = record.hideAtomsInside;
  crystal->mHideAbovePlane = record.hideAtomsOutside;
  const int na = std::max<int>(1, record.numCellsA);
  const int nb = std::max<int>(1, record.numCellsB);
  const int nc = std::max<int>(1, record.numCellsC);
  crystal->CreateView(int16_t(na), int16_t(nb), int16_t(nc));
  crystal->SetScale();
  crystal->SetCenter();
  crystal->CreateUnitCellViewAtoms();
  UpdateWindow();
}

// ---- saving ----------------------------------------------------------------------------

void TCrystalWindow::ConvertEditedCell() {
  if (!crystal->ConvertEditedCell()) return;
  crystal->mModified = true;
  setModified(true);
  drawingArea->update();
}

bool TCrystalWindow::SaveCrystalTo(QString path) {
  ConvertEditedCell();
  if (!crystal->SaveAsStructureFile(path)) return false;  // the writer said why
  crystal->SetFilePath(path);
  crystal->mHasFile = true;
  crystal->mModified = false;
  setWindowFilePath(path);
  SetWindowTitle(QFileInfo(path).completeBaseName());
  return true;
}

void TCrystalWindow::doCommandSave() {
  if (!crystal->mHasFile || crystal->mFilePath.isEmpty()) {
    doCommandSaveAs();
    return;
  }
  ConvertEditedCell();
  QString path = QFileInfo(crystal->mFilePath).absoluteFilePath();
  if (crystal->SaveAsStructureFile(path)) crystal->mModified = false;
}

void TCrystalWindow::doCommandSaveAs() {
  QFileDialog dialog(this, "Save File As", StartFolder() + "/untitled.at", "Text Files (*.at)");
  dialog.setDefaultSuffix("at");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return;
  SaveCrystalTo(files.first());
}

bool TCrystalWindow::SaveScreenTo(QString path, const QString& filter) {
  const char* format = nullptr;
  const char* suffix = nullptr;
  if (!ScreenPictureFormat(filter, &format, &suffix)) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += suffix;
  const int w = drawingArea->width() & ~1, h = drawingArea->height() & ~1;
  QPixmap picture(std::max(w, 1), std::max(h, 1));
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    crystal->Draw(painter);
  }
  return WriteScreenPicture(picture, path, format);
}

void TCrystalWindow::doCommandSaveScreen() {
  if (gFrontWindow != this) return;
  const QString name = SaveScreenName(windowTitle());
  QString filter;
  const QString path = ChooseSaveScreenPath(this, StartFolder() + "/" + name, &filter);
  if (path.isEmpty()) return;
  SaveScreenTo(path, filter);
}

// ---- printing, pictures, clipboard ----------------------------------------------------------

void TCrystalWindow::doCommandPrint() {
  if (gFrontWindow != this) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle("Print Window");
  if (dialog.exec() != QDialog::Accepted) return;
  RenderForPrinting(&printer);
}

void TCrystalWindow::RenderForPrinting(QPrinter* printer) {
  QPainter painter(printer);
  if (!painter.isActive() || drawingArea->width() <= 0 || drawingArea->height() <= 0) return;
  const QRectF page = printer->pageRect(QPrinter::DevicePixel);
  const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
  painter.translate(paper.left() + page.width() / 2, paper.top() + page.height() / 2);
  const double scale = std::min(page.width() / drawingArea->width(), page.height() / drawingArea->height());
  painter.scale(scale, scale);
  painter.translate(-(width() / 2), -(height() / 2));
  render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

QImage TCrystalWindow::qImage() {
  const bool zoneAxis = crystal->mDrawZoneAxis;
  crystal->mDrawZoneAxis = false;
  const int w = drawingArea->width() & ~1, h = drawingArea->height() & ~1;
  QPixmap picture(std::max(w, 1), std::max(h, 1));
  picture.fill(Qt::transparent);
  crystal->SetObjectRect(0, 0, drawingArea->width(), drawingArea->height());
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::black);
    crystal->Draw(painter);
    DrawObjects(painter);
  }
  crystal->mDrawZoneAxis = zoneAxis;
  return picture.toImage();
}

QPixmap* TCrystalWindow::getPixmap() { return new QPixmap(QPixmap::fromImage(qImage())); }

void TCrystalWindow::doCommandCopy() {
  if (gFrontWindow != this) return;
  if (gClipBoard) {
    gClipBoard->Clear();
    AddObjectToClipBoard(new TCrystal(crystal));
  }
  AddImageToClipBoard(qImage());
  Enable("actionPaste", true);
}

void TCrystalWindow::RemoveAnnotations() {
  crystal->RemoveAllObjects();
  UpdateWindow();
  drawingArea->update();
}

// ---- menus ------------------------------------------------------------------------------------

void TCrystalWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  TWindow::on_actionFileMenuAboutToShow();
  const bool hasFile = crystal->mHasFile;
  if (QAction* save = AppAction("actionSave")) {
    save->setEnabled(crystal->mModified || crystal->mLatticeChanged || !hasFile);
    save->setText(hasFile ? "Save \"" + windowTitle() + "\"" : QString("Save..."));
  }
  if (QAction* saveAs = AppAction("actionSave_As")) {
    saveAs->setEnabled(hasFile);
    saveAs->setText("Save \"" + windowTitle() + "\" As...");
  }
  Enable("actionSaveWindow", true);
}

void TCrystalWindow::on_actionEditMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  TWindow::on_actionEditMenuAboutToShow();
  Enable("actionPaste", false);
  if (QAction* copy = AppAction("actionCopy")) {
    copy->setEnabled(true);
    copy->setText("Copy Crystal");
  }
  Enable("actionRemove_Annotations", crystal->mObjectList && crystal->mObjectList->count > 0);
}

void TCrystalWindow::on_actionParametersMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  Enable("actionEditCrystalStructure", true);
  for (const char* name : {"actionShow_Main_Parameters", "actionShow_Atom_Basis", "actionShow_Symmetry_Operators",
                           "actionShow_Atom_Coordinates", "actionEditSpecimen", "actionEditMicroscope",
                           "menuParameters"})
    Enable(name, false);
}

void TCrystalWindow::on_actionCommandsMenuAboutToShow() {
  if (gFrontWindow != this || !gTheApp) return;
  TWindow::on_actionCommandsMenuAboutToShow();
  Enable("actionDraw_Atomic_Model", true);
}
