// The interactive half of the image view: what the mouse, the double click,
// the keys and the context menu do for each tool of the palette, the cursor
// read-out, the live transform of the selection for a linked transform
// window, the statistics reports, the calibration from a ruler and the
// complex display modes.

#include <QApplication>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/PointerInput.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ImageWindowHooks.h"
#include "image/TArray3D.h"
#include "image/TCircleMask.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TLatticeMask.h"
#include "image/TLineMask.h"
#include "image/TLineTrace.h"
#include "image/TMask.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "image/TSpotMask.h"
#include "image/TWedgeMask.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/TImageWidget.h"

namespace {

constexpr float kShortestLine = 5.0f;
const unsigned long long kLinkedTransform = FourCharCode("Lfft");
const unsigned long long kSelectionChanged = FourCharCode("chsl");

// A position rounded to the nearest integer (halves away from zero) and kept
// within the int range.
QPoint roundedPoint(const QPointF& p) {
  auto clampRound = [](double v) {
    const double r = std::round(v);
    if (!(r > -2147483648.0)) return int(-2147483647 - 1);
    if (r > 2147483647.0) return 2147483647;
    return int(r);
  };
  return QPoint(clampRound(p.x()), clampRound(p.y()));
}

QCursor magnifierCursor(bool zoomOut) {
  const QBitmap picture(zoomOut ? QStringLiteral(":/Images/zoomDownCursor.png") : QStringLiteral(":/Images/zoomUpCursor.png"));
  const QBitmap mask(QStringLiteral(":/Images/zoomCursorMask.png"));
  if (picture.isNull() || mask.isNull()) return QCursor(Qt::CrossCursor);
  return QCursor(picture, mask);
}

void showDisplaySettings(TImage* image) {
  if (image && GetImageInteractionHooks().showDisplaySettings) GetImageInteractionHooks().showDisplaySettings(image);
}

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down; }

// Writes a report cut to 255 characters.
void ReportCut(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  Report(text);
}

// Statistics of a volume's values (the modulus of complex voxels).
struct VolumeStatistics {
  float min = 0.0f, max = 0.0f;
  int minAt[3] = {0, 0, 0}, maxAt[3] = {0, 0, 0};
  double mean = 0.0, stdv = 0.0;
};

VolumeStatistics statisticsOf(const TArray3D& a) {
  VolumeStatistics s;
  if (a.count <= 0 || !a.data) return s;
  double sum = 0.0, sum2 = 0.0;
  int64_t minIndex = 0, maxIndex = 0;
  for (int64_t i = 0; i < a.count; ++i) {
    const double v = a.isComplex ? std::hypot(double(a.data[2 * i]), double(a.data[2 * i + 1])) : a.data[i];
    if (i == 0 || v > s.max) {
      s.max = float(v);
      maxIndex = i;
    }
    if (i == 0 || v < s.min) {
      s.min = float(v);
      minIndex = i;
    }
    sum += v;
    sum2 += v * v;
  }
  s.mean = sum / a.count;
  s.stdv = std::sqrt(std::max(0.0, sum2 / a.count - s.mean * s.mean));
  auto place = [&](int64_t i, int* at) {
    at[0] = int(i % a.nx);
    at[1] = int((i / a.nx) % a.ny);
    at[2] = int(i / (int64_t(a.nx) * a.ny));
  };
  place(maxIndex, s.maxAt);
  place(minIndex, s.minAt);
  return s;
}

} // namespace

// ---- press -----------------------------------------------------------------------------------

void TImageWidget::mousePressEvent(QMouseEvent* event) {
  if (!mMouseEnabled || !mShownImage) return;
  const QPoint p = roundedPoint(event->position());
  if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height()) return;
  ReadModifiers(event->modifiers());
  if (!mToolsEnabled) return;
  QWidget::mousePressEvent(event);
  mCurrentObject = nullptr;
  mLastPoint = mCurrentPoint = p;
  QPoint clicked = p;
  WindowToImagePoint(clicked);
  TMessage message(this, FourCharCode("clik"), &clicked);
  BroadCastMessage(message);
  Q_EMIT imageClicked(clicked);
  showDisplaySettings(mImage ? mImage : mShownImage);
  QPoint hitPoint = p;
  TObject* pressed = mDisplayList ? mDisplayList->GetListObject(hitPoint) : nullptr;
  mPressedObject = pressed;
  if (pressed) {
    if (!mShiftDown) DeselectAllObjects();
    pressed->Select(true);
    mCurrentObject = pressed;
    PostObjectInfo(pressed);
  } else {
    if (mSelection && mSelection->IsSelected()) PostObjectInfo(mSelection);
    else PostObjectInfo(mShownImage);
    DeselectAllObjects();
  }
  update();
  mMouseDown = true;
  mCopiedThisDrag = false;
  if (event->button() != Qt::LeftButton) return;
  pressWithTool(GetCurrentTool(), p, event);
}

