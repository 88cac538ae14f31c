#include "analysis/ui/crystallography/TLatticeImageWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "gui/TImageControlWindow.h"
#include "image/ImagePalette.h"
#include "image/ImageWindowHooks.h"
#include "image/PeakAnnotations.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/DiffractionSpots.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"

namespace {

QCursor cursorFrom(const char* bitmap, const char* mask) {
  const QBitmap picture(QString::fromLatin1(bitmap));
  const QBitmap shape(QString::fromLatin1(mask));
  return QCursor(picture, shape, picture.width() / 2, picture.height() / 2);
}

constexpr unsigned int kPeakListType = ('p' << 24) | ('k' << 16) | ('L' << 8) | 's';

} // namespace

QCursor SpotSelectionCursor() {
  return cursorFrom(":/Images/spotSelectionCursor.png", ":/Images/spotSelectionCursorMask.png");
}

QCursor CrossHairCursor() { return cursorFrom(":/Images/crossHairCursor.png", ":/Images/crossHairCursorMask.png"); }

TLatticeImageWidget::TLatticeImageWidget(LatticeViewKind kind, QWidget* parent) : TImageWidget(parent), mKind(kind) {
  if (kind == LatticeViewKind::Crisp || kind == LatticeViewKind::PhaseAlign) drawLattice = false, drawPeaks = true;
  if (kind == LatticeViewKind::Diffraction) drawLattice = false;
  if (kind == LatticeViewKind::PhaseAlign) setCursor(Qt::OpenHandCursor);
}

TLatticeImageWidget::~TLatticeImageWidget() {
  RemoveCRISPAnnotations();
  delete lattice;
  delete peakAnnotations;
  delete peakList;
  delete missingPeakList;
}

// ---- what the kinds change ---------------------------------------------------------------------

bool TLatticeImageWidget::takesAltClicks() const {
  return mKind == LatticeViewKind::Crisp || mKind == LatticeViewKind::Diffraction;
}

bool TLatticeImageWidget::handlesTool(int tool) const {
  if (IsDiffractionView()) return tool >= 1 && tool <= 5;
  return tool >= 1 && tool <= 3;
}

