#include "analysis/ui/crystallography/TQuantifyDiffractionPatternWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gui/ButtonGate.h"
#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "analysis/ui/crystallography/CrystallographicForms.h"
#include "analysis/ui/crystallography/TAmplitudeResidualTable.h"
#include "analysis/ui/crystallography/ReflectionTables.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/crystallography/TPeakMotifDialog.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "gui/TImageControlWindow.h"
#include "image/ImageResampling.h"
#include "image/ImageWindowHooks.h"
#include "image/PeakAnnotations.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/peaks/AveragePeaks.h"
#include "image/peaks/DiffractionSpots.h"
#include "image/peaks/DistortionCoefficients.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"

using namespace crystallographic_forms;

namespace {

float LargestValue(const TImage& image) {
  const TArray* a = image.GetArray();
  if (!a || a->Count() == 0) return 0.0f;
  const int n = a->Count() * (a->IsComplex() ? 2 : 1);
  return *std::max_element(a->data, a->data + n);
}

QPushButton* pushButton(const char* name, const char* text, bool enabled) {
  auto* b = named(new QPushButton(QString::fromLatin1(text)), name);
  b->setEnabled(enabled);
  return b;
}

QCheckBox* checkBox(const char* name, const char* text, bool on) {
  auto* b = named(new QCheckBox(QString::fromLatin1(text)), name);
  b->setChecked(on);
  return b;
}

} // namespace

TQuantifyDiffractionPatternWindow::TQuantifyDiffractionPatternWindow(TImage* image, QWidget*)
    : TWindow(nullptr), mTools(LatticeWindowKind::Quantification, this, nullptr) {
  SubstituteCrystallographicFonts();
  setObjectName(QStringLiteral("TQuantifyDiffractionPatternWindow"));
  buildForm();
  mToolMapper = new QSignalMapper(this);
  workingImage = image ? new TImage(*image) : new TImage(2, 2, FloatData, nullptr, 90.0f);
  imageName = image ? image->GetName() : QString();

  auto* symmetry = findChild<QComboBox*>(QStringLiteral("symmetry"));
  for (const char* caption : gAlternatePlaneGroup) symmetry->addItem(QString::fromLatin1(caption));
  symmetry->setCurrentIndex(planeGroup - 1);
  findChild<QComboBox*>(QStringLiteral("measurementMethod"))->setCurrentIndex(gIntensityMeasurementMethod);
  findChild<QComboBox*>(QStringLiteral("measurementCriteria"))->setCurrentIndex(gPeakCriteria);
  motifOptions.intensityMethod = uint32_t(gIntensityMeasurementMethod);
  motifOptions.peakCriteria = uint32_t(gPeakCriteria);
  gPeakForm = kGaussianPeak;

  mView->SetImage(workingImage, false);
  mView->mZoomEnabled = true;
  mView->window = this;
  mTools.transform = workingImage;
  mTools.SetView(mView);
  mTools.repaintWindow = [this] { mView->update(); };

  findChild<QLineEdit*>(QStringLiteral("threshold"))->setText(QString::number(double(peakThreshold), 'g', 6));
  connectForm();
  mTools.currentTool = 0;
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
  motifOptions.peakSaturation = float(0.99 * double(LargestValue(*workingImage)));

  SetupMenuCallBacks();
  DrawImageDisplaySettings(workingImage, true);
  SetWindowTitle(QStringLiteral("Quantify Diffraction Pattern - ") + imageName);
  show();
}

