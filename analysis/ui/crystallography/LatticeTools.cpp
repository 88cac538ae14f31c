#include "analysis/ui/crystallography/LatticeTools.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <cmath>
#include <memory>

#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/Colors.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ui/dialogs/ComboBoxEntries.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/DiffractionSpots.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"

namespace {

double length(const FPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// The angle between the lattice vectors in degrees (90 for perpendicular).
double angleBetween(const FPoint& a, const FPoint& b) {
  const double dot = a.x * b.x + a.y * b.y;
  if (dot == 0.0) return 90.0;
  return std::acos(dot / (length(a) * length(b))) * 90.0 / std::asin(1.0);
}

} // namespace

TLatticeTools::TLatticeTools(LatticeWindowKind kind, QWidget* form, TLatticeImageWidget* view)
    : mKind(kind), mForm(form), mView(view) {}

float PrepareLatticeTransform(TImage* image, double& reciprocalCalibration, int& reciprocalUnit) {
  const double mean = image->GetArray()->Mean(nullptr);
  image->mMean = mean;
  image->Mask(1, 0, 0);
  image->FFT();
  *image->GetArray()->GetRealHK(0, 0) = 0.0f;
  *image->GetArray()->GetImagHK(0, 0) = 0.0f;
  reciprocalCalibration = image->mCalibrationX;
  reciprocalUnit = image->mCalibrationUnit;
  if (reciprocalUnit == kInverseNanometer) {
    reciprocalUnit = kInverseAngstrom;
    reciprocalCalibration /= 10.0;
  }
  return float(mean);
}

void TLatticeTools::ShowTransform(TLatticeImageWidget* view, TLatticeToolHost* host, TImage* image, double calibration,
                                  int unit) {
  transform = image;
  reciprocalCalibration = calibration;
  reciprocalUnit = unit;
  view->SetImage(image, false);
  view->mZoomEnabled = true;
  view->window = host;
  view->maxGVector = 2.0;
  SetView(view);
}

void TLatticeTools::setShowLattice(bool on) {
  latticeShown = on;
  if (mView && mView->lattice) {
    mView->drawLattice = on;
    mView->update();
  }
}

template <class T> T* TLatticeTools::control(const char* name) const {
  return mForm ? mForm->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void TLatticeTools::enable(const char* name, bool on) const {
  if (auto* w = control<QWidget>(name)) w->setEnabled(on);
}

void TLatticeTools::check(const char* name, bool on) const {
  if (auto* b = control<QAbstractButton>(name)) b->setChecked(on);
}

void TLatticeTools::setText(const char* name, const char* text) const {
  if (auto* l = control<QLabel>(name)) l->setText(QString::fromLatin1(text));
}

int TLatticeTools::readIndex(const char* name) const {
  auto* field = control<QLineEdit>(name);
  return field ? field->text().trimmed().toInt() : 0;  // not an integer: 0
}

void TLatticeTools::refresh() {
  if (!mView) return;
  crispRecord = mView->crispRecord;
  eddRecord = mView->eddRecord;
  lattice = mView->lattice;
}

// ---- tools -----------------------------------------------------------------------------------

const char* TLatticeTools::toolButton(int tool) const {
  static const char* const twoSpot[4] = {nullptr, "g1", "g2", "radius"};
  static const char* const threeSpot[6] = {nullptr, "g1", "g2", "g3", "addPeak", "deletePeak"};
  if (mKind == LatticeWindowKind::Quantification) return tool >= 1 && tool <= 5 ? threeSpot[tool] : nullptr;
  return tool >= 1 && tool <= 3 ? twoSpot[tool] : nullptr;
}

void TLatticeTools::setToolCursor(int tool, bool again) {
  if (!mView) return;
  if (tool == 0) {
    const bool hand = mKind == LatticeWindowKind::ImageProcessing || mKind == LatticeWindowKind::PhaseAlign;
    mView->setCursor(hand ? Qt::OpenHandCursor : Qt::ArrowCursor);
    return;
  }
  switch (mKind) {
  case LatticeWindowKind::FourierAnalysis: mView->setCursor(SpotSelectionCursor()); break;
  case LatticeWindowKind::ImageProcessing: mView->setCursor(CrossHairCursor()); break;
  case LatticeWindowKind::PhaseAlign: mView->setCursor(again ? CrossHairCursor() : SpotSelectionCursor()); break;
  case LatticeWindowKind::Quantification:
    if (tool == 5) mView->setCursor(Qt::ArrowCursor);
    else mView->setCursor(CrossHairCursor());
    break;
  }
}

// A press on a tool button toggles it and then comes here. Pressing the
// button of the tool in use releases it, unless the window had moved on to
// that tool by itself: then the press is the user's choice of it and arms it.
void TLatticeTools::setCurrentTool(int toolType) {
  if (toolType == currentTool && toolType != 0) {
    auto* button = control<QAbstractButton>(toolButton(toolType));
    if (button && button->isChecked()) {
      setToolCursor(toolType, true);
    } else if (button && !toolPressed) {
      button->setChecked(true);
      toolPressed = true;
    } else {
      currentTool = 0;
    }
  } else {
    if (auto* old = control<QAbstractButton>(toolButton(currentTool))) old->setChecked(false);
    auto* now = control<QAbstractButton>(toolButton(toolType));
    // Checked already: the press on it toggled it before this call.
    toolPressed = now && now->isChecked();
    if (now) now->setChecked(true);
    setToolCursor(toolType, false);
    currentTool = toolType;
  }
  if (currentTool == 0) setToolCursor(0, false);
  if (mKind == LatticeWindowKind::Quantification) {
    if (mView) mView->update();
  } else if (mKind != LatticeWindowKind::FourierAnalysis && repaintWindow) {
    repaintWindow();
  }
}

void TLatticeTools::notifyLatticeDefined() {
  enable("findLattice", true);
  if (mKind != LatticeWindowKind::Quantification) setCrispRadius();
}

void TLatticeTools::setCrispRadius() {
  refresh();
  if (!crispRecord || !crispRecord->radiusCircle) return;
  gDiffractionAperture = crispRecord->crispRadius;
  char text[32];
  std::snprintf(text, sizeof text, "%d", inear(crispRecord->crispRadius));
  setText("radiusValue", text);
}

void TLatticeTools::selectPeakInPeakTable(int row) {
  if (row == -1) return;
  if (auto* table = control<QTableWidget>("fourierCoefficientsTable")) {
    table->selectRow(row);
    table->viewport()->update();
  }
}

// ---- two spots -------------------------------------------------------------------------------

void TLatticeTools::doRefineLattice() {
  if (mKind == LatticeWindowKind::Quantification) {
    refresh();
    if (!eddRecord) {
      PutMessage("Internal Confusion!. Start analysis over again.");
      return;
    }
    eddRecord->spot1Indices = {double(readIndex("g1h")), double(readIndex("g1k"))};
    eddRecord->spot2Indices = {double(readIndex("g2h")), double(readIndex("g2k"))};
    eddRecord->spot3Indices = {double(readIndex("g3h")), double(readIndex("g3k"))};
    if (!DefineEDDLattice()) return;
    showThreeSpotParameters();
    for (const char* name : {"quantifyGroup", "extractCenteredPattern", "findPeaks", "showLattice", "deleteLattice"})
      enable(name, true);
    if (repaintWindow) repaintWindow();
    return;
  }
  refresh();
  if (crispRecord) {
    crispRecord->spot1Indices = {double(readIndex("g1h")), double(readIndex("g1k"))};
    crispRecord->spot2Indices = {double(readIndex("g2h")), double(readIndex("g2k"))};
  }
  if (!DefineCRISPLattice()) return;
  showTwoSpotParameters();
  static const char* const dependent[3] = {"quantifyPattern", "findMotif", "align"};
  enable(dependent[int(mKind)], true);
  enable("showLattice", true);
  enable("deleteLattice", true);
  enable("findLattice", false);
  if (mView && mView->lattice) {
    mView->drawLattice = true;
    mView->update();
  }
}

void TLatticeTools::showTwoSpotParameters() {
  refresh();
  if (!lattice || !transform) return;
  const FPoint a = lattice->u, b = lattice->v;
  const double la = length(a), lb = length(b);
  const double gammaStar = std::acos((a.x * b.x + a.y * b.y) / (la * lb)) * 90.0 / std::asin(1.0);
  const double sinG = std::sin(gammaStar * M_PI / 180.0);
  const double w = transform->mWidth, h = transform->mHeight, q = reciprocalCalibration;
  char text[6][48];
  if (mKind == LatticeWindowKind::PhaseAlign) {
    const float fa = float(la), fb = float(lb), fg = float(gammaStar);
    const float fs = std::sin(fg * float(M_PI) / 180.0f);
    std::snprintf(text[0], 48, "%.2f", double(fa));
    std::snprintf(text[1], 48, "%.2f", double(fb));
    std::snprintf(text[2], 48, "%.2f", double(fg));
    std::snprintf(text[3], 48, "%.2f", double(float(w) / (fa * fs)));
    std::snprintf(text[4], 48, "%.2f", double(float(h) / (fb * fs)));
    std::snprintf(text[5], 48, "%.2f", double(180.0f - fg));
  } else {
    const bool fourier = mKind == LatticeWindowKind::FourierAnalysis;
    const char* lengthFormat = fourier ? "%.4f" : "%.3f";
    std::snprintf(text[0], 48, lengthFormat, la * q);
    std::snprintf(text[1], 48, lengthFormat, lb * q);
    std::snprintf(text[2], 48, "%.3f", gammaStar);
    std::snprintf(text[3], 48, lengthFormat, (w / (la * sinG)) / (q * w));
    std::snprintf(text[4], 48, lengthFormat, (h / (lb * sinG)) / (q * w));
    std::snprintf(text[5], 48, "%.3f", 180.0 - gammaStar);
    const char* reciprocal = reciprocalUnit == 5 ? "1/nm" : reciprocalUnit == 4 ? "1/A" : nullptr;
    const char* direct = reciprocalUnit == 5 ? "nm" : reciprocalUnit == 4 ? "A" : nullptr;
    if (reciprocal) {
      setText("aStarLabel", reciprocal);
      setText("bStarLabel", reciprocal);
      setText("aLabel", direct);
      setText("bLabel", direct);
    }
  }
  const char* names[6] = {"aStar", "bStar", "gammaStar", "a", "b", "gamma"};
  for (int i = 0; i < 6; ++i) setText(names[i], text[i]);
}

bool TLatticeTools::DefineCRISPLattice() {
  refresh();
  if (!crispRecord || !crispRecord->spot1Marked || !crispRecord->spot2Marked) {
    PutMessage("You haven't marked 2 independent diffraction spots yet");
    return false;
  }
  const float h1 = float(crispRecord->spot1Indices.x), k1 = float(crispRecord->spot1Indices.y);
  const float h2 = float(crispRecord->spot2Indices.x), k2 = float(crispRecord->spot2Indices.y);
  const float l1 = std::sqrt(h1 * h1 + k1 * k1), l2 = std::sqrt(h2 * h2 + k2 * k2);
  // A zero index pair spans nothing: refused as co-linear, as parallel ones.
  const int angle = l1 > 0.0f && l2 > 0.0f
                        ? inear(std::acos(std::clamp((h1 * h2 + k1 * k2) / (l1 * l2), -1.0f, 1.0f)) * 180.0f /
                                float(M_PI))
                        : 0;
  const float D = h1 * k2 - k1 * h2;
  if (angle == 0 || angle == 180 || angle == -180 || D == 0.0f) {
    PutMessage("Indices indicate co-linear vectors. Check the indices!");
    return false;
  }
  const int w = transform->mWidth, h = transform->mHeight;
  const bool exactCentre = mKind == LatticeWindowKind::FourierAnalysis;
  const double ox = exactCentre ? w / 2.0 : double(w / 2), oy = exactCentre ? h / 2.0 : double(h / 2);
  const double p1x = crispRecord->spot1Position.x - ox, p1y = crispRecord->spot1Position.y - oy;
  const double p2x = crispRecord->spot2Position.x - ox, p2y = crispRecord->spot2Position.y - oy;
  TVector origin{ox, oy, 0.0, 0.0};
  TVector aStar{(k2 * p1x - k1 * p2x) / D, (k2 * p1y - k1 * p2y) / D, 0.0, 0.0};
  TVector bStar{(h1 * p2x - h2 * p1x) / D, (h1 * p2y - h2 * p1y) / D, 0.0, 0.0};
  if (crispRecord->radiusCircle) {
    const QRect* r = crispRecord->radiusCircle->GetObjectRect();
    gDiffractionAperture = float((r->right() - r->left() + 1) / 2);
  } else {
    gDiffractionAperture = float(w / 2);
  }
  auto* made = new TLattice(origin, aStar, bStar);
  if (mKind != LatticeWindowKind::PhaseAlign) {
    made->calibration = transform->mCalibrationX;
    made->calibrationUnit = transform->mCalibrationUnit;
  }
  mView->SetLattice(made);
  refresh();
  const bool refined = RefineCRISPLattice();
  if (mKind == LatticeWindowKind::FourierAnalysis) {
    if (refined) check("showLattice", true);
    return refined;
  }
  check("showLattice", true);
  enable("reset", false);
  return true;
}

bool TLatticeTools::refineFourierLattice() {
  for (int pass = 0; pass < 2; ++pass) {
    TPeakList* found = FindPeaksAtLatticePoints(transform, lattice, true);
    if (!found) return false;
    LocateLatticePeaks(transform, *lattice, found, gPeakForm);
    auto peaks = std::make_unique<TPeakArray>(found, nullptr);
    if (peaks->count == 0) {
      delete found;
      PutMessage("Didn't succeed in creating peaks");
      return false;
    }
    const float rms = lattice->Refine2UV(peaks.get(), 0.05f);
    const bool logged = (pass == 1) == (mKind == LatticeWindowKind::FourierAnalysis);
    if (logged) {
      char line[64];
      std::snprintf(line, sizeof line, "rms-deviation for lattice = %f\n", double(rms));
      Report(line);
    }
    if (pass == 1 && mKind == LatticeWindowKind::FourierAnalysis) {
      found->markerSize = 5;
      found->markerColor = RGBcyan;
      if (TDisplayObjectList* list = mView->GetDisplayList())
        if (TObject* old = list->GetObjectOfType(FourCharCode("pkLs"), 0)) {
          if (mView->GetCurrentObject() == old) mView->SetCurrentObject(nullptr);
          list->RemoveObject(old);
        }
      mView->AddObject(found);
    } else {
      delete found;
    }
  }
  return true;
}

bool TLatticeTools::RefineCRISPLattice() {
  refresh();
  gPeakForm = kFourierPeak;
  if (!lattice || !transform) return false;
  if (mKind != LatticeWindowKind::PhaseAlign) return refineFourierLattice();
  TPeakList* found = FindPeaksAlongLattice(transform, lattice, true);
  if (!found) return false;
  auto peaks = std::make_unique<TPeakArray>(found, nullptr);
  delete found;
  if (peaks->count == 0) {
    PutMessage("Didn't succeed in creating peaks");
    return false;
  }
  const float rms = lattice->RefineUV(peaks.get(), 0.05f);
  char line[64];
  std::snprintf(line, sizeof line, "rms-deviation for lattice = %f\n", double(rms));
  Report(line);
  peaks->Sort(kSortDecreasing);
  TPeakList shown(peaks.get(), true);
  mView->UpdatePeakBoxes(&shown);
  return true;
}

void TLatticeTools::doDeleteLattice() {
  refresh();
  if (mKind == LatticeWindowKind::PhaseAlign && !lattice) {
    mView->UpdatePeakBoxes(nullptr);
    return;
  }
  if (!lattice) return;
  mView->SetLattice(nullptr);
  mView->update();
  lattice = nullptr;
  latticeShown = false;
  for (const char* name : {"a", "b", "gamma", "aStar", "bStar", "gammaStar"}) setText(name, "-");
  check("showLattice", false);
  enable("findLattice", true);
  enable("deleteLattice", false);
  switch (mKind) {
  case LatticeWindowKind::FourierAnalysis:
    enable("quantifyPattern", false);
    enable("resetLattice", true);
    check("showAnnotations", true);
    break;
  case LatticeWindowKind::ImageProcessing:
  case LatticeWindowKind::PhaseAlign:
    enable("reset", true);
    enable(mKind == LatticeWindowKind::PhaseAlign ? "align" : "findMotif", false);
    if (mKind == LatticeWindowKind::PhaseAlign) mView->UpdatePeakBoxes(nullptr);
    if (repaintWindow) repaintWindow();
    break;
  case LatticeWindowKind::Quantification:
    for (const char* name : {"quantifyGroup", "extractCenteredPattern", "showLattice", "findPeaks", "showPeaks",
                             "deleteSpots", "symmetry", "quantifyPattern", "testSymmetry", "createPattern"})
      enable(name, false);
    if (repaintWindow) repaintWindow();
    break;
  }
}

// ---- three spots -----------------------------------------------------------------------------

bool TLatticeTools::DefineEDDLattice() {
  refresh();
  if (!eddRecord || !eddRecord->spot1Marked || !eddRecord->spot2Marked || !eddRecord->spot3Marked) {
    PutMessage("You haven't marked 3 independent diffraction spots yet");
    return false;
  }
  auto spot = [](const SpotCoordinates& p, const SpotCoordinates& i) { return TVector{p.x, p.y, i.x, i.y}; };
  TVector s1 = spot(eddRecord->spot1Position, eddRecord->spot1Indices);
  TVector s2 = spot(eddRecord->spot2Position, eddRecord->spot2Indices);
  TVector s3 = spot(eddRecord->spot3Position, eddRecord->spot3Indices);
  if (!FindInitialReciprocalLattice(s1, s2, s3)) {
    PutMessage("Failed to find a lattice based on the marked spots Check the indices of the reflections!");
    return false;
  }
  auto made = std::make_unique<TLattice>(s1, s2, s3);
  const FPoint a = made->u, b = made->v;
  if (a.x * b.x + a.y * b.y != 0.0 && float(angleBetween(a, b)) > 94.0f) {
    PutMessage("Please use a reciprocal lattice with an angle <= 90 degrees");
    return false;
  }
  FindEquivalentUnitCellChoices(made.get());
  const int halfSide = std::min(transform->mWidth, transform->mHeight) / 2;
  gDiffractionAperture = 0.9f * float(halfSide);
  mView->SetLattice(made.release());
  refresh();
  RefineEDDLattice();
  latticeShown = true;
  mView->drawLattice = true;
  offerPlaneGroups();
  check("showLattice", latticeShown);
  mView->update();
  return true;
}

void TLatticeTools::offerPlaneGroups() {
  auto* box = control<QComboBox>("symmetry");
  if (!box || !lattice) return;
  const double gammaStar = angleBetween(lattice->u, lattice->v);
  const double la = length(lattice->u), lb = length(lattice->v);
  EnableMenuItem(box, 2);
  const bool rectangular = std::fabs(gammaStar - 90.0) < 4.0;
  const bool equal = std::fabs((la - lb) / ((la + lb) / 2.0)) < 0.03;
  for (int i = 3; i <= 13; ++i) setEnabled(box, i, rectangular);
  for (int i = 14; i <= 17; ++i) setEnabled(box, i, rectangular && equal);
  const bool hexagonal = std::fabs(gammaStar - 60.0) < 4.0;
  for (int i = 18; i <= 22; ++i) setEnabled(box, i, hexagonal);
}

void TLatticeTools::RefineEDDLattice() {
  refresh();
  if (!lattice || !transform) return;
  TPeakList* spots = FindDiffractionSpotsAtLatticePoints(transform, lattice);
  if (!spots) return;
  auto peaks = std::make_unique<TPeakArray>(spots, nullptr);
  delete spots;
  if (lattice->Refine(peaks.get(), 2.5f * LatticeFractionalTolerance) != 0.0f)
    lattice->Refine(peaks.get(), LatticeFractionalTolerance);
  mView->update();
}

void TLatticeTools::showThreeSpotParameters() {
  refresh();
  if (!lattice || !transform) return;
  const float la = float(length(lattice->u)), lb = float(length(lattice->v));
  const float g = float(angleBetween(lattice->u, lattice->v));
  const float s = std::sin(g * float(M_PI) / 180.0f);
  const float values[6] = {la, lb, g, float(transform->mWidth) / (la * s), float(transform->mHeight) / (lb * s),
                           180.0f - g};
  const char* names[6] = {"aStar", "bStar", "gammaStar", "a", "b", "gamma"};
  for (int i = 0; i < 6; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(values[i]));
    setText(names[i], text);
  }
}
