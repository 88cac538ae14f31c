// The structure display window: construction, the document, the shown
// objects, the front display window and closing.
#include "simulation/ui/display/TDisplayWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScreen>

#include <map>
#include <utility>

#include "gui/CloseQuestions.h"
#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TToolWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Rectangles.h"
#include "crystal/TCrystal.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "image/TImage.h"
#include "image/ImageOwner.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/TImageStack.h"
#include "simulation/multislice/ResultFileImages.h"
#include "simulation/multislice/StackingInfo.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/specimen/TSpecimen.h"

int TDisplayWindow::numDisplayWindows = 0;
Qt::KeyboardModifiers (*TDisplayWindow::closeModifiers)() = &QGuiApplication::queryKeyboardModifiers;

namespace {
// Set while a Shift-close closes the other display windows, whose own close
// requests then need no question (each was asked already).
bool gClosingAllDisplayWindows = false;

constexpr int kWidth = 900;
constexpr int kHeight = 700;

// Left edge of the first window: right of the tool palette when it stands
// at the left of the screen, else a fixed margin.
int CascadeBase() {
  if (gToolWindow) {
    const QRect palette = gToolWindow->frameGeometry();
    if (palette.right() < 2 * palette.width()) return palette.right() + 2;
  }
  return 156;
}
}  // namespace

TDisplayWindow* FrontDisplayWindow() { return qobject_cast<TDisplayWindow*>(gDisplayWindow); }

TDisplayWindow::TDisplayWindow(TCommander* commander) : TWindow(commander) { construct(nullptr); }

TDisplayWindow::TDisplayWindow(TQuorixDataObject* document, TCommander* commander) : TWindow(commander) {
  construct(nullptr);
  if (document) SetWindowTitle(QFileInfo(document->mFilePath).completeBaseName());
  if (gDisplayWindow == this) SetDataObject(document);
}

TDisplayWindow::TDisplayWindow(TRect& frame, TCommander* commander) : TWindow(commander) {
  const QRect rect(QPoint(frame.left, frame.top), QPoint(frame.right - 1, frame.bottom - 1));
  construct(&rect);
}