TQuantifyDiffractionPatternWindow::~TQuantifyDiffractionPatternWindow() {
  mView->SetImage(nullptr, false);
  delete reflectionSet;
  delete workingImage;
  delete averagePeakMotif;
  delete foundSpots;
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

// ---- form ------------------------------------------------------------------------------------

void TQuantifyDiffractionPatternWindow::buildForm() {
  setFixedSize(1024, 853);
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(4, 4, 4, 4);
  auto* left = new QVBoxLayout;
  mView = named(new TDiffractionImageWidget, "diffractionPattern");
  mView->setFixedSize(786, 786);
  left->addWidget(mView);
  auto* plusMinus = new QHBoxLayout;
  plusMinus->addStretch();
  for (auto [name, text] : {std::pair{"addPeak", "+"}, {"deletePeak", "-"}}) {
    auto* b = named(new QToolButton, name);
    b->setText(QString::fromLatin1(text));
    b->setCheckable(true);
    b->setFixedSize(22, 22);
    QFont font = pointFont(15);
    font.setBold(true);
    b->setFont(font);
    b->setEnabled(false);
    plusMinus->addWidget(b);
  }
  left->addLayout(plusMinus);
  columns->addLayout(left);

  // The controls share what the view leaves of the fixed width; the combo
  // boxes give up their longest caption's width rather than overlap the view.
  auto* controls = named(new QWidget, "controls");
  controls->setFixedWidth(1024 - 786 - 16);
  auto* right = new QVBoxLayout(controls);
  right->setContentsMargins(0, 0, 0, 0);
  auto* latticeGroup = named(new QGroupBox(QStringLiteral("Set Reciproal Lattice")), "groupBox");
  auto* box = new QVBoxLayout(latticeGroup);
  box->setContentsMargins(4, 4, 4, 4);
  const char* tools[3][5] = {{"g1", "G1", "g1h", "g1k", "4"}, {"g2", "G2", "g2h", "g2k", "0"},
                             {"g3", "G3", "g3h", "g3k", "-4"}};
  const char* kValues[3] = {"0", "4", "-4"};
  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    auto* button = named(new QToolButton, tools[i][0]);
    button->setText(QString::fromLatin1(tools[i][1]));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFont(pointFont(13));
    row->addWidget(button);
    for (int j = 0; j < 2; ++j) {
      auto* field = named(new QLineEdit(QString::fromLatin1(j == 0 ? tools[i][4] : kValues[i])), tools[i][2 + j]);
      field->setFixedWidth(40);
      row->addWidget(field);
    }
    row->addStretch();
    box->addLayout(row);
  }
  for (int i = 0; i < 6; ++i) box->addLayout(LatticeValueRow(i));
  box->addWidget(pushButton("findLattice", "Find Reciprocal Lattice", false));
  box->addWidget(checkBox("showLattice", "Show Lattice", true));
  box->addWidget(pushButton("extractCenteredPattern", "Extract Centered Pattern", false));
  box->addWidget(pushButton("deleteLattice", "Delete Lattice", false));
  right->addWidget(latticeGroup);

  auto* quantify = named(new QGroupBox(QStringLiteral("Quantify Diffraction Peaks")), "quantifyGroup");
  auto* q = new QVBoxLayout(quantify);
  q->setContentsMargins(4, 4, 4, 4);
  auto* options = named(new QGroupBox(QStringLiteral("Measurement Options")), "groupBox_3");
  auto* grid = new QGridLayout(options);
  grid->addWidget(pushButton("expertSettings", "Expert Settings...", true), 0, 0, 1, 2);
  auto* method = named(new QComboBox, "measurementMethod");
  for (const char* item : {"XCF", "XCF+Mask", "XCF+Estimate", "Integration", "Integration BZM", "Integration BZ"})
    method->addItem(QString::fromLatin1(item));
  auto* criteria = named(new QComboBox, "measurementCriteria");
  for (const char* item : {"Mean", "Local Mean", "None"}) criteria->addItem(QString::fromLatin1(item));
  grid->addWidget(named(new QLabel(QStringLiteral("Method")), "methodLabel"), 1, 0);
  grid->addWidget(method, 1, 1);
  grid->addWidget(named(new QLabel(QStringLiteral("Criteria")), "criteriaLabel"), 2, 0);
  grid->addWidget(criteria, 2, 1);
  grid->addWidget(named(new QLabel(QStringLiteral("Threshold")), "thresholdLabel"), 3, 0);
  grid->addWidget(named(new QLineEdit(QStringLiteral("0.25")), "threshold"), 3, 1);
  grid->addWidget(checkBox("showAveragePeak", "Show Average Peak Motif", false), 4, 0, 1, 2);
  q->addWidget(options);
  q->addWidget(pushButton("findPeaks", "Find Diffraction Peaks", false));
  q->addWidget(pushButton("deleteSpots", "Delete Found Diffraction Spots", false));
  auto* symmetryGroup = named(new QGroupBox(QStringLiteral("Symmetry")), "groupBox_4");
  auto* s = new QGridLayout(symmetryGroup);
  s->addWidget(pushButton("testSymmetry", "Test Symmetry", false), 0, 0, 1, 2);
  // The two boxes one above the other: side by side the column is too
  // narrow for their texts.
  s->addWidget(checkBox("useFriedelSymmetry", "Use Friedel Symmetry", true), 1, 0, 1, 2);
  s->addWidget(checkBox("centerPattern", "Centered", true), 2, 0, 1, 2);
  auto* symmetry = named(new QComboBox, "symmetry");
  symmetry->setMinimumWidth(100);
  s->addWidget(named(new QLabel(QStringLiteral("Symmetry")), "symmetryLabel"), 3, 0);
  s->addWidget(symmetry, 3, 1);
  s->addWidget(pushButton("quantifyPattern", "Quantify Pattern", false), 4, 0, 1, 2);
  s->addWidget(pushButton("createPattern", "Create Symmetrized DP", false), 5, 0, 1, 2);
  q->addWidget(symmetryGroup);
  q->addWidget(checkBox("showPeaks", "Show Diffraction Peaks", true));
  // Starts unchecked: the search keeps every spot only when asked to.
  q->addWidget(checkBox("useAllPeaks", "Use All Peaks", false));
  quantify->setEnabled(false);
  right->addWidget(quantify);
  right->addStretch();
  for (QComboBox* box : controls->findChildren<QComboBox*>()) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(6);
  }
  columns->addWidget(controls);
  setCentralWidget(central);
}