void TImageWidget::pressWithTool(int tool, QPoint p, QMouseEvent* event) {
  QFlags<Qt::KeyboardModifier> modifiers = event->modifiers();
  auto* surface = static_cast<TObjectSurface*>(this);
  switch (tool) {
  case kPointerTool: DoMouseDownPointerTool(event); return;
  case kZoomTool:
    // The band the release zooms onto.
    if (mZoomEnabled) AddObject(new TSelection(p, modifiers, surface, 90.0f));
    break;
  case kRectSelectionTool:
    DeselectAllObjects();
    if (!(mSelection && mSelection->InObject(p))) {
      SetSelection(new TSelection(p, modifiers, surface, 90.0f));
      mCurrentObject = mSelection;
    }
    break;
  case kOvalSelectionTool:
    DeselectAllObjects();
    if (!(mSelection && mSelection->InObject(p))) SetSelection(new TOvalSelection(p, modifiers, surface));
    break;
  case kPolygonSelectionTool:
    DeselectAllObjects();
    if (!mSelection) {
      SetSelection(new TPolygonSelection(p, modifiers, surface));
      mSelection->Select(true);
    } else if (!mSelection->IsDefined()) {
      mSelection->DoMouseDown(p);
      if (mSelection->IsDefined()) SetCurrentTool(kPointerTool);
    } else if (mSelection->GetType() != FourCharCode("psel") || !mSelection->InObject(p)) {
      SetSelection(new TPolygonSelection(p, modifiers, surface));
      mSelection->Select(true);
    }
    break;
  case kRulerTool:
  case kLineTool: {
    DeselectAllObjects();
    TLine* line = tool == kRulerTool ? static_cast<TLine*>(new TRuler(p, surface, &RGBblack, nullptr))
                                     : new TLine(p, surface, &RGByellow, nullptr);
    AddObject(line);
    line->Select(true);
    mPressedObject = mCurrentObject = line;
    break;
  }
  case kSpotMaskTool:
  case kAnnularMaskTool:
  case kWedgeMaskTool:
  case kLatticeMaskTool:
  case kLineMaskTool:
    if (!mMasksAllowed) return;
    createMask(tool, p);
    break;
  case kLineTraceTool: {
    if (!mImage) return;
    DeselectAllObjects();
    auto* trace = new TLineTrace(p, mImage, nullptr, true);
    AddObject(trace);
    trace->Select(true);
    mPressedObject = mCurrentObject = trace;
    break;
  }
  case kLatticeTool: {
    if (!mImage) return;
    DeselectAllObjects();
    // The tool replaces the view's lattice.
    if (TDisplayObjectList* list = GetDisplayList())
      if (TObject* old = list->GetObjectOfType(FourCharCode("latt"), 0)) {
        if (mCurrentObject == old) mCurrentObject = nullptr;
        if (mPressedObject == old) mPressedObject = nullptr;
        list->RemoveObject(old);
      }
    // The press in image pixels, truncated.
    FPoint at{double(p.x()), double(p.y())};
    static_cast<TObjectSurface*>(this)->ScreenToObject(at);
    QPoint press(int(at.x), int(at.y));
    auto* lattice = new TLattice(press, mImage);
    AddObject(lattice);
    lattice->Select(true);
    mPressedObject = mCurrentObject = lattice;
    SetCurrentTool(kPointerTool);
    break;
  }
  default: return;
  }
  update();
}