void TDisplayWindow::construct(const QRect* frame) {
  SetWindowType(FourCharCode("dspl"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  grabGesture(Qt::PinchGesture);
  if (frame) {
    setGeometry(*frame);
  } else {
    const int n = numDisplayWindows;
    setGeometry(CascadeBase() + 30 * n, 168 + 30 * n, kWidth, kHeight);
  }
  RemoveAllObjects();
  SetupMenuCallBacks();
  SetWindowTitle(QStringLiteral("Display Window"));
  show();
  activateWindow();
  raise();
  setMouseTracking(true);
  gDisplayWindow = this;
  ++numDisplayWindows;
}

TDisplayWindow::~TDisplayWindow() {
  // The windows that refer to the document go first.
  for (const QPointer<QWidget>& window : mDocumentWindows) delete window.data();
  mDocumentWindows.clear();
  // The listeners go with the document: they must not outlive their commander's list.
  RemoveAllListeners();
  TQuorixDataObject* document = mDocument;
  mDocument = nullptr;
  mSimulation = nullptr;
  if (document) document->mDisplayWindow = nullptr;
  delete document;
  if (gDisplayWindow == this) gDisplayWindow = nullptr;
  --numDisplayWindows;
  handFrontToRemainingWindow();
}

// Freeing a document leaves no simulation current. A display window still
// in front gives its simulation back at once; otherwise the last one opened
// is activated, which makes it the front window with its simulation current,
// as if the user had clicked it, for window managers that activate nothing
// after a close. So the Display palette and the menus work on its document.
void TDisplayWindow::handFrontToRemainingWindow() {
  if (gIsQuitting) return;
  if (auto* front = qobject_cast<TDisplayWindow*>(gDisplayWindow); front && front != this) {
    if (front->mDocument) gCurrentSimulation = front->mDocument->mSimulation;
    return;
  }
  TDisplayWindow* next = nullptr;
  for (TWindow* window : qWindowList)
    if (auto* display = qobject_cast<TDisplayWindow*>(window); display && display != this) next = display;
  if (!next) return;
  // Already active (it gets no activation), it gives its simulation back.
  if (next->isActiveWindow() && next->mDocument) gCurrentSimulation = next->mDocument->mSimulation;
  next->activateWindow();
}

// ---- the document ----

void TDisplayWindow::AddDocumentWindow(QWidget* window) {
  if (window) mDocumentWindows.append(QPointer<QWidget>(window));
}

void TDisplayWindow::SetDataObject(TQuorixDataObject* document) {
  mDocument = document;
  if (!document) return;
  document->mDisplayWindow = this;
  mSimulation = document->mSimulation;
  gCurrentSimulation = mSimulation;
  if (document->mLayered) {
    AddListener(document->mMicroscope);
    AddListener(document->mSimulation);
    RemoveAllObjects();
    UpdateWindow();
    showLayeredPotentials();
  } else {
    document->mCrystal->SetWindow(this);
    document->mSpecimen->SetWindow(this);
    AddListener(document->mCrystal);
    AddListener(document->mSpecimen);
    AddListener(document->mMicroscope);
    AddListener(document->mSimulation);
    showFreshSpecimen(true, "Specimen Unit Cell [0,0,1]");
  }
  QString name = mSimulation ? QFileInfo(mSimulation->fFilePath).completeBaseName() : QString();
  if (name.isEmpty()) name = QFileInfo(document->mFilePath).completeBaseName();
  if (name.isEmpty()) name = document->mName;
  SetWindowTitle((document->mLayered ? QStringLiteral("Layered Simulation: ") : QStringLiteral("Simulation: ")) +
                 name);
  RunDocumentMenuHandlers();
  UpdateWindow();
}

void TDisplayWindow::showFreshSpecimen(bool scaled, const char* caption) {
  if (!mDocument || !mDocument->mSpecimen) return;
  auto* shown = new TSpecimen(mDocument->mSpecimen);
  if (scaled) shown->mWindowFraction = 0.7f;
  if (caption) {
    TVector zone{0.0, 0.0, 1.0, 0.0};
    shown->SetViewingDirection(zone);
    shown->SetInfo(caption);
  }
  if (gDisplayWindow == this) {
    AddDisplayObject(shown);
  } else {
    // Shown here all the same: the command was given to this window.
    if (mAutomaticErase) RemoveAllObjects();
    // Adding a copy new to the window places its view in the window's
    // rectangle (SetWindow); one already of it is placed here.
    if (shown->GetWindow() == this) {
      QRect client(0, 0, width(), height());
      shown->SetDisplayRect(client);
    }
    AddObject(shown);
  }
}

void TDisplayWindow::DisplaySpecimen() {
  if (!mDocument) return;
  auto* shown = new TSpecimen(mDocument->mSpecimen);
  shown->SetInfo("Specimen UVW = [0,0,1]");
  AddDisplayObject(shown);
  UpdateWindow();
}

void TDisplayWindow::DisplayCrystal() {
  if (!mDocument) return;
  auto* shown = new TCrystal(mDocument->mCrystal);
  shown->SetInfo("Crystal Unit Cell [0,0,1]");
  AddDisplayObject(shown);
  UpdateWindow();
}

void TDisplayWindow::UpdateAtomStyles(TAtom* atoms, int count) {
  if (!mDocument || !atoms || count < 1) return;
  std::map<int, int> firstOfElement;
  for (int i = 0; i < count; ++i) firstOfElement.emplace(int(atoms[i].atomicNumber), i);
  auto copyStyle = [&](TAtom& atom) {
    auto found = firstOfElement.find(int(atom.atomicNumber));
    if (found == firstOfElement.end()) return;
    const TAtom& style = atoms[found->second];
    atom.radius = style.radius;
    atom.color = style.color;
  };
  TCrystal* crystal = mDocument->mCrystal;
  for (int i = 0; crystal && i < crystal->mNumBasisAtoms; ++i) copyStyle(crystal->mBasisAtoms[i]);
  TSpecimen* specimen = mDocument->mSpecimen;
  for (int i = 0; specimen && i < specimen->mNumAtoms; ++i) copyStyle(specimen->mAtoms[i]);
}

void TDisplayWindow::Erase() {
  RemoveAllObjects();
  UpdateWindow();
}

bool TDisplayWindow::ListenToMessage(TMessage& message) {
  if (message.id != MessageId("cMrk")) return false;
  UpdateWindow();
  return true;
}

// ---- shown objects ----

int TDisplayWindow::objectCount() const {
  TDisplayObjectList* list = GetDisplayList();
  if (!list) return 0;
  int n = 0;
  while (list->GetListObject(n)) ++n;
  return n;
}

void TDisplayWindow::AddObject(TObject* object) {
  if (!object) return;
  TWindow::DeselectAllObjects();
  TWindow::AddObject(object);
  object->SetWindow(this);
  object->SetParentWidget(this);
  object->Select(true);
  mSelectedObject = object;
  const uint32_t type = object->GetType();
  if (type == FourCharCode("imag") || type == FourCharCode("simg"))
    setLineTraceIcon();
  else
    setRotateIcon();
  UpdateWindow();
}

void TDisplayWindow::RemoveAllObjects() {
  TWindow::RemoveAllObjects();
  mSelectedObject = nullptr;
  mCalculatedImages.clear();
}

void TDisplayWindow::DeselectAllObjects() {
  TWindow::DeselectAllObjects();
  mSelectedObject = nullptr;
}

void TDisplayWindow::DeleteSelectedObjects() {
  // The Delete key's road to the edits the menus refuse during a run.
  if (refuseEditWhileCalculating(int(FourCharCode("clea")))) return;
  TWindow::DeleteSelectedObjects();
  mSelectedObject = nullptr;
}

// ---- closing ----

namespace {

// The name the save question gives a document: its crystal's name, or, for
// a crystal without one, the document's file name, or "untitled".
QString modifiedDocumentName(const TQuorixDataObject& document) {
  const QString crystal = document.mCrystal ? QString::fromLatin1(document.mCrystal->mName).trimmed() : QString();
  if (!crystal.isEmpty()) return crystal;
  if (!document.mFilePath.isEmpty()) return QFileInfo(document.mFilePath).fileName();
  return QStringLiteral("untitled");
}

}  // namespace

bool TDisplayWindow::AttemptClose() {
  // Saved as the question asked during the run was answered.
  if (std::exchange(mSaveWhenClosing, false) && mDocument && mDocument->mModified) return saveBeforeClosing();
  const bool option = (closeKeys() & Qt::AltModifier) || gOptionKeyDown;
  if (option) {
    if (mDocument) mDocument->mModified = false;
    return true;
  }
  if (!mDocument || !mDocument->mModified) return true;
  QMessageBox box(QMessageBox::Warning, QString(),
                  QStringLiteral("The Structure '%1'\nhas been modified.\nDo you want to save your changes?")
                      .arg(modifiedDocumentName(*mDocument)),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorin48.png")));
  box.setWindowModality(Qt::WindowModal);
  int answer = QMessageBox::Cancel;
  {
    // Nothing may start a run on the document or change it under the
    // question: it is held as a run holds it.
    const QScopedValueRollback<bool> asking(mAskingToClose, true);
    const CalculationScope held(mDocument, QStringLiteral("the question on closing \"%1\"")
                                               .arg(TitleWithoutMark()));
    answer = box.exec();
  }
  if (!mDocument) return false;
  switch (answer) {
  case QMessageBox::Save:
    // Asked during a run of the document, whose close stops the run: the
    // file is written once the run has ended and given back what it
    // changed for its duration.
    if (calculationRunsForDocument()) {
      mSaveWhenClosing = true;
      return true;
    }
    return AnswerSave();
  case QMessageBox::Cancel: return false;
  default: mDocument->mModified = false; return true;
  }
}

bool TDisplayWindow::SaveForClose() { return !mDocument || !mDocument->mModified || saveBeforeClosing(); }

bool TDisplayWindow::saveBeforeClosing() {
  // A failed write keeps the window open: its document is not yet on disk.
  if (mDocument->mFilePath.isEmpty()) {
    doCommandSaveAs();
    return mDocument && !mDocument->mModified;
  }
  return mDocument->Save();
}

bool TDisplayWindow::isModified() const { return mDocument ? mDocument->mModified : TWindow::isModified(); }

void TDisplayWindow::setModified(bool modified) {
  if (mDocument) mDocument->mModified = modified;
  TWindow::setModified(modified);
}

bool TDisplayWindow::calculationRunsForDocument() const {
  if (!mDocument) return false;
  if (CalculationRunning(mDocument)) return true;
  // A crystal's own runs (its bond search) hold the crystal and the
  // specimen the document frees.
  const TCrystalObject* crystals[] = {mDocument->mCrystal, mDocument->mSpecimen};
  for (const TCrystalObject* crystal : crystals)
    if (crystal && CalculationRunning(crystal)) return true;
  return false;
}

bool TDisplayWindow::deferUntilCalculationEnds(bool& waiting, void (TDisplayWindow::*work)()) {
  if (!calculationRunsForDocument()) return false;
  // Asked again while waiting: the work is already put off.
  if (waiting) return true;
  waiting = true;
  const QString what = work == &TDisplayWindow::doCommandSaveAs ? QStringLiteral("asks for the file to save to")
                                                                  : QStringLiteral("is saved");
  ReportOnItsOwnLine(QStringLiteral("\"%1\" %2 when the calculation under way has ended\n").arg(ShownTitle(), what));
  AfterWorkThen(this, [this, &waiting, work] {
    waiting = false;
    (this->*work)();
  });
  return true;
}

bool TDisplayWindow::CloseStopsWork() const { return !mAskingToClose && calculationRunsForDocument(); }

Qt::KeyboardModifiers TDisplayWindow::closeKeys() const {
  const Qt::KeyboardModifiers keys = closeModifiers();
  return mClosingFromTheWindowSystem ? keys & ~Qt::KeyboardModifiers(Qt::AltModifier) : keys;
}

void TDisplayWindow::closeEvent(QCloseEvent* event) {
  const QScopedValueRollback<bool> fromTheWindowSystem(mClosingFromTheWindowSystem, event->spontaneous());
  // Save was answered to the question asked during the run: the file is
  // written now, whatever keys are held.
  if (mSaveWhenClosing) {
    if (AttemptClose())
      event->accept();
    else
      event->ignore();
    return;
  }
  if (gClosingAllDisplayWindows) {
    event->accept();
    return;
  }
  const Qt::KeyboardModifiers keys = closeKeys();
  if (gOptionKeyDown || (keys & Qt::AltModifier)) {
    if (mDocument) mDocument->mModified = false;
    event->accept();
    return;
  }
  if (keys & Qt::ShiftModifier) {
    // Every display window, each modified document asked for, before any
    // is saved or closed; Cancel stops the whole close with every window as
    // it was. The display windows open now; one opened meanwhile is left
    // alone.
    QList<QPointer<TWindow>> displays;
    CloseQuestions questions;
    const bool allAgreed = ForEachOpenWindow(qWindowList, [&displays, &questions](TWindow* window) {
      auto* display = qobject_cast<TDisplayWindow*>(window);
      if (!display) return true;
      displays << window;
      // A window whose calculation runs is asked once the run has ended.
      if (display->calculationRunsForDocument()) return true;
      return questions.Ask(display, [](TWindow* asked) { return asked->AttemptClose(); });
    });
    if (!allAgreed || !questions.CarryOutSaves()) {
      questions.TakeBack();
      event->ignore();
      return;
    }
    gClosingAllDisplayWindows = true;
    for (const QPointer<TWindow>& window : displays)
      if (window && window != this && qWindowList.contains(window.data())) window->close();
    gClosingAllDisplayWindows = false;
    event->accept();
    return;
  }
  if (AttemptClose())
    event->accept();
  else
    event->ignore();
}

// ---- free functions on the front display window ----

bool atomOverlay() {
  TDisplayWindow* window = FrontDisplayWindow();
  return window && window->atomOverlay();
}

bool GetEraseMode() {
  TDisplayWindow* window = FrontDisplayWindow();
  return window && window->automaticErase();
}

void SetEraseMode(bool on) {
  if (TDisplayWindow* window = FrontDisplayWindow()) window->setAutomaticErase(on);
}

void UpdateAtomStyles(TAtom* atoms, int count) {
  if (TDisplayWindow* window = FrontDisplayWindow()) window->UpdateAtomStyles(atoms, count);
}

void AddDisplayObject(TObject* object) {
  if (!object) return;
  TDisplayWindow* window = FrontDisplayWindow();
  if (!window) {
    // Nobody else would free it.
    delete object;
    return;
  }
  window->AddDisplayObjectHere(object);
}

void AddObjectsToClipBoard(TObject* object) {
  if (!gClipBoard || !object) return;
  gClipBoard->Objects()->AddObject(object);
}

// ---- a layered document ----

void TDisplayWindow::ShowDefinedPotentialsAgain() {
  if (mDocument && mDocument->mLayered) {
    if (TDisplayObjectList* list = GetDisplayList())
      for (int i = list->count - 1; i >= 0; --i) {
        auto* section = dynamic_cast<TSectionImage*>(list->GetListObject(i));
        if (section && section->volume && section->volume->name == QStringLiteral("Defined Potentials"))
          list->RemoveObject(section);
      }
    showLayeredPotentials();
  }
  UpdateWindow();
}

void TDisplayWindow::showLayeredPotentials() {
  TStackingInfo* stacking = mSimulation ? mSimulation->GetStackingInfo() : nullptr;
  if (!stacking || stacking->NumberOfLayers() < 1) return;
  TImageStack stack;
  for (const TLayerRecord* layer : stacking->layers) {
    if (!QFileInfo::exists(layer->path)) {
      PutMessage(QStringLiteral("The file '%1' does not exist").arg(layer->path));
      continue;
    }
    TImage* image = imageFromSimulationFile(layer->path);
    if (!image) continue;
    if (!ImageHasOwner(image)) {
      stack.AddImage(image);
      continue;
    }
    // A potential of several slices comes as the first image of a stack of
    // its own: every slice is a section, and that stack goes. (An image
    // file read as a volume gives its shown section.)
    TImageStack* slices = image->GetType() == FourCharCode("stkI") ? image->mImageStack : nullptr;
    if (!slices) stack.AddImage(new TImage(*image));
    for (int i = 0; slices && i < slices->NumberOfImages(); ++i)
      if (TImage* slice = slices->GetImage(short(i))) stack.AddImage(new TImage(*slice));
    DeleteImageWithOwner(image);
  }
  if (stack.NumberOfImages() < 1) return;
  // The volume goes with its section image, which the window's list owns.
  auto* volume = new TImage3D(&stack);
  volume->SetName(QStringLiteral("Defined Potentials"));
  TSectionImage* section = volume->currentImage;
  section->PositionCenter(width() / 2, height() / 2);
  section->SetSurveyMode(kSurveyEntireImage);
  AddDisplayObject(section);
}

void TDisplayWindow::UpdateDocumentFromPDB(PDBStructure& structure) {
  if (!mDocument) return;
  // All or nothing: the crystal and the specimen both take the structure,
  // or the refusal's text is thrown before either changes.
  TCrystal* const parts[] = {mDocument->mCrystal, mDocument->mSpecimen};
  for (const TCrystal* part : parts)
    if (part) part->CheckPDBStructureFits(structure);
  for (TCrystal* part : parts)
    if (part) part->ModifyUsingPDBStructure(structure);
  // The results were made from the atoms before.
  mDocument->SetCalculationState(1);
  mDocument->mModified = true;
  setModified(true);
}
