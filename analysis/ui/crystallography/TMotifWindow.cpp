#include "analysis/ui/crystallography/TMotifWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/ButtonGate.h"
#include "analysis/crystallography/MatchingImage.h"
#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "analysis/refinement/ExperimentalImage.h"
#include "analysis/ui/crystallography/CrystallographicForms.h"
#include "analysis/ui/crystallography/ReflectionTables.h"
#include "analysis/ui/crystallography/TCreateSymmetrizedImageDialog.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/crystallography/TUnitCellOutline.h"
#include "core/drawing/Colors.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/OriginSearch.h"
#include "image/TImage.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "gui/ProgressWindow.h"
#include "core/progress/RunningCalculations.h"

using namespace crystallographic_forms;

namespace {

// Empties a view's display list (its objects are deleted).
void ClearObjects(TImageWidget* view) {
  if (TDisplayObjectList* list = view->GetDisplayList()) list->RemoveAllObjects();
  view->SetCurrentObject(nullptr);
}

constexpr double kDegreesPerRadian = 90.0 / 1.5707963267948966;  // 90 / arcsin(1)

} // namespace

// ---- opening -------------------------------------------------------------------------------------

TMotifWindow::TMotifWindow(int count) : TWindow(nullptr), mCount(count) {
  SubstituteCrystallographicFonts();
  phaseResiduals.fill(-1.0f);
  phaseResiduals[1] = 0.0f;
  for (auto& origin : origins) origin = {0.0, 0.0};
  // The analysed image's mean: a later crystallographic window replaces
  // the global, this window keeps the one of its own image.
  mMean = gMeanOfCrispImage;
}

TMotifWindow::TMotifWindow(TDiffractionPeaks* peaks, QWidget*) : TMotifWindow(17) {
  setObjectName(QStringLiteral("TMotifWindow"));
  buildForm(true);
  reflectionSet = new TDiffractionPeaks(peaks);
  finishOpening();
}

TMotifWindow::~TMotifWindow() {
  // The views show the images without owning them; they let go first.
  mMotifView->SetImage(nullptr, false);
  mMapView->SetImage(nullptr, false);
  delete motifImage;
  delete mapImage;
  for (TArray*& map : residualMaps) delete map;
  delete reflectionSet;
}

void TMotifWindow::buildForm(bool testsAndTable) {
  resize(testsAndTable ? 747 : 718, testsAndTable ? 417 : 402);
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);

  auto* left = new QVBoxLayout;
  auto* headings = new QHBoxLayout;
  auto* symmetry = named(new QLabel(QStringLiteral("Symmetry")), "label");
  symmetry->setFont(pointFont(10));
  auto* residual = named(new QLabel(QStringLiteral("Phase Residual")), "label_4");
  residual->setFont(pointFont(10));
  headings->addWidget(symmetry);
  headings->addWidget(residual);
  left->addLayout(headings);
  mList = named(new QListWidget, "planeGroup");
  mList->setFont(formFont("Monaco", 10));
  mList->setMinimumWidth(150);
  left->addWidget(mList, 1);
  columns->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* views = new QGridLayout;
  views->addWidget(named(new QLabel(QStringLiteral("Symmetrized Image")), "label_2"), 0, 0);
  views->addWidget(named(new QLabel(QStringLiteral("Residual Map")), "label_3"), 0, 1);
  mMotifView = named(new TImageWidget, "symmetrizedImage");
  mMapView = named(new TImageWidget, "residualMap");
  for (TImageWidget* view : {mMotifView, mMapView}) view->setFixedSize(256, 256);
  views->addWidget(mMotifView, 1, 0);
  views->addWidget(mMapView, 1, 1);
  right->addLayout(views);
  mOriginLabel = named(new QLabel, "origin");
  mOriginLabel->setFont(formFont("Lucida Grande", 11));
  right->addWidget(mOriginLabel);

  auto button = [](const char* name, const char* caption) {
    auto* b = named(new QPushButton(QString::fromLatin1(caption)), name);
    b->setFont(pointFont(11));
    return b;
  };
  auto check = [](const char* name, const char* caption) {
    auto* c = named(new QCheckBox(QString::fromLatin1(caption)), name);
    c->setFont(pointFont(11));
    return c;
  };
  auto* buttons = new QGridLayout;
  QPushButton* test = testsAndTable ? button("testPlaneGroups", "Test All Plane Groups") : nullptr;
  QPushButton* exportCell = button("exportUnitCell", "Export Unit Cell Image");
  mShowHKs = testsAndTable ? button("showHKs", "Show H,Ks..") : nullptr;
  QPushButton* create = button("createImage", "Create Image...");
  QPushButton* experiment = button("useExperimentalImage", "Use As Experimental Image");
  QPushButton* p1Origin = button("setP1Origin", "Set Current Origin as Origin for P1");
  mShowOutline = check("showOutline", "Show Unit Cell Outline");
  mClickDefinesOrigin = check("clickDefinesOrigin", "Click Defines New Origin");
  if (testsAndTable) {
    buttons->addWidget(test, 0, 0);
    buttons->addWidget(mShowHKs, 0, 1);
    buttons->addWidget(create, 1, 0);
    buttons->addWidget(exportCell, 1, 1);
    buttons->addWidget(experiment, 2, 0);
    buttons->addWidget(p1Origin, 2, 1);
  } else {
    // At least 160 x 30, never narrower than the caption.
    for (QPushButton* b : {create, exportCell, experiment})
      b->setMinimumSize(std::max(160, b->sizeHint().width()), std::max(30, b->sizeHint().height()));
    buttons->addWidget(create, 0, 0);
    buttons->addWidget(exportCell, 0, 1);
    buttons->addWidget(experiment, 0, 2);
    buttons->addWidget(p1Origin, 1, 0, 1, 2);
  }
  buttons->addWidget(mShowOutline, 3, 0);
  buttons->addWidget(mClickDefinesOrigin, 3, 1);
  right->addLayout(buttons);
  right->addStretch();
  columns->addLayout(right, 1);
  setCentralWidget(central);

  connect(mList, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(planeGroupClicked(QListWidgetItem*)));
  if (test) ConnectClick(test, this, SLOT(CalculatePhaseResiduals()));
  ConnectClick(exportCell, this, SLOT(ExportUnitCellImage()));
  if (mShowHKs) ConnectClick(mShowHKs, this, SLOT(DisplayHKs()));
  ConnectClick(create, this, SLOT(CreateImage()));
  ConnectClick(experiment, this, SLOT(LoadAsExperimentalImage()));
  ConnectClick(p1Origin, this, SLOT(setOriginP1()));
  ConnectClick(mShowOutline, this, SLOT(showUnitCellOutline(bool)));
  ConnectClick(mClickDefinesOrigin, this, SLOT(clickSetsOrigin(bool)));
  // Presses on the residual map reach ListenToMessage.
  mMapView->AddListener(this, FourCharCode("clik"));
}