void TQuantifyDiffractionPatternWindow::connectForm() {
  auto button = [this](const char* name) { return findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  const char* const tools[5] = {"g1", "g2", "g3", "addPeak", "deletePeak"};
  ConnectToolButtons(this, mToolMapper, tools, 5);
  ConnectClick(button("findLattice"), this, SLOT(doRefineLattice()));
  ConnectClick(button("showLattice"), this, SLOT(setShowLattice(bool)));
  ConnectClick(button("extractCenteredPattern"), this, SLOT(doExtractCenteredImage()));
  ConnectClick(button("deleteLattice"), this, SLOT(doDeleteLattice()));
  ConnectClick(button("expertSettings"), this, SLOT(showExpertSettings()));
  connect(findChild<QComboBox*>(QStringLiteral("measurementMethod")), SIGNAL(currentIndexChanged(int)), this,
          SLOT(setMeasurementMethod(int)));
  connect(findChild<QComboBox*>(QStringLiteral("measurementCriteria")), SIGNAL(currentIndexChanged(int)), this,
          SLOT(setMeasurementCriteria(int)));
  connect(findChild<QComboBox*>(QStringLiteral("symmetry")), SIGNAL(currentIndexChanged(int)), this,
          SLOT(setPlaneGroup(int)));
  ConnectClick(button("showAveragePeak"), this, SLOT(doShowAveragePeak()));
  ConnectClick(button("findPeaks"), this, SLOT(doFindPeaks()));
  ConnectClick(button("deleteSpots"), this, SLOT(doDeletePeaks()));
  ConnectClick(button("testSymmetry"), this, SLOT(CalculateAmplitudeResidual()));
  ConnectClick(button("quantifyPattern"), this, SLOT(SymmetrizeReflections()));
  ConnectClick(button("createPattern"), this, SLOT(doCreateNewPattern()));
  ConnectClick(button("showPeaks"), this, SLOT(setShowPeaks(bool)));
  ConnectClick(button("useAllPeaks"), this, SLOT(setUseAllPeaks(bool)));
}

void TQuantifyDiffractionPatternWindow::enable(const char* name, bool on) {
  if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(on);
}

bool TQuantifyDiffractionPatternWindow::checked(const char* name) const {
  auto* b = findChild<QAbstractButton*>(QString::fromLatin1(name));
  return b && b->isChecked();
}

QString TQuantifyDiffractionPatternWindow::titled(const char* format) const {
  const QByteArray name = imageName.toLatin1().left(255);
  return QString::asprintf(format, gPlaneGroupSymbols[std::clamp<int>(planeGroup, 1, 22) - 1], name.constData());
}

// ---- slots -----------------------------------------------------------------------------------

void TQuantifyDiffractionPatternWindow::setCurrentTool(int tool) { mTools.setCurrentTool(tool); }

void TQuantifyDiffractionPatternWindow::setPlaneGroup(int index) { planeGroup = short(index + 1); }

void TQuantifyDiffractionPatternWindow::setMeasurementMethod(int index) { motifOptions.intensityMethod = uint32_t(index); }

void TQuantifyDiffractionPatternWindow::setMeasurementCriteria(int index) { motifOptions.peakCriteria = uint32_t(index); }

void TQuantifyDiffractionPatternWindow::setShowLattice(bool on) { mTools.setShowLattice(on); }

void TQuantifyDiffractionPatternWindow::setShowPeaks(bool on) {
  if (!mView->peakAnnotations) return;
  mView->drawPeaks = on;
  mView->update();
}

void TQuantifyDiffractionPatternWindow::setUseAllPeaks(bool on) { motifOptions.useAllSpots = on; }

void TQuantifyDiffractionPatternWindow::showExpertSettings() {
  TPeakMotifDialog dialog(&motifOptions, nullptr);
  dialog.exec();
}

void TQuantifyDiffractionPatternWindow::SetCursor(const QCursor& cursor) {
  if (mView) mView->setCursor(cursor);
}

void TQuantifyDiffractionPatternWindow::changeEvent(QEvent* event) {
  TWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) DrawImageDisplaySettings(workingImage, false);
}