void TImageWidget::createMask(int tool, const QPoint& press) {
  auto* surface = static_cast<TObjectSurface*>(this);
  TMask* mask = nullptr;
  switch (tool) {
  case kSpotMaskTool: {
    auto* spot = new TSpotMask(surface);
    spot->StartAt(press);
    mask = spot;
    break;
  }
  case kAnnularMaskTool: mask = new TCircleMask(surface); break;
  case kWedgeMaskTool: mask = new TWedgeMask(surface); break;
  case kLineMaskTool: mask = new TLineMask(surface); break;
  case kLatticeMaskTool: mask = new TLatticeMask(surface); break;
  default: return;
  }
  DeselectAllObjects();
  AddObject(mask);
  mask->Select(true);
  mPressedObject = mCurrentObject = mask;
  SetCurrentTool(kPointerTool);
  // The view repaints when the mask changes (its option window included).
  mask->AddListener(this, kMaskChangedMessage);
  mask->SendMaskChanged();
}

void TImageWidget::DoMouseDownPointerTool(QMouseEvent* event) {
  QPoint p = mCurrentPoint;
  TObject* hit = mDisplayList ? mDisplayList->GetListObject(p) : nullptr;
  mPressedObject = hit;
  if (hit) {
    if (hit->IsSelected()) {
      mCurrentObject = hit;
      hit->mousePressEvent(event, 0);
    } else {
      if (!mShiftDown) DeselectAllObjects();
      if (mSelection && mSelection->IsSelected()) mSelection->Select(false);
      hit->Select(true);
      mCurrentObject = hit;
      PostObjectInfo(hit);
    }
    update();
    return;
  }
  DeselectAllObjects();
  if (mSelection) {
    const bool wasSelected = mSelection->IsSelected();
    const bool on = mSelection->InObject(p);
    if (wasSelected && !on) mSelection->Select(false);
    else if (!wasSelected && on && !mSelection->IsInside(p, true)) mSelection->Select(true);
    else mSelection->Select(wasSelected);
  }
  if (mSelection && mSelection->IsSelected()) PostObjectInfo(mSelection);
  else PostObjectInfo(mShownImage);
  if (mCurrentObject) {
    mCurrentObject->Select(false);
    mCurrentObject = nullptr;
  }
  update();
}

// ---- drag and hover --------------------------------------------------------------------------

void TImageWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = roundedPoint(event->position());
  if (!mMouseDown) {
    if (mShownImage) showCursorReadOut(p);
    // The rubber band of an open polygon follows the pointer.
    if (mSelection && mSelection->GetType() == FourCharCode("psel") && !mSelection->IsDefined()) update();
    mCurrentPoint = mLastPoint = p;
    return;
  }
  if (event->buttons() == Qt::NoButton || !mMouseEnabled) return;
  ReadModifiers(event->modifiers());
  mCurrentPoint = p;
  if (p == mLastPoint) return;
  const int dx = p.x() - mLastPoint.x(), dy = p.y() - mLastPoint.y();
  auto moveFirst = [&](unsigned int kind) {
    if (TObject* object = mDisplayList ? mDisplayList->GetObjectOfType(kind, 0) : nullptr) object->mouseMoveEvent(event, 0);
    update();
  };
  switch (GetCurrentTool()) {
  case kPointerTool:
    if (mOptionDown && mHandToolAllowed) {
      DoHandTool(mCurrentPoint);
    } else if (mCurrentObject && mCurrentObject != mSelection) {
      // Alt drags a copy (one per drag) and leaves the source in place.
      if (mOptionDown && !mCopiedThisDrag) {
        mCopiedThisDrag = true;
        if (TObject* copy = mCurrentObject->Copy()) {
          mCurrentObject->Select(false);
          mCurrentObject = copy;
          copy->Select(true);
          AddObject(copy);
          if (auto* mask = dynamic_cast<TMask*>(copy)) mask->AddListener(this, kMaskChangedMessage);
        }
      }
      mCurrentObject->mouseMoveEvent(event, 0);
      if (mDisplayList)
        for (int i = 0; i < mDisplayList->count; ++i) {
          TObject* o = mDisplayList->GetListObject(i);
          if (o && o != mCurrentObject && o->IsSelected()) o->Shift(dx, dy);
        }
      update();
    } else if (mSelection && mSelection->IsSelected()) {
      mSelection->mouseMoveEvent(event, 0);
      update();
    } else if (mHandToolAllowed) {
      DoHandTool(mCurrentPoint);
    }
    break;
  case kHandTool:
  case kRotateTool:
    if (mHandToolAllowed) DoHandTool(mCurrentPoint);
    break;
  case kZoomTool:
    if (mZoomEnabled) moveFirst(FourCharCode("tsel"));
    break;
  case kRectSelectionTool:
    if (!mSelection) break;
    mSelection->mouseMoveEvent(event, 0);
    mSelection->GetScreenRect(mSelection->displayRect);
    update();
    if (mSelection->mFinished) {
      const FRect& d = mSelection->displayRect;
      if (d.right - d.left == d.bottom - d.top) Q_EMIT selectionChanged(this);
    }
    break;
  case kPolygonSelectionTool:
    if (mSelection && !mSelection->IsDefined()) update();
    break;
  case kOvalSelectionTool:
    if (!mSelection) break;
    mSelection->mouseMoveEvent(event, 0);
    update();
    break;
  case kRulerTool: moveFirst(FourCharCode("rulr")); break;
  case kLineTool: moveFirst(FourCharCode("line")); break;
  case kLineTraceTool: moveFirst(FourCharCode("trac")); break;
  default: break;
  }
  mLastPoint = p;
}