float TMotifWindow::SnappedObliqueAngle() const {
  float angle = 180.0f - reflectionSet->gammaStar;
  if (std::fabs(angle - 90.0f) < 1.0f) angle = 90.0f;
  else if (std::fabs(angle - 120.0f) < 1.0f) angle = 120.0f;
  return angle;
}

void TMotifWindow::finishOpening() {
  cellAngle = SnappedObliqueAngle();
  mShowOutline->setChecked(outlineShown);
  mClickDefinesOrigin->setChecked(originOnClick);
  mClickDefinesOrigin->setEnabled(false);
  if (mShowHKs) mShowHKs->setEnabled(true);
  ShowMotif(currentGroup);
  DisplayResiduals();
  showUnitCellOutline(outlineShown);
  SetupMenuCallBacks();
}

// ---- the unit cell -------------------------------------------------------------------------------

const char* TMotifWindow::GroupName(int group) const {
  if (group < 1 || group > mCount) return "";
  return mCount == 17 ? gPlaneGroup[group - 1] : gPlaneGroupSymbols[group - 1];
}

void TMotifWindow::DisplayLengths(int group, float& La, float& Lb) const {
  La = reflectionSet->cellA;
  Lb = reflectionSet->cellB;
  if (PlaneGroupLatticeClass(group, mCount) >= kSquareLattice) La = Lb = (La + Lb) / 2.0f;
}

TArray* TMotifWindow::Symmetrize(short group, int& x, int& y, float& residual) {
  TDiffractionPeaks copy(reflectionSet);
  if (!copy.reflections) return nullptr;
  TArray* cell = copy.Symmetrize(group, short(x), short(y), mCount);
  if (!cell) return nullptr;
  cell->IFFT(false, false);
  *cell += mMean;
  // The cell angle follows the group's lattice class; the oblique groups
  // keep the measured angle unless it lies within a degree of 90 or 120.
  switch (PlaneGroupLatticeClass(group, mCount)) {
  case kObliqueLattice: cellAngle = SnappedObliqueAngle(); break;
  case kHexagonalLattice: cellAngle = 120.0f; break;
  default: cellAngle = 90.0f; break;
  }
  if (const TArray* map = residualMaps[size_t(group)]; map && x >= 0 && y >= 0 && x < map->width && y < map->height)
    residual = float(map->data[size_t(y) * size_t(map->width) + size_t(x)] * kDegreesPerRadian);
  return cell;
}