void TQuantifyDiffractionPatternWindow::doFindPeaks() {
  FindDiffractionPeaks();
  if (!foundSpots) {
    PutMessage("No valid peaks were found");
    return;
  }
  for (const char* name : {"showPeaks", "deleteSpots", "symmetry", "quantifyPattern", "createPattern", "testSymmetry",
                           "addPeak", "deletePeak"})
    enable(name, true);
}

void TQuantifyDiffractionPatternWindow::doDeletePeaks() { DeleteDiffractionPeaks(); }

void TQuantifyDiffractionPatternWindow::doCreateNewPattern() {
  CreateNewPattern();
  enable("showPeaks", true);
  enable("deleteSpots", true);
}

void TQuantifyDiffractionPatternWindow::doExtractCenteredImage() {
  lattice = mView->lattice;
  if (lattice) ExtractCenteredImage();
}

void TQuantifyDiffractionPatternWindow::doShowAveragePeak() {
  if (checked("showAveragePeak") && averagePeakMotif) showMotif(new TImage(*averagePeakMotif));
}

// ---- the spot search -------------------------------------------------------------------------

void TQuantifyDiffractionPatternWindow::refineAt(TPeakArray* spots, float tolerance, float cubicTolerance,
                                                  bool warnCubic) {
  if (motifOptions.quadraticLattice) {
    lattice->RefineQuad(spots, tolerance, BX, BY);
  } else if (motifOptions.cubicLattice) {
    lattice->RefineQuad(spots, tolerance, BX, BY);
    int count = 0;
    lattice->RefineCubic(spots, cubicTolerance, BX, BY, count);
    if (count < 0) {
      if (warnCubic) PutMessage("Warning: Cubic fit failed, using quadratic");
      lattice->RefineQuad(spots, tolerance, BX, BY);
    }
  } else {
    lattice->RefineBiweight(spots, tolerance);
  }
}

TPeakList* TQuantifyDiffractionPatternWindow::searchWithMotif(TImage* motif) {
  if (motifOptions.quadraticLattice)
    return FindDiffractionSpotsAtLatticePoints(workingImage, lattice, motif, peakThreshold, BX, BY);
  if (motifOptions.cubicLattice)
    return FindDiffractionSpotsAtLatticePointsC(workingImage, lattice, motif, peakThreshold, BX, BY);
  return FindDiffractionSpotsAtLatticePoints(workingImage, lattice, motif, peakThreshold);
}