void TImageWidget::showCursorReadOut(QPoint p) {
  if (!mCurrentObject && (!mSelection || !mSelection->IsSelected())) PostObjectInfo(mShownImage);
  else if (mSelection && !mSelection->IsSelected()) PostObjectInfo(mShownImage);
  const TArray* array = mShownImage->GetArray();
  if (!array) return;
  const int nx = array->width, ny = array->height;
  const double m = mMagnification;
  int x, y;
  if (!Oblique()) {
    x = inear(float((p.x() - mOriginX) / m));
    y = inear(float((p.y() - mOriginY) / m));
  } else {
    const float g = float(mShownImage->mGamma * M_PI / 180.0);
    const int bw = inear(std::cos(g) * float(ny) + float(nx)), bh = inear(float(ny) * std::sin(g));
    const float u = float((p.x() - mOriginX) / m), v = float((p.y() - mOriginY) / m);
    const int ru = inear(u), rv = inear(v);
    if (ru < 0 || rv < 0 || ru > bw || rv > bh) return;
    y = inear(v / std::sin(g));
    x = inear(u - v / std::tan(g));
  }
  if (x < 0 || y < 0 || x >= nx || y >= ny) return;
  const float value = mShownImage->PixelAmplitude(x, y);
  if (!array->isComplex) PostCursorInfo(x, y, value);
  else PostCursorInfo(x, y, value, float(mShownImage->PixelPhase(x, y) * 180.0 / M_PI));
}

// ---- release ---------------------------------------------------------------------------------

void TImageWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!mMouseEnabled) return;
  if (mDoubleClickPending) {
    mDoubleClickPending = false;
    mMouseDown = false;
    return;
  }
  if (mMouseDown) releaseWithTool(GetCurrentTool(), roundedPoint(event->position()), event);
  mMouseDown = mSecondMouseDown = false;
  if (mSelection && mCurrentObject == mSelection) {
    mSelection->Select(true);
    mCurrentObject = nullptr;
    update();
  }
}

void TImageWidget::finishLine(unsigned int kind) {
  auto* line = mDisplayList ? dynamic_cast<TLine*>(mDisplayList->GetObjectOfType(kind, 0)) : nullptr;
  if (line && !line->mFinished) {
    if (line->GetLength() >= kShortestLine) {
      line->mFinished = true;
      line->Select(true);
      mCurrentObject = line;
      SetCurrentTool(kPointerTool);
    } else {
      if (mCurrentObject == line) mCurrentObject = nullptr;
      if (mPressedObject == line) mPressedObject = nullptr;
      mDisplayList->RemoveObject(line);
    }
  }
  update();
}