void TLatticeImageWidget::enableControl(const char* name, bool on) {
  if (!window || !window->LatticeForm()) return;
  if (auto* w = window->LatticeForm()->findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(on);
}

void TLatticeImageWidget::checkControl(const char* name, bool on) {
  if (!window || !window->LatticeForm()) return;
  if (auto* b = window->LatticeForm()->findChild<QAbstractButton*>(QString::fromLatin1(name))) b->setChecked(on);
}

void TLatticeImageWidget::removeObject(TObject* object) {
  if (!object || !mDisplayList || !mDisplayList->FindObject(object)) return;
  if (mCurrentObject == object) mCurrentObject = nullptr;
  mDisplayList->RemoveObject(object);
}

// ---- clicks ------------------------------------------------------------------------------------

void TLatticeImageWidget::mousePressEvent(QMouseEvent* event) {
  if (!window || !GetShownImage()) return;
  const bool alt = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
  const int tool = window->CurrentLatticeTool();
  const bool latticeClick = handlesTool(tool) && (!alt || takesAltClicks()) && event->button() == Qt::LeftButton;
  QPoint p(inear(event->position().x()), inear(event->position().y()));
  WindowToImagePoint(p);
  if (latticeClick) {
    if (IsDiffractionView() && tool == 4) addPeak(p);
    else if (IsDiffractionView() && tool == 5) excludePeak(p);
    else if (tool == 3 && !IsDiffractionView()) setRadius(p);
    else markSpot(tool, p);
    return;
  }
  if (tool > 5 && IsDiffractionView()) return;
  if (mKind == LatticeViewKind::Fourier && tool == 0 && !alt && pickReflection(p)) return;
  TImageWidget::mousePressEvent(event);
}

void TLatticeImageWidget::markSpot(int spot, QPoint at) {
  TImage* image = GetShownImage();
  DrawImageDisplaySettings(image, false);
  TAnnotationTextRect** marker = nullptr;
  SpotCoordinates* position = nullptr;
  bool* marked = nullptr;
  if (IsDiffractionView()) {
    if (!eddRecord) eddRecord = new TEDDRecord;
    TAnnotationTextRect** markers[3] = {&eddRecord->spot1Marker, &eddRecord->spot2Marker, &eddRecord->spot3Marker};
    SpotCoordinates* positions[3] = {&eddRecord->spot1Position, &eddRecord->spot2Position, &eddRecord->spot3Position};
    bool* flags[3] = {&eddRecord->spot1Marked, &eddRecord->spot2Marked, &eddRecord->spot3Marked};
    marker = markers[spot - 1], position = positions[spot - 1], marked = flags[spot - 1];
  } else {
    if (!crispRecord) crispRecord = new TCRISPRecord;
    marker = spot == 1 ? &crispRecord->spot1Marker : &crispRecord->spot2Marker;
    position = spot == 1 ? &crispRecord->spot1Position : &crispRecord->spot2Position;
    marked = spot == 1 ? &crispRecord->spot1Marked : &crispRecord->spot2Marked;
  }
  if (*marked) {
    removeObject(*marker);
    *marker = nullptr;
    *marked = false;
  }
  TRect search(at.x() - 3, at.y() - 3, at.x() + 3, at.y() + 3);
  FPoint centre;
  const float value = FindPeak(image, &search, &centre, true);
  if (value == 0.0f) {
    Report("Could not decode a peak at the clicked position");
    QApplication::beep();
    update();
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "\nCenter of spot is %.2f,%.2f\n", centre.x, centre.y);
  Report(line);
  const bool fourier = mKind == LatticeViewKind::Fourier;
  if (fourier && spot == 1) enableControl("resetLattice", true), checkControl("showAnnotations", true);
  static const char* const texts[3] = {"1", "2", "3"};
  TRGBColor* colours[3] = {&RGBred, &RGBblue, &RGBgreen};
  *marker = new TAnnotationTextRect(texts[spot - 1], inear(centre.x - 4), inear(centre.y - 4), inear(centre.x + 4),
                                    inear(centre.y + 4), colours[spot - 1]);
  position->x = centre.x;
  position->y = centre.y;
  AddObject(*marker);
  *marked = true;
  if (fourier && spot == 2) enableControl("resetLattice", true), checkControl("showAnnotations", true);
  if (mKind == LatticeViewKind::Crisp || mKind == LatticeViewKind::PhaseAlign) enableControl("reset", true);

  if (IsDiffractionView()) {
    const bool m1 = eddRecord->spot1Marked, m2 = eddRecord->spot2Marked, m3 = eddRecord->spot3Marked;
    const bool others = spot == 1 ? m2 && m3 : spot == 2 ? m1 && m3 : m1 && m2;
    if (others) enableControl("findLattice", true);
    window->setCurrentTool(others || spot == 3 ? 0 : spot + 1);
  } else {
    const bool other = spot == 1 ? crispRecord->spot2Marked : crispRecord->spot1Marked;
    if (other) {
      window->notifyLatticeDefined();
      const bool circle = crispRecord->radiusCircle &&
                          (!fourier || (mDisplayList && mDisplayList->FindObject(crispRecord->radiusCircle)));
      window->setCurrentTool(circle ? 0 : 3);
    } else {
      window->setCurrentTool(spot == 1 ? 2 : 1);
    }
    if (fourier && window->CurrentLatticeTool() != 0) setCursor(SpotSelectionCursor());
  }
  update();
}

void TLatticeImageWidget::setRadius(QPoint at) {
  if (!crispRecord) crispRecord = new TCRISPRecord;
  const bool fourier = mKind == LatticeViewKind::Fourier;
  if (crispRecord->radiusCircle) removeObject(crispRecord->radiusCircle);
  crispRecord->radiusCircle = nullptr;
  if (fourier) enableControl("resetLattice", true), checkControl("showAnnotations", true);
  else enableControl("reset", true);
  TImage* image = GetShownImage();
  const double dx = at.x() - image->mWidth / 2, dy = at.y() - image->mHeight / 2;
  crispRecord->crispRadius = float(std::sqrt(dx * dx + dy * dy));
  auto* circle = new TAnnotationCircle(image->mWidth / 2, image->mHeight / 2, inear(crispRecord->crispRadius), &RGBgreen);
  crispRecord->radiusCircle = circle;
  AddObject(circle);
  window->setCurrentTool(0);
  window->setCrispRadius();
  update();
}

void TLatticeImageWidget::clearPeakSelection() {
  if (selectedPeakIndex != -1 || selectedPeak) {
    if (peakList) peakList->deselectAllPeaks();
    if (missingPeakList) missingPeakList->deselectAllPeaks();
  }
  selectedPeak = nullptr;
}

bool TLatticeImageWidget::pickReflection(QPoint at) {
  if (!peakList) return false;
  TPeak* peak = peakList->GetPeak(at);
  if (!peak) {
    const bool hadSelection = selectedPeakIndex != -1 || selectedPeak;
    clearPeakSelection();
    if (hadSelection) update();
    selectedPeakIndex = -1;
    return false;
  }
  const int n = peakList->GetNumberedPeak(at);
  char line[160];
  std::snprintf(line, sizeof line, "Peak Position # %d h,k = [%d,%d] at %.2f, %.2f  Value = %.0f\n", n, peak->h,
                peak->k, peak->x, peak->y, double(peak->value));
  Report(line);
  if (n != selectedPeakIndex) {
    clearPeakSelection();
    peak->selected = true;
    selectedPeakIndex = n;
    selectedPeak = peak;
    selectAllSymmetryRelatedPeaks();
    update();
    window->selectPeakInPeakTable(n);
  }
  return true;
}

void TLatticeImageWidget::selectAllSymmetryRelatedPeaks() {
  const int group = window ? window->CurrentPlaneGroup() : 0;
  if (group < 1 || group > 22 || !lattice || !selectedPeak) return;
  int hs[kMaxClassMembers], ks[kMaxClassMembers], codes[kMaxClassMembers], n = 0;
  const int h = selectedPeak->h, k = selectedPeak->k;
  equiv2(hs, ks, codes, h, k, n, gPlaneGroupSymbols[group - 1]);
  static const char* const gUnits[6] = {"pixel", "Ang", "nm", "1/pixel", "1/Ang", "1/nm"};
  static const char* const dUnits[6] = {"1/pixel", "1/Ang", "1/nm", "pixel", "Ang", "nm"};
  const int unit = std::clamp(int(lattice->calibrationUnit), 0, 5);
  const double g = lattice->GetCalibratedLength(h, k);
  char text[200];
  std::snprintf(text, sizeof text, "[%d,%d] g = %.3f %s , d = %.3f %s : number of symmetry related peaks = %d", h, k,
                g, gUnits[unit], g != 0.0 ? 1.0 / g : 0.0, dUnits[unit], n);
  window->WriteLatticeInfo(text);
  for (int i = 0; i < n; ++i) {
    if (codes[i] == 0) continue;
    if (TPeak* present = peakList->GetPeak(hs[i], ks[i])) {
      present->selected = true;
    } else if (missingPeakList) {
      if (TPeak* missing = missingPeakList->GetPeak(hs[i], ks[i])) {
        missing->selected = true;
      } else {
        auto* added = new TPeak(lattice->origin.x + hs[i] * lattice->u.x + ks[i] * lattice->v.x,
                                lattice->origin.y + hs[i] * lattice->u.y + ks[i] * lattice->v.y, 0.0f);
        added->h = hs[i];
        added->k = ks[i];
        missingPeakList->AddPeak(added);
        added->selected = true;
      }
    }
  }
}

void TLatticeImageWidget::selectPeak(QModelIndex index) {
  const int r = index.row();
  if (!peakList || r == selectedPeakIndex) return;
  TPeak* peak = peakList->GetPeak(r);
  if (!peak) return;
  if (selectedPeak) selectedPeak->selected = false;
  peak->selected = true;
  selectedPeak = peak;
  selectedPeakIndex = r;
  update();
  if (window) window->selectPeakInPeakTable(r);
}

// ---- the diffraction view's peaks ------------------------------------------------------------

void TLatticeImageWidget::rebuildSpotBoxes() {
  UpdatePeakBoxes(window ? window->FoundSpots() : nullptr);
}

void TLatticeImageWidget::addPeak(QPoint at) {
  TPeakList* spots = window->FoundSpots();
  TImage* motif = window->AveragePeakMotif();
  if (!spots || !motif || !lattice) return;
  if (TPeak* near = spots->GetPeak(at)) {
    near->mark = 1;
  } else {
    TPoint point(at);
    TPeak* found = FindDiffractionSpotAtLatticePoint(point, GetShownImage(), lattice, motif);
    if (!found) return;
    found->mark = 1;
    spots->AddPeak(found);
  }
  rebuildSpotBoxes();
}

void TLatticeImageWidget::excludePeak(QPoint at) {
  TPeakList* spots = window->FoundSpots();
  if (!spots) return;
  TPeak* near = spots->GetPeak(at);
  if (!near) return;
  near->mark = 2;
  rebuildSpotBoxes();
}

// ---- lists, lattice and record ---------------------------------------------------------------

namespace {

// A copy in the list's own order, so that reflection n of the view is row
// n of the window's table (the list adds at its front).
TPeakList* shownCopy(TPeakList* list, TObjectSurface* area, TRGBColor& colour) {
  auto* copy = new TPeakList;
  for (int i = list->NumberOfPeaks() - 1; i >= 0; --i) copy->AddPeak(*list->GetPeak(i));
  copy->SetDrawingArea(area);
  copy->markerStyle = 2;
  copy->markerSize = 3;
  copy->markerColor = colour;
  return copy;
}

} // namespace

void TLatticeImageWidget::UpdatePeakAnnotations(TPeakList* list) {
  delete peakList;
  peakList = nullptr;
  selectedPeak = nullptr;
  if (!list) return;
  peakList = shownCopy(list, this, RGByellow);
  selectedPeakIndex = -1;
  update();
}

void TLatticeImageWidget::UpdateMissingPeakAnnotations(TPeakList* list) {
  delete missingPeakList;
  missingPeakList = nullptr;
  if (!list) return;
  missingPeakList = shownCopy(list, this, RGBcyan);
  update();
}

void TLatticeImageWidget::UpdatePeakBoxes(TPeakList* list) {
  delete peakAnnotations;
  peakAnnotations = list ? new TPeakAnnotations(static_cast<TObjectSurface*>(this), list, 3) : nullptr;
  update();
}

void TLatticeImageWidget::SetLattice(TLattice* newLattice) {
  if (newLattice == lattice) return;
  delete lattice;
  lattice = newLattice;
  drawLattice = false;
  if (lattice) lattice->SetDrawingArea(this);
}

void TLatticeImageWidget::RemoveCRISPAnnotations() {
  if (crispRecord) {
    removeObject(crispRecord->spot1Marker);
    removeObject(crispRecord->spot2Marker);
    removeObject(crispRecord->radiusCircle);
    delete crispRecord;
    crispRecord = nullptr;
  }
  if (eddRecord) {
    removeObject(eddRecord->spot1Marker);
    removeObject(eddRecord->spot2Marker);
    removeObject(eddRecord->spot3Marker);
    delete eddRecord;
    eddRecord = nullptr;
  }
  update();
}

void TLatticeImageWidget::resetLatticeDefine() {
  RemoveCRISPAnnotations();
  if (mKind == LatticeViewKind::Fourier) {
    if (mDisplayList) mDisplayList->RemoveAllObjects();
    mCurrentObject = nullptr;
    delete peakList;
    delete missingPeakList;
    peakList = missingPeakList = nullptr;
    selectedPeak = nullptr;
    selectedPeakIndex = -1;
    enableControl("resetLattice", false);
    checkControl("showAnnotations", true);
    drawAnnotations = true;
  } else {
    enableControl("reset", false);
  }
  if (window) window->setCurrentTool(0);
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
  update();
}

void TLatticeImageWidget::SetCursor() {
  if (mKind != LatticeViewKind::Crisp || !window) return;
  const int tool = window->CurrentLatticeTool();
  if (tool < 1 || tool > 3) return;
  setCursor(CrossHairCursor());
  update();
}

// ---- display slots -------------------------------------------------------------------------------

void TLatticeImageWidget::setGrayScale() {
  if (GetShownImage()) SetGrayScalePalette(GetShownImage());
  update();
}

void TLatticeImageWidget::setBlackbody() {
  if (GetShownImage()) SetBlackBodyPalette(GetShownImage());
  update();
}

void TLatticeImageWidget::setAnnotationDisplay(bool on) {
  drawAnnotations = on;
  update();
}

void TLatticeImageWidget::setPeaksDisplay(bool on) {
  drawPeaks = on;
  update();
}

void TLatticeImageWidget::setLatticeDisplay(bool on) {
  drawLattice = on;
  update();
}

void TLatticeImageWidget::showIndicies(bool on) {
  drawIndices = on;
  update();
}

void TLatticeImageWidget::setShowPeaks(bool on) {
  if (peakAnnotations) drawPeaks = on;
  update();
}

void TLatticeImageWidget::enterEvent(QEnterEvent* event) {
  if (mKind == LatticeViewKind::Crisp) SetCursor();
  TImageWidget::enterEvent(event);
}

void TLatticeImageWidget::leaveEvent(QEvent* event) {
  if (mKind == LatticeViewKind::Crisp || IsDiffractionView()) setCursor(Qt::ArrowCursor);
  TImageWidget::leaveEvent(event);
}

// ---- geometry and painting -------------------------------------------------------------------

double TLatticeImageWidget::FittingMagnification(double maxLength) const {
  TImage* image = GetShownImage();
  if (!image || image->mWidth <= 0 || image->mHeight <= 0) return 1.0;
  double m = std::min(float(width()) / float(image->mWidth), float(height()) / float(image->mHeight));
  const int unit = image->mCalibrationUnit;
  if (maxLength != -1.0 && (unit == 4 || unit == 5)) {
    const double s = unit == 5 ? image->mCalibrationX / 10.0 : image->mCalibrationX;
    m = m / (maxLength / (image->mWidth / 2 * s));
  }
  return m;
}

void TLatticeImageWidget::applyFit() {
  TImage* image = GetShownImage();
  if (!image) return;
  const double m = FittingMagnification(maxGVector);
  mCentreX = width() / 2.0;
  mCentreY = height() / 2.0;
  mMagnification = m;
  mOriginX = int(mCentreX - image->mWidth * m / 2.0);
  mOriginY = int(mCentreY - image->mHeight * m / 2.0);
}

void TLatticeImageWidget::resizeEvent(QResizeEvent* event) {
  TImageWidget::resizeEvent(event);
  if (!GetShownImage()) return;
  if (mKind == LatticeViewKind::Fourier || mKind == LatticeViewKind::Crisp) {
    applyFit();
    update();
  }
}

void TLatticeImageWidget::drawIndexLabels(QPainter& painter) {
  const double z = mMagnification;
  QFont font = painter.font();
  font.setPointSize(std::max(1, inear(4.0 * z)));
  painter.setFont(font);
  painter.setPen(QColor::fromRgbF(RGBorange.red, RGBorange.green, RGBorange.blue));
  const int shift = int(peakList->markerSize * z) + 2;
  for (int i = 0; i < peakList->NumberOfPeaks(); ++i) {
    const TPeak* peak = peakList->GetPeak(i);
    const QString text = QString::asprintf("[%d,%d]", peak->h, peak->k);
    painter.drawText(QPointF(ObjectToScreenX(peak->x) + shift, ObjectToScreenY(peak->y)), text);
  }
}

void TLatticeImageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect view(0, 0, width(), height());
  painter.fillRect(view, Qt::white);
  const bool fourier = mKind == LatticeViewKind::Fourier;
  auto frame = [&] {
    if (fourier) frameRect(painter, const_cast<QRect&>(view), &RGBwhite, 2.0f);
    else frameRect(painter, const_cast<QRect&>(view), 2.0f);
  };
  TImage* image = GetShownImage();
  if (!image) {
    frame();
    return;
  }
  const int left = inear(mOriginX), top = inear(mOriginY);
  mImageRect = QRect(QPoint(left, top), QPoint(left + inear(image->mWidth * mMagnification),
                                                top + inear(image->mHeight * mMagnification)));
  image->SetObjectRect(&mImageRect);
  TRect source = image->imageRect();
  TRect destination(mImageRect);
  image->Draw(painter, source, destination, false);
  frame();
  painter.setClipRect(mImageRect, Qt::ReplaceClip);
  if (!fourier || drawAnnotations) DrawObjects(painter);
  if (mSelection) {
    mSelection->mRealRect = FRect(mImageRect);
    mSelection->Draw(painter);
  }
  if (drawLattice && lattice) lattice->Draw2DGrid(painter, image);
  if (fourier) {
    if (drawPeaks && peakList) {
      peakList->Draw(painter);
      if (missingPeakList) missingPeakList->Draw(painter);
      if (drawIndices) drawIndexLabels(painter);
    }
  } else if (drawPeaks && peakAnnotations) {
    peakAnnotations->Draw(painter);
  }
  painter.setClipRect(view, Qt::ReplaceClip);
  if (mKind != LatticeViewKind::PhaseAlign) frame();
}