void TQuantifyDiffractionPatternWindow::FindDiffractionPeaks() {
  lattice = mView->lattice;
  if (!lattice) return;
  const bool showShape = checked("showAveragePeak");
  delete foundSpots;
  foundSpots = nullptr;
  Report("\nFinding Diffraction Peaks.....\n");
  SetGlobalDiffractionPeakCriteria(motifOptions);
  const bool useAll = UseZero();
  const float t = LatticeFractionalTolerance;

  // First pass: no motif, the criterion decides; the lattice refined wide.
  foundSpots = FindDiffractionSpotsAtLatticePoints(workingImage, lattice);
  if (!foundSpots) return;
  Report("First pass through 'FindDiffractionSpotsAtLatticePoints(mImage,mEDDLattice)'\n");
  auto spots = std::make_unique<TPeakArray>(foundSpots, nullptr);
  spots->Report();
  if (lattice->Refine(spots.get(), 2.5f * t) == 0.0f) {
    delete foundSpots;
    foundSpots = nullptr;
    return;
  }
  if (!motifOptions.quadraticLattice && !motifOptions.cubicLattice) lattice->Refine(spots.get(), 2.5f * t);
  refineAt(spots.get(), 2.5f * t, 1.5f * t, false);
  spots->Sort(kSortDecreasing);
  std::unique_ptr<TImage> firstMotif(FindAveragePeakMotif(workingImage, lattice, spots.get(), 0));
  spots.reset();
  delete foundSpots;
  foundSpots = nullptr;
  if (!firstMotif) return;

  // Second pass: the plain search with the first motif, whatever the model.
  bool ok = false;
  const float threshold = findChild<QLineEdit*>(QStringLiteral("threshold"))->text().trimmed().toFloat(&ok);
  peakThreshold = ok ? threshold : 0.0f;
  foundSpots = FindDiffractionSpotsAtLatticePoints(workingImage, lattice, firstMotif.get(), peakThreshold);
  if (!foundSpots) return;
  spots = std::make_unique<TPeakArray>(foundSpots, nullptr);
  refineAt(spots.get(), 1.5f * t, 1.5f * t, false);
  mView->update();
  spots.reset();
  delete foundSpots;

  // Third pass: the search of the model with the first motif, the lattice
  // refined at the base tolerance, and the final motif from its spots.
  foundSpots = searchWithMotif(firstMotif.get());
  if (!foundSpots) return;
  spots = std::make_unique<TPeakArray>(foundSpots, nullptr);
  refineAt(spots.get(), t, t, true);
  mView->update();
  spots->Sort(kSortDecreasing);
  firstMotif.reset();
  std::unique_ptr<TImage> finalMotif(FindAveragePeakMotif(workingImage, lattice, spots.get(), 0));
  if (useAll) {
    motifOptions.useAllSpots = true;
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("useAllPeaks"))) box->setChecked(true);
    SetUseZero(true);
  }
  spots.reset();
  delete foundSpots;
  foundSpots = nullptr;
  if (!finalMotif) return;

  // Final pass with the final motif: the window's spots.
  foundSpots = searchWithMotif(finalMotif.get());
  if (foundSpots) {
    mView->UpdatePeakBoxes(foundSpots);
    if (mView->peakAnnotations) mView->drawPeaks = true;
    mView->update();
    delete averagePeakMotif;
    averagePeakMotif = new TImage(*finalMotif);
    mView->RemoveEDDAnnotations();
  }
  if (showShape) showMotif(finalMotif.release());
}

void TQuantifyDiffractionPatternWindow::showMotif(TImage* motif) {
  const QByteArray name = imageName.toLatin1().left(255);
  motif->SetName(QString::asprintf("Average Peak Shape (800 perc.) of %s", name.constData()));
  motif->Scale(800.0f, 800.0f);
  lastShownMotif = motif;
  ShowInOwnWindow(motif);
}

// ---- results ---------------------------------------------------------------------------------

void TQuantifyDiffractionPatternWindow::ExtractReflections() {
  lattice = mView->lattice;
  if (!lattice || !foundSpots) return;
  delete reflectionSet;
  reflectionSet = nullptr;
  auto spots = std::make_unique<TPeakArray>(foundSpots, nullptr);
  Report(" ExtractReflections() \n");
  spots->Report();
  reflectionSet = new TDiffractionPeaks(spots.get(), lattice, float(workingImage->mCalibrationX),
                                        CalibrationUnit(workingImage->mCalibrationUnit), true);
}

void TQuantifyDiffractionPatternWindow::CalculateAmplitudeResidual() {
  ExtractReflections();
  if (!reflectionSet) {
    PutMessage("No Reflections were found");
    return;
  }
  const bool friedel = checked("useFriedelSymmetry");
  TArray residuals(1, 22, RealArraySpace);
  for (short s = 1; s <= 22; ++s) residuals.data[s - 1] = reflectionSet->CalculateAmplitudeResidual(s, friedel);
  new TAmplitudeResidualTable(&residuals);
}