void TImageWidget::releaseWithTool(int tool, QPoint p, QMouseEvent* event) {
  TMessage changed(this, kSelectionChanged, this);
  switch (tool) {
  case kPointerTool:
    if (mSelection && mSelection->IsSelected()) {
      const bool moved = mSelection->hasMoved;
      mSelection->mouseReleaseEvent(event, 0);
      mSelection->Select(true);
      if (moved) {
        mSelection->hasMoved = false;
        BroadCastMessage(changed);
        sendLinkedTransform(false);
      }
    } else if (mCurrentObject && mCurrentObject != mSelection) {
      mCurrentObject->mouseReleaseEvent(event, 0);
      // A drag changed the mask without a word; its listeners hear it now.
      if (auto* mask = dynamic_cast<TMask*>(mCurrentObject)) mask->SendMaskChanged();
    }
    update();
    break;
  case kZoomTool:
    DoMagnifyingGlass(p);
    update();
    break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    if (mSelection) {
      const FRect& r = mSelection->selectionRect;
      if (r.left != r.right && r.top != r.bottom) {
        if (!mSelection->IsDefined()) {
          mSelection->SetDefined(true, mShiftDown);
          SetCurrentTool(kPointerTool);
        }
        mSelection->mouseReleaseEvent(event, 0);
        mSelection->Select(true);
      } else {
        if (mCurrentObject == mSelection) mCurrentObject = nullptr;
        DeleteSelection();
      }
      BroadCastMessage(changed);
      sendLinkedTransform(false);
    }
    update();
    break;
  case kPolygonSelectionTool:
    if (mSelection && mSelection->IsDefined()) {
      mSelection->SetDefined(true, false);
      SetCurrentTool(kPointerTool);
      BroadCastMessage(changed);
      sendLinkedTransform(false);
    }
    update();
    break;
  case kRulerTool: finishLine(FourCharCode("rulr")); break;
  case kLineTool: finishLine(FourCharCode("line")); break;
  case kLineTraceTool: finishTrace(); break;
  default: break;
  }
}

void TImageWidget::finishTrace() {
  auto* trace = mDisplayList ? dynamic_cast<TLineTrace*>(mDisplayList->GetObjectOfType(FourCharCode("trac"), 0)) : nullptr;
  if (!trace || trace != mCurrentObject) return;
  if (trace->finishCreate()) {
    AddListener(trace, kImageReplacedMessage);
    AddListener(trace, kComplexModeChangedMessage);
    trace->AddListener(this, kLineTraceMarkersMessage);
    SetCurrentTool(kPointerTool);
  } else {
    // Too short: the trace has logged why.
    mCurrentObject = nullptr;
    if (mPressedObject == trace) mPressedObject = nullptr;
    mDisplayList->RemoveObject(trace);
  }
  update();
}

// ---- double click ----------------------------------------------------------------------------

void TImageWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (mDoubleClickFunction && mDoubleClickFunction(mDoubleClickContext, this)) {
    event->accept();
    return;
  }
  if (!mDoubleClickEnabled || !mMouseEnabled) return;
  mDoubleClickPending = true;
  const int tool = GetCurrentTool();
  if (tool == kPolygonSelectionTool && mSelection && !mSelection->IsDefined()) {
    mSelection->SetDefined(true, false);
    update();
    SetCurrentTool(kPointerTool);
    return;
  }
  if (tool == kZoomTool) {
    ResetPanAndZoom();
    BroadcastGeometry();
    update();
    return;
  }
  if (tool == kPointerTool && mCurrentObject) {
    mCurrentObject->mouseDoubleClickEvent(event, 0);
    update();
    return;
  }
  openShownCopy();
}

void TImageWidget::openShownCopy() {
  // A copy of the shown image (stacks and volumes of copies are opened by
  // the stack windows).
  if (!mShownImage) return;
  auto* copy = new TImage(mShownImage, static_cast<const TRect*>(nullptr));
  copy->SetName(mShownImage->GetName());
  copy->mSurveyMode = kSurveyEntireImage;
  copy->Display(nullptr, nullptr);
  if (!copy->GetWindow()) delete copy;
}

// ---- keys ------------------------------------------------------------------------------------

void TImageWidget::sendLinkedTransform(bool wholeImageWithoutSelection) {
  if (!IsAnyoneListeningToMessage(kLinkedTransform) || !mShownImage) return;
  std::unique_ptr<TImage> copy;
  try {
    if (mSelection) {
      TRect r(mSelection->selectionRect);
      copy = std::make_unique<TImage>(mShownImage, &r);
    } else if (wholeImageWithoutSelection) {
      copy = std::make_unique<TImage>(mShownImage, static_cast<const TRect*>(nullptr));
    }
    if (!copy) return;
    copy->FFT();
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making the linked Fourier transform"));
    return;
  }
  TMessage message(this, kLinkedTransform, copy.get());
  BroadCastMessage(message);
}