TImage* TMotifWindow::CellImage(const TArray& cell, int group) const {
  auto* image = new TImage(const_cast<TArray*>(&cell), cellAngle);
  float La, Lb;
  DisplayLengths(group, La, Lb);
  image->mPhysicalWidth = La;
  image->mPhysicalHeight = Lb;
  image->mCalibrationX = La / float(cell.width);
  image->mCalibrationY = Lb / float(cell.height);
  if (reflectionSet->unit == kInverseAngstrom) {
    image->mCalibrationUnit = kAngstrom;
    image->UpdateCalibrationUnitString();
  }
  return image;
}

void TMotifWindow::ShowMotif(int group) {
  int x = inear(origins[size_t(group)][0]), y = inear(origins[size_t(group)][1]);
  std::unique_ptr<TArray> cell(Symmetrize(short(group), x, y, phaseResiduals[size_t(group)]));
  if (!cell) return;
  TImage* image = CellImage(*cell, group);
  // The origin to the middle of the cell, then 2 x 2 cells.
  image->ShiftOrigin(float(cell->width / 2), float(cell->height / 2));
  image->Repeat(2, 2);
  image->AdjustSampling();
  TImage* previous = motifImage;
  motifImage = image;
  mMotifView->SetImage(motifImage, false);
  delete previous;
  mMotifView->update();
}

TImage* TMotifWindow::UnitCellImage(bool oblique) {
  const int g = currentGroup;
  int x = inear(origins[size_t(g)][0]), y = inear(origins[size_t(g)][1]);
  std::unique_ptr<TArray> cell(Symmetrize(short(g), x, y, phaseResiduals[size_t(g)]));
  if (!cell) return nullptr;
  TImage* image = CellImage(*cell, g);
  image->AdjustSampling();
  if (oblique) image->MakeOblique();
  return image;
}

// ---- outline and list ----------------------------------------------------------------------------

void TMotifWindow::showUnitCellOutline(bool show) {
  outlineShown = show;
  if (!show || !motifImage) {
    ClearObjects(mMotifView);
    mMotifView->update();
    return;
  }
  const int W = motifImage->GetArray()->width, H = motifImage->GetArray()->height;
  TPoint p1(W / 4, H / 4), p2(W / 4 + W / 2, H / 4), p3(W / 4 + W / 2, H / 4 + H / 2), p4(W / 4, H / 4 + H / 2);
  mMotifView->AddObject(new TUnitCellOutline(p1, p2, p3, p4));
  mMotifView->update();
}

void TMotifWindow::DisplayResiduals() {
  mList->clear();
  for (int g = 1; g <= mCount; ++g) {
    const float r = phaseResiduals[size_t(g)];
    mList->addItem(r > -1.0f ? QString::asprintf("%s\t%.2f", GroupName(g), double(r))
                             : QString::asprintf("%s\t - ", GroupName(g)));
  }
  mList->setCurrentRow(currentGroup - 1);
}

// ---- testing the groups --------------------------------------------------------------------------

void TMotifWindow::RunPhaseResiduals(const char* title) {
  // The search hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the plane group search"), QStringLiteral("Test All Plane Groups"));
  if (work.Refused()) return;
  const int n = reflectionSet->numPossiblePlaneGroups(mCount);
  const int step = inear(100.0 / std::max(1, n - 1));
  {
    TProgressWindow progress(title, this);
    int total = 0;
    for (int g = 2; g <= mCount; ++g) {
      // Each search forces the metric of its own copy (a square search
      // equalises the lengths); the orientation it chose is kept for the
      // symmetrisation.
      TDiffractionPeaks trial(reflectionSet);
      short ox = short(std::trunc(origins[size_t(g)][0])), oy = short(std::trunc(origins[size_t(g)][1]));
      float residual = -1.0f;
      TArray* map = trial.reflections ? trial.CalculatePhaseResidual(short(g), residual, ox, oy, mCount) : nullptr;
      reflectionSet->axesSwapped[g - 1] = trial.axesSwapped[g - 1];
      delete residualMaps[size_t(g)];
      residualMaps[size_t(g)] = map;
      phaseResiduals[size_t(g)] = residual;
      origins[size_t(g)] = {double(ox), double(oy)};
      if (residual > -1.0f) {
        char line[128];
        std::snprintf(line, sizeof line, "%s : min phase residual = %.2f at (%d,%d)\n", GroupName(g), double(residual),
                      ox, oy);
        Report(line);
        total += step;
        progress.setProgress(total, nullptr);
      }
    }
  }
  DisplayResiduals();
  mList->update();
}