void TQuantifyDiffractionPatternWindow::SymmetrizeReflections() {
  ExtractReflections();
  if (!reflectionSet) {
    PutMessage("No Reflections were found");
    return;
  }
  const bool friedel = checked("useFriedelSymmetry");
  reflectionSet->Symmetrize(planeGroup, friedel);
  const QByteArray title = titled("Symmetrized reflections [%s] for %s").toLatin1();
  new TDiffractionDataTable(title.constData(), reflectionSet, planeGroup, friedel);
}

bool TQuantifyDiffractionPatternWindow::CreateNewPattern() {
  ExtractReflections();
  if (!reflectionSet || !averagePeakMotif) {
    PutMessage("No Reflections were found");
    return false;
  }
  reflectionSet->Symmetrize(planeGroup, true);
  const TArray* store = reflectionSet->reflections;
  const int SW = store->Width(), SH = store->Height();
  const int W = workingImage->mWidth, H = workingImage->mHeight;
  auto* pattern = new TImage(int16_t(W), int16_t(H), FloatData, nullptr, 90.0f);
  pattern->SetName(titled("Symmetrized [%s] Pattern of %s"));
  lattice = mView->lattice;
  FPoint u = lattice ? lattice->u : reflectionSet->lattice->u;
  FPoint v = lattice ? lattice->v : reflectionSet->lattice->v;
  FPoint origin = lattice ? lattice->origin : reflectionSet->lattice->origin;
  if (checked("centerPattern")) origin = FPoint{double(int16_t(W) / 2), double(int16_t(H) / 2)};

  // The motif from 0 up, so that the background between spots stays 0.
  TImage* motif = averagePeakMotif;
  TArray* m = motif->GetArray();
  const int mw = motif->mWidth, mh = motif->mHeight;
  const float lowest = *std::min_element(m->data, m->data + m->Count());
  for (int i = 0; i < m->Count(); ++i) m->data[i] -= lowest;
  m->InvalidateStatistics();
  TRect from(0, 0, mw, mh);
  for (int k = 1 - SH / 2; k <= SH / 2 - 2; ++k) {
    for (int h = 1 - SW / 2; h <= SW / 2 - 2; ++h) {
      const int x = int16_t(inear(float(h) * float(u.x) + float(origin.x) + float(k) * float(v.x) - float(mw / 2)));
      const int y = int16_t(inear(float(h) * float(u.y) + float(origin.y) + float(k) * float(v.y) - float(mh / 2)));
      if (!(x > 0 && x < W - mw - 1 && y > 0 && y < H - mh - 1)) continue;
      TRect to(x, y, x + mw, y + mh);
      CopyImageToImage(motif, &from, pattern, &to, *store->GetRealHK(h, k));
    }
  }
  pattern->mLogScale = true;
  lastCreatedPattern = pattern;
  ShowInOwnWindow(pattern);
  return true;
}

TImage* TQuantifyDiffractionPatternWindow::ExtractCenteredImage() {
  const int W = workingImage->mWidth, H = workingImage->mHeight;
  const double x = lattice->origin.x, y = lattice->origin.y;
  const int a = inear(x), b = inear(y);
  const int dx = std::min(a, W - a), dy = std::min(b, H - b);
  const int n = 2 * std::min(dx, dy) - 2;
  TImage* cut = n > 0 ? workingImage->Extract(float(x), float(y), n, n) : nullptr;
  if (!cut) {
    Report(QString::asprintf("A centred cut-out of %d pixels about (%.2f, %.2f) would leave the image\n", n, x, y));
    return nullptr;
  }
  const QByteArray name = imageName.toLatin1().left(255);
  cut->SetName(QString::asprintf("Centered %s", name.constData()));
  ShowInOwnWindow(cut);
  return cut;
}

void TQuantifyDiffractionPatternWindow::DeleteDiffractionPeaks() {
  mView->UpdatePeakBoxes(nullptr);
  if (foundSpots) {
    delete foundSpots;
    delete reflectionSet;
    foundSpots = nullptr;
    reflectionSet = nullptr;
  }
  enable("quantifyGroup", true);
  enable("findPeaks", true);
  for (const char* name : {"addPeak", "deletePeak", "showPeaks", "deleteSpots", "symmetry", "quantifyPattern",
                           "testSymmetry", "createPattern"})
    enable(name, false);
}