void TImageWidget::keyPressEvent(QKeyEvent* event) {
  if (!mShownImage) {
    event->ignore();
    return;
  }
  ReadModifiers(event->modifiers());
  if (!mKeysEnabled) {
    event->ignore();
    return;
  }
  if (mOptionDown && GetCurrentTool() == kZoomTool) setCursor(magnifierCursor(true));
  const int key = event->key();
  if (!mShownImage->keyPressEvent(event)) {
    if (key == Qt::Key_X || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      if (IsAnyObjectSelected()) {
        DeleteSelectedObjects();
        mCurrentObject = nullptr;
        update();
      } else if (mSelection && mSelection->IsSelected()) {
        DeleteSelection();
        update();
        TMessage changed(this, kSelectionChanged, this);
        BroadCastMessage(changed);
        if (IsAnyoneListeningToMessage(kLinkedTransform)) {
          TMessage gone(this, kLinkedTransform, nullptr);
          BroadCastMessage(gone);
        }
      }
    } else if (isArrow(key)) {
      const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
      const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
      if (IsAnyObjectSelected()) {
        ShiftSelectedObjects(short(dx), short(dy));
        update();
      } else if (mSelection && mSelection->IsSelected()) {
        mSelection->Shift(dx, dy);
        update();
        TMessage changed(this, kSelectionChanged, this);
        BroadCastMessage(changed);
        sendLinkedTransform(false);
      }
    } else {
      TrackModifierKey(key, true);
    }
  }
  if (!isArrow(key)) return;
  const unsigned int kind = mShownImage->GetType();
  if (kind == FourCharCode("sect") && mVolume) {
    delete mImage;
    mImage = mShownImage =
        mVolume->GetImage(std::clamp(mVolume->currentPosition, 0, std::max(0, mVolume->depth - 1)));
    if (!mImage) return;
    mImage->SetDrawingArea(this);
    mImage->Update(true);
    TMessage message(this, FourCharCode("chIM"), mImage);
    BroadCastMessage(message);
    showDisplaySettings(mImage);
    update();
    Q_EMIT currentImageIndex(mVolume->currentPosition);
  } else if (kind == FourCharCode("stkI")) {
    if (IsAnyoneListeningToMessage(kLinkedTransform)) {
      sendLinkedTransform(true);
      return;
    }
    Q_EMIT currentImageIndex(mShownImage->mImageStack ? mShownImage->mImageStack->mCurrentPosition : 0);
  }
}

void TImageWidget::keyReleaseEvent(QKeyEvent* event) {
  ReadModifiers(event->modifiers());
  if (!mKeysEnabled) return;
  const int key = event->key();
  if (key == Qt::Key_Shift) mShiftDown = false;
  else if (key == Qt::Key_Control) mControlDown = false;
  else if (key == Qt::Key_Alt || key == kOptionKey) {
    if (GetCurrentTool() == kZoomTool) setCursor(magnifierCursor(false));
    mOptionDown = false;
  }
}

// ---- context menu and display modes ----------------------------------------------------------

void TImageWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (mCurrentObject && mCurrentObject->contextMenuEvent(event)) {
    mCurrentObject = nullptr;
    update();
    return;
  }
  if (!mImage) return; // a series has no single image
  if (mImage->contextMenuEvent(event)) return;
  const TArray* array = mImage->GetArray();
  if (!array || !array->isComplex) return;
  event->accept();
  std::unique_ptr<QMenu> menu(new QMenu);
  const char* const texts[] = {"Display Modulus", "Display Phase", "Display Modulus Square", "Display Real Part",
                               "Display Imaginary Part"};
  for (int mode = 1; mode <= 5; ++mode) {
    QAction* entry = menu->addAction(tr(texts[mode - 1]));
    entry->setCheckable(true);
    entry->setChecked(mImage->mComplexDisplayMode == mode);
    connect(entry, &QAction::triggered, this, [this, mode] { setComplexDisplayMode(mode); });
  }
  menu->popup(event->globalPos());
  menu->exec();
}