void TMotifWindow::CalculatePhaseResiduals() { RunPhaseResiduals("Computing Phase Residuals for 17 plane groups"); }

// ---- choosing a group and an origin --------------------------------------------------------------

QString TMotifWindow::OriginText(int group) const {
  return QString::asprintf("Sx=%d, Sy=%d", int(std::trunc(origins[size_t(group)][0])),
                           int(std::trunc(origins[size_t(group)][1])));
}

void TMotifWindow::OriginPicked(int, float) {}

void TMotifWindow::DrawCrossHair(int ox, int oy) {
  ClearObjects(mMapView);
  if (!mapImage) return;
  const int W = mapImage->GetArray()->width, H = mapImage->GetArray()->height;
  for (auto [x1, y1, x2, y2] : {std::array{0, oy, W, oy}, std::array{ox, 0, ox, H}}) {
    auto* line = new TLine(x1, y1, x2, y2, static_cast<TObjectSurface*>(nullptr), nullptr);
    line->mColor = RGBgreen;
    line->Select(false);
    mMapView->AddObject(line);
  }
}

void TMotifWindow::planeGroupClicked(QListWidgetItem* item) {
  if (!item) return;
  const int r = mList->row(item);
  if (r < 0 || r >= mCount || !(phaseResiduals[size_t(r + 1)] > -1.0f) || r + 1 == currentGroup) return;
  const int g = currentGroup = short(r + 1);
  if (mShowHKs) mShowHKs->setEnabled(true);
  mClickDefinesOrigin->setEnabled(g != 1);

  // The motif first: its cell sets the cell angle the map is drawn with.
  ShowMotif(g);
  mMapView->SetImage(nullptr, true);
  delete mapImage;
  mapImage = nullptr;
  if (g > 1 && residualMaps[size_t(g)]) {
    mapImage = new TImage(residualMaps[size_t(g)], cellAngle);
    mMapView->SetImage(mapImage, false);
    DrawCrossHair(int(std::trunc(origins[size_t(g)][0])), int(std::trunc(origins[size_t(g)][1])));
    mOriginLabel->setText(OriginText(g));
  } else {
    ClearObjects(mMapView);
  }
  mMapView->update();
}

bool TMotifWindow::ListenToMessage(TMessage& message) {
  if (message.id != FourCharCode("clik")) return false;
  if (message.data) residualMapClicked(*static_cast<QPoint*>(message.data));
  return true;
}

void TMotifWindow::residualMapClicked(QPoint point) {
  if (!mClickDefinesOrigin->isChecked()) return;
  const int g = currentGroup;
  const TArray* map = residualMaps[size_t(g)];
  if (g == 1 || !map || !mapImage) return;
  const int W = map->width, H = map->height;
  const auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
  int x = wrap(point.x(), W), y = wrap(point.y(), H);
  float best = map->data[size_t(y) * size_t(W) + size_t(x)];
  int bx = x, by = y;
  // The map is periodic like the cell: the 17 x 17 neighbourhood wraps.
  for (int i = -8; i <= 8; ++i)
    for (int j = -8; j <= 8; ++j) {
      const int xi = wrap(x + i, W), yj = wrap(y + j, H);
      const float value = map->data[size_t(yj) * size_t(W) + size_t(xi)];
      if (value < best) best = value, bx = xi, by = yj;
    }
  origins[size_t(g)] = {double(bx), double(by)};
  mOriginLabel->setText(OriginText(g));
  DrawCrossHair(bx, by);
  mMapView->update();
  ShowMotif(g);
  OriginPicked(g, best);
  mOriginLabel->setText(OriginText(g));
  DisplayResiduals();
}

void TMotifWindow::clickSetsOrigin(bool setOrigin) { originOnClick = setOrigin; }

void TMotifWindow::setOriginP1() { origins[1] = origins[size_t(currentGroup)]; }

// ---- images made from the motif ------------------------------------------------------------------