void TImageWidget::setComplexDisplayMode(int mode) {
  if (!mImage) return;
  mImage->mComplexDisplayMode = mode;
  mImage->Update(true);
  showDisplaySettings(mImage);
  TMessage message(this, FourCharCode("chCM"), mImage);
  BroadCastMessage(message);
  update();
}

// ---- reports and calibration -----------------------------------------------------------------

void TImageWidget::doReportMeanStdDeviation() {
  if (!mImage) return;
  const unsigned int kind = mImage->GetType();
  if (kind == FourCharCode("sect")) {
    if (!mVolume || !mVolume->array) return;
    const VolumeStatistics s = statisticsOf(*mVolume->array);
    ReportCut("Mean = %f\nStdv = %.2f\n", double(float(s.mean)), double(float(s.stdv)));
  } else if (kind == FourCharCode("imag") || kind == FourCharCode("stkI")) {
    TArray* a = mImage->GetArray();
    if (!a) return;
    ReportCut("Mean = %f\nStdv = %.2f\n", double(float(a->Mean())), double(float(a->Stdv())));
  }
}

void TImageWidget::doReportMinMax() {
  if (!mShownImage) return;
  const unsigned int kind = mShownImage->GetType();
  if (kind == FourCharCode("sect")) {
    if (!mVolume || !mVolume->array) return;
    const VolumeStatistics s = statisticsOf(*mVolume->array);
    ReportCut("Min = %f at (%d,%d,%d)\nMax = %f at (%d,%d,%d)\n", double(s.min), s.minAt[0], s.minAt[1], s.minAt[2],
              double(s.max), s.maxAt[0], s.maxAt[1], s.maxAt[2]);
  } else if (kind == FourCharCode("imag") || kind == FourCharCode("stkI")) {
    TArray* a = mShownImage->GetArray();
    if (!a) return;
    int maxX = 0, maxY = 0, minX = 0, minY = 0;
    const float max = a->Max(&maxX, &maxY);
    const float min = a->Min(&minX, &minY);
    ReportCut("Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n", double(min), minX, minY, double(max), maxX, maxY);
  }
}

void TImageWidget::doReportAllStatistics() {
  if (!mShownImage) return;
  const unsigned int kind = mShownImage->GetType();
  if (kind == FourCharCode("sect")) {
    if (!mVolume || !mVolume->array) return;
    const TArray3D& v = *mVolume->array;
    const VolumeStatistics s = statisticsOf(v);
    const float sum = float(s.mean) * float(v.nx) * float(v.ny) * float(v.nz);
    ReportCut("Min = %f at (%d,%d,%d)\nMax = %f at (%d,%d,%d)\nMean = %f\nStdv = %.2f\nSum = %.2f\n", double(s.min),
              s.minAt[0], s.minAt[1], s.minAt[2], double(s.max), s.maxAt[0], s.maxAt[1], s.maxAt[2],
              double(float(s.mean)), double(float(s.stdv)), double(sum));
  } else if (kind == FourCharCode("imag") || kind == FourCharCode("stkI")) {
    TArray* a = mShownImage->GetArray();
    if (!a) return;
    int maxX = 0, maxY = 0, minX = 0, minY = 0;
    const float max = a->Max(&maxX, &maxY);
    const float min = a->Min(&minX, &minY);
    const float mean = float(a->Mean()), stdv = float(a->Stdv());
    const float sum = mean * float(a->width) * float(a->height);
    ReportCut("Min = %f at (%d,%d)\nMax = %f at (%d,%d)\nMean = %f\nStdv = %.2f\nSum = %.2f\n", double(min), minX, minY,
              double(max), maxX, maxY, double(mean), double(stdv), double(sum));
  }
}

void TImageWidget::doCalibrate() {
  auto* line = dynamic_cast<TLine*>(mCurrentObject);
  if (!line || !mImage || !GetImageInteractionHooks().calibrate) return;
  const float length = line->GetLength();
  if (!GetImageInteractionHooks().calibrate(mImage, length, this)) return;
  line->mCalibrationFactor = mImage->mCalibrationX;
  line->mCalibrationUnit = mImage->mCalibrationUnit;
  update();
}