void TMotifWindow::CreateImage() {
  SymmetrizeMotifRecord record{false, 3, 3};
  TCreateSymmetrizedImageDialog dialog(&record, this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (record.matchOriginal) CreateMatchingImage();
  else CreateBlockOfCells(record.width, record.height);
}

void TMotifWindow::CreateBlockOfCells(int across, int down) {
  const int g = currentGroup;
  int x = inear(origins[size_t(g)][0]), y = inear(origins[size_t(g)][1]);
  std::unique_ptr<TArray> cell(Symmetrize(short(g), x, y, phaseResiduals[size_t(g)]));
  if (!cell) return;
  TImage* image = CellImage(*cell, g);
  image->Repeat(across, down);
  if (image->Width() != cell->width * across) {
    delete image;  // refused (no room): the message is out
    return;
  }
  image->AdjustAngle();
  image->AdjustSampling();
  image->SetName(QString::fromLatin1(GroupName(g)));
  ShowInOwnWindow(image);
}

void TMotifWindow::CreateMatchingImage() {
  const int g = currentGroup;
  TDiffractionPeaks q(reflectionSet);
  const TLattice* lattice = reflectionSet->lattice;
  if (!q.reflections || !lattice) return;
  const double ox = std::trunc(origins[size_t(g)][0]), oy = std::trunc(origins[size_t(g)][1]);
  delete q.Symmetrize(short(g), short(ox), short(oy), mCount);
  // The regularisation knows the seventeen-group numbering: the settings
  // go by their lattice class.
  int group = g;
  if (mCount != 17) {
    const LatticeClass c = PlaneGroupLatticeClass(g, mCount);
    group = c == kSquareLattice ? 10 : c == kHexagonalLattice ? 13 : 1;
  }
  FPoint u{lattice->u.x, lattice->u.y}, v{lattice->v.x, lattice->v.y};
  MatchingImage result = SynthesizeMatchingImage(q, group, ox, oy, u, v, lattice->calibration, lattice->calibrationUnit, mMean);
  if (!result.pixels) return;
  auto* image = new TImage(*result.pixels, nullptr);
  image->mCalibrationX = image->mCalibrationY = result.pixelSize;
  image->mPhysicalWidth = result.pixelSize * float(image->Width());
  image->mPhysicalHeight = result.pixelSize * float(image->Height());
  image->mCalibrationUnit = result.unitCode;
  image->UpdateCalibrationUnitString();
  image->SetName(QString::asprintf("%s Fit to Original", GroupName(g)));
  ShowInOwnWindow(image);
}

void TMotifWindow::ExportUnitCellImage() {
  TImage* image = UnitCellImage(true);
  if (!image) return;
  SaveImage(image);
  ShowInOwnWindow(image);
}

void TMotifWindow::LoadAsExperimentalImage() {
  TImage* image = UnitCellImage(false);
  if (!image) return;
  // The one before goes with its window; the statistics are the new one's.
  AdoptExperimentalImage(image, QString::asprintf("Experiment-%s-", GroupName(currentGroup)));
}

void TMotifWindow::DisplayHKs() {
  if (mCount != 17) return;
  TDiffractionPeaks copy(reflectionSet);
  if (copy.reflections)
    delete copy.Symmetrize(currentGroup, short(std::trunc(origins[size_t(currentGroup)][0])),
                           short(std::trunc(origins[size_t(currentGroup)][1])), 17);
  const QByteArray title = QString::asprintf("Image Fourier components [%s]", GroupName(currentGroup)).toLatin1();
  new TCrystalDiffractionDataTable(title.constData(), &copy, currentGroup);
}

// ---- the motif window of the Fourier analysis ----------------------------------------------------

TSymmetrizedMotifWindow::TSymmetrizedMotifWindow(TCrystallographicFourierAnalysisWindow* source, QWidget*)
    : TMotifWindow(22) {
  setObjectName(QStringLiteral("TSymmetrizedMotifWindow"));
  buildForm(false);
  reflectionSet = new TDiffractionPeaks(source->reflectionSet);
  for (int s = 1; s <= 22; ++s) {
    const size_t i = size_t(s);
    if (source->residualMaps[i]) residualMaps[i] = new TArray(source->residualMaps[i], nullptr);
    phaseResiduals[i] = source->phaseResiduals[i];
    origins[i] = source->origins[i];
  }
  phaseResiduals[1] = std::max(phaseResiduals[1], 0.0f);
  originOnClick = true;
  SetWindowTitle(QStringLiteral("Symmetrized Motif Window"));
  finishOpening();
}

void TSymmetrizedMotifWindow::CalculatePhaseResiduals() {
  RunPhaseResiduals("Calculating Phase Residuals for possible plane groups");
}

QString TSymmetrizedMotifWindow::OriginText(int group) const {
  return QString::asprintf("Sx=%d, Sy=%d : Phase Residual=%.3f", int(std::trunc(origins[size_t(group)][0])),
                           int(std::trunc(origins[size_t(group)][1])), double(phaseResiduals[size_t(group)]));
}

void TSymmetrizedMotifWindow::OriginPicked(int group, float minimum) {
  phaseResiduals[size_t(group)] = float(minimum * kDegreesPerRadian);
}
