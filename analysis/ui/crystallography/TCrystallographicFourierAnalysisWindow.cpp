#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "gui/ButtonGate.h"
#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "analysis/ui/crystallography/CrystallographicForms.h"
#include "analysis/ui/crystallography/TMotifWindow.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "gui/TImageControlWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "gui/ProgressWindow.h"
#include "core/progress/RunningCalculations.h"

float gMeanOfCrispImage = 0.0f;

void SubstituteCrystallographicFonts() {
  static bool installed = false;
  if (installed) return;
  const auto substitute = [](const char* family, QFontDatabase::SystemFont kind, QFont::StyleHint hint) {
    if (QFontDatabase::hasFamily(QString::fromLatin1(family))) return;
    QFont probe;
    probe.setStyleHint(hint);
    probe.setFamily(hint == QFont::Serif ? QStringLiteral("serif") : QStringLiteral("sans-serif"));
    QString resolved = kind == QFontDatabase::FixedFont ? QFontInfo(QFontDatabase::systemFont(kind)).family()
                                                        : QFontInfo(probe).family();
    QFont::insertSubstitution(QString::fromLatin1(family), resolved);
  };
  substitute("Monaco", QFontDatabase::FixedFont, QFont::Monospace);
  substitute("Times", QFontDatabase::GeneralFont, QFont::Serif);
  substitute("Lucida Grande", QFontDatabase::GeneralFont, QFont::SansSerif);
  installed = true;
}

using namespace crystallographic_forms;

// ---- construction --------------------------------------------------------------------------------

TCrystallographicFourierAnalysisWindow::TCrystallographicFourierAnalysisWindow(TImage* image, QWidget*)
    : TWindow(nullptr), mTools(LatticeWindowKind::FourierAnalysis, this, nullptr) {
  SubstituteCrystallographicFonts();
  setObjectName(QStringLiteral("TCrystallographicFourierAnalysisWindow"));
  buildForm();
  mToolMapper = new QSignalMapper(this);
  transform = image;

  mMean = PrepareLatticeTransform(transform, reciprocalCalibration, reciprocalUnit);
  gMeanOfCrispImage = mMean;
  currentPlaneGroup = 1;
  phaseResiduals.fill(-1.0f);
  amplitudeResiduals.fill(-1.0f);

  mTools.ShowTransform(mView, this, transform, reciprocalCalibration, reciprocalUnit);

  connectForm();
  mTools.currentTool = 0;
  gDiffractionAperture = float(transform->mWidth / 2);

  DrawImageDisplaySettings(transform, true);
  SetupMenuCallBacks();
  SetWindowTitle(QStringLiteral("Fourier Spectrum Analysis - ") + image->GetName());
  show();
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

TCrystallographicFourierAnalysisWindow::~TCrystallographicFourierAnalysisWindow() {
  // The view shows the transform without owning it; it goes first.
  mView->SetImage(nullptr, false);
  delete presentPeaks;
  delete missingPeaks;
  delete reflectionSet;
  delete symmetrizedSet;
  releaseResidualMaps();
  delete transform;
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

void TCrystallographicFourierAnalysisWindow::buildForm() {
  resize(1034, 693);
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);

  auto* left = new QVBoxLayout;
  mTable = named(new QTableWidget(0, 4), "fourierCoefficientsTable");
  mTable->setFont(pointFont(11));
  mTable->setHorizontalHeaderLabels({"[h,k]", "|F(h,k)|", "PHI", "d-spac"});
  for (int c = 0; c < 4; ++c) mTable->setColumnWidth(c, 60);
  mTable->verticalHeader()->setVisible(false);
  mTable->setWordWrap(false);
  mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mTable->setMinimumWidth(260);
  left->addWidget(mTable, 3);
  left->addWidget(label("label_14", "Residuals", 10));
  auto* headings = new QHBoxLayout;
  for (auto [name, text] : {std::pair{"label_2", "Symmetry"}, {"label_5", "Phase"}, {"label_6", "Amplitude"}})
    headings->addWidget(label(name, text, 10));
  left->addLayout(headings);
  mPlaneGroups = named(new QListWidget, "planeGroup");
  mPlaneGroups->setFont(formFont("Monaco", 10));
  left->addWidget(mPlaneGroups, 2);
  columns->addLayout(left);

  auto* centre = new QVBoxLayout;
  auto* palettes = new QHBoxLayout;
  auto* gray = named(new QRadioButton(QStringLiteral("Grayscale")), "grayScale");
  gray->setChecked(true);
  palettes->addWidget(gray);
  palettes->addWidget(named(new QRadioButton(QStringLiteral("Blackbody")), "blackBody"));
  palettes->addStretch();
  centre->addLayout(palettes);
  mView = named(new TFourierImageWidget, "powerSpectrum");
  mView->setMinimumSize(600, 600);
  centre->addWidget(mView, 1);
  columns->addLayout(centre, 1);

  auto* group = named(new QGroupBox(QStringLiteral("Set Reciproal Lattice")), "groupBox_2");
  auto* right = new QVBoxLayout(group);
  const char* icons[2] = {"g1Icon", "g2Icon"};
  const char* colours[2] = {"background-color: #FF0000;", "background-color: #0000FF;"};
  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    QToolButton* button = LatticeToolButton(i);
    button->setAutoRaise(false);
    button->setFont(pointFont(13));
    button->setStyleSheet(QStringLiteral("background-color: #555555"));
    row->addWidget(button);
    if (i < 2) {
      auto* icon = named(new QWidget, icons[i]);
      icon->setFixedSize(30, 10);
      icon->setStyleSheet(QString::fromLatin1(colours[i]));
      row->addWidget(icon);
      AddIndexFields(row, i + 1, 36);
    } else {
      AddRadiusLabels(row);
    }
    row->addStretch();
    right->addLayout(row);
  }
  auto* annotations = named(new QCheckBox(QStringLiteral("Show Annotations")), "showAnnotations");
  annotations->setChecked(true);
  annotations->setFont(pointFont(13));
  right->addWidget(annotations);
  for (auto [name, text] : {std::pair{"resetLattice", "Reset"}, {"findLattice", "Refine  Lattice"},
                            {"deleteLattice", "Delete Lattice"}}) {
    auto* b = named(new QPushButton(QString::fromLatin1(text)), name);
    b->setFont(pointFont(13));
    b->setEnabled(false);
    right->addWidget(b);
  }
  auto* showLattice = named(new QCheckBox(QStringLiteral("Show Lattice")), "showLattice");
  showLattice->setChecked(true);
  showLattice->setEnabled(false);
  showLattice->setFont(pointFont(13));
  right->addWidget(showLattice);
  for (int i = 0; i < 6; ++i) right->addLayout(LatticeValueRow(i));
  auto* peaks = named(new QGroupBox(QStringLiteral("Show Peaks")), "showPeaks");
  peaks->setCheckable(true);
  peaks->setChecked(false);
  peaks->setEnabled(false);
  peaks->setFont(pointFont(13));
  auto* peaksLayout = new QVBoxLayout(peaks);
  auto* indices = named(new QCheckBox(QStringLiteral("Show Indicies")), "showIndicies");
  indices->setFont(pointFont(11));
  peaksLayout->addWidget(indices);
  right->addWidget(peaks);
  for (auto [name, text] : {std::pair{"quantifyPattern", "Quantify Pattern"}, {"testSymmetries", "Check Symmetries"},
                            {"createSymmetrizedMotif", "Create Symmetrized Motifs"}}) {
    auto* b = named(new QPushButton(QString::fromLatin1(text)), name);
    b->setFont(pointFont(12));
    b->setEnabled(false);
    right->addWidget(b);
  }
  right->addStretch();
  columns->addWidget(group);
  setCentralWidget(central);
  statusBar()->setObjectName(QStringLiteral("statusbar"));
}

void TCrystallographicFourierAnalysisWindow::connectForm() {
  auto button = [this](const char* name) { return findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  connect(mTable, SIGNAL(clicked(QModelIndex)), mView, SLOT(selectPeak(QModelIndex)));
  connect(mPlaneGroups, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(planeGroupClicked(QListWidgetItem*)));
  ConnectClick(button("grayScale"), mView, SLOT(setGrayScale()));
  ConnectClick(button("blackBody"), mView, SLOT(setBlackbody()));
  ConnectToolButtons(this, mToolMapper, kToolButtons, 3);
  for (const char* name : kToolButtons)
    connect(button(name), &QAbstractButton::toggled, this, [this, name](bool on) { styleToolButton(name, on); });
  connect(this, SIGNAL(backgroundModeChanged(BackgroundMode)), this, SLOT(onBackgroundChanged(BackgroundMode)));
  ConnectClick(button("showAnnotations"), mView, SLOT(setAnnotationDisplay(bool)));
  ConnectClick(button("resetLattice"), this, SLOT(reset()));
  ConnectClick(button("findLattice"), this, SLOT(doRefineLattice()));
  ConnectClick(button("deleteLattice"), this, SLOT(doDeleteLattice()));
  ConnectClick(button("showLattice"), mView, SLOT(setLatticeDisplay(bool)));
  connect(findChild<QGroupBox*>(QStringLiteral("showPeaks")), &QGroupBox::clicked, mView,
          &TLatticeImageWidget::setPeaksDisplay);
  ConnectClick(button("showIndicies"), mView, SLOT(showIndicies(bool)));
  ConnectClick(button("quantifyPattern"), this, SLOT(doQuantifyPattern()));
  ConnectClick(button("testSymmetries"), this, SLOT(CalculateResiduals()));
  ConnectClick(button("createSymmetrizedMotif"), this, SLOT(doCreateSymmetrizedMotif()));
}

// ---- tools and looks -----------------------------------------------------------------------------

void TCrystallographicFourierAnalysisWindow::setCurrentTool(int tool) { mTools.setCurrentTool(tool); }

void TCrystallographicFourierAnalysisWindow::styleToolButton(const char* name, bool checked) {
  auto* button = findChild<QAbstractButton*>(QString::fromLatin1(name));
  if (!button) return;
  if (!checked) {
    button->setStyleSheet(QStringLiteral("QToolButton {background-color: #555555; color: white; }"));
    return;
  }
  const char* colour = std::strcmp(name, "g1") == 0 ? "red" : std::strcmp(name, "g2") == 0 ? "blue" : "green";
  const char* back = GetBackgroundMode() == 1 ? "white" : "black";
  button->setStyleSheet(QString::asprintf("QToolButton {background-color: %s; color: %s; }", back, colour));
}

void TCrystallographicFourierAnalysisWindow::onBackgroundChanged(BackgroundMode mode) {
  handleBackgroundChanged(mode);
  for (const char* name : {"g1", "g2"})
    if (auto* b = findChild<QWidget*>(QString::fromLatin1(name))) b->update();
}

void TCrystallographicFourierAnalysisWindow::WriteInfo(const char* text) {
  statusBar()->showMessage(QString::asprintf("Info: %s", text));
}

void TCrystallographicFourierAnalysisWindow::changeEvent(QEvent* event) {
  TWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) DrawImageDisplaySettings(transform, false);
}

void TCrystallographicFourierAnalysisWindow::reset() { mView->resetLatticeDefine(); }

void TCrystallographicFourierAnalysisWindow::setShowLattice(bool on) {
  mTools.setShowLattice(on);
}

void TCrystallographicFourierAnalysisWindow::doCreateSymmetrizedMotif() {
  if (!reflectionSet || mResidualsRunning) return;
  // The motif window takes the mean of this window's image.
  gMeanOfCrispImage = mMean;
  auto* motif = new TSymmetrizedMotifWindow(this, nullptr);
  motif->show();
}

// ---- quantification ------------------------------------------------------------------------------

void TCrystallographicFourierAnalysisWindow::releaseResidualMaps() {
  for (TArray*& map : residualMaps) {
    delete map;
    map = nullptr;
  }
}

void TCrystallographicFourierAnalysisWindow::doQuantifyPattern() {
  auto enable = [this](const char* name, bool on) {
    if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(on);
  };
  auto check = [this](const char* name, bool on) {
    if (auto* b = findChild<QAbstractButton*>(QString::fromLatin1(name))) b->setChecked(on);
  };
  enable("quantifyPattern", false);
  mView->drawAnnotations = false;
  mView->update();
  check("showAnnotations", false);
  gPeakForm = kFourierPeak;
  mTools.lattice = mView->lattice;
  if (!mTools.lattice) return;
  delete reflectionSet;
  reflectionSet = new TDiffractionPeaks(transform, mTools.lattice, false);
  mView->drawLattice = false;
  mView->update();
  check("showLattice", false);
  mView->drawPeaks = true;
  currentPlaneGroup = 1;
  releaseResidualMaps();
  phaseResiduals.fill(-1.0f);
  for (auto& origin : origins) origin = {0.0, 0.0};
  phaseResiduals[1] = 0.0f;
  amplitudeResiduals[1] = 0.0f;
  const TArray* store = reflectionSet->reflections;
  const size_t room = store ? size_t(std::max(0, store->width - 2) * std::max(0, store->height - 2)) : 0;
  gLengths.assign(room, 0.0f);
  amplitudes.assign(room, 0.0f);
  phases.assign(room, 0.0f);
  hIndices.assign(room, 0);
  kIndices.assign(room, 0);
  if (auto* peaks = findChild<QGroupBox*>(QStringLiteral("showPeaks"))) {
    peaks->setEnabled(true);
    peaks->setChecked(true);
  }
  SymmetrizeReflections();
  setPeakReflections();
  SortOnG();
  createPeakList();
  mView->UpdatePeakAnnotations(presentPeaks);
  mView->UpdateMissingPeakAnnotations(nullptr);
  DisplayHKs();
  enable("testSymmetries", true);
}

void TCrystallographicFourierAnalysisWindow::SymmetrizeReflections() {
  delete symmetrizedSet;
  symmetrizedSet = nullptr;
  if (!reflectionSet) return;
  auto* copy = new TDiffractionPeaks(reflectionSet);
  const auto& origin = origins[size_t(currentPlaneGroup)];
  if (copy->reflections) {
    TArray* coefficients =
        copy->Symmetrize(short(currentPlaneGroup), short(int(origin[0])), short(int(origin[1])), 22);
    delete coefficients;
  }
  symmetrizedSet = copy;
}

void TCrystallographicFourierAnalysisWindow::setPeakReflections() {
  reflectionCount = 0;
  if (!symmetrizedSet || !symmetrizedSet->reflections) return;
  TArray* store = symmetrizedSet->reflections;
  const int N = store->width, M = store->height;
  const double a = symmetrizedSet->recipA, b = symmetrizedSet->recipB;
  const double cosGamma = std::cos(symmetrizedSet->gammaStar * M_PI / 180.0);
  for (int k = 1 - M / 2; k <= M / 2 - 2; ++k)
    for (int h = 1 - N / 2; h <= N / 2 - 2; ++h) {
      if (h == 0 && k == 0) continue;
      const float amplitude = *store->GetRealHK(h, k);
      if (amplitude <= 0.0001f || size_t(reflectionCount) >= gLengths.size()) continue;
      const size_t i = size_t(reflectionCount++);
      gLengths[i] = float(std::sqrt(h * h * a * a + k * k * b * b + 2.0 * h * k * a * b * cosGamma));
      amplitudes[i] = amplitude;
      phases[i] = float(*store->GetImagHK(h, k) * 180.0 / M_PI);
      hIndices[i] = short(h);
      kIndices[i] = short(k);
    }
}

void TCrystallographicFourierAnalysisWindow::SortOnG() {
  const int n = reflectionCount;
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && gLengths[size_t(j)] > gLengths[size_t(j + gap)]; j -= gap) {
        const size_t p = size_t(j), q = size_t(j + gap);
        std::swap(gLengths[p], gLengths[q]);
        std::swap(amplitudes[p], amplitudes[q]);
        std::swap(phases[p], phases[q]);
        std::swap(hIndices[p], hIndices[q]);
        std::swap(kIndices[p], kIndices[q]);
      }
}

void TCrystallographicFourierAnalysisWindow::createPeakList() {
  delete presentPeaks;
  delete missingPeaks;
  presentPeaks = new TPeakList;
  missingPeaks = new TPeakList;
  TLattice* lattice = mView->lattice ? mView->lattice : (reflectionSet ? reflectionSet->lattice : nullptr);
  if (!lattice || !symmetrizedSet || !symmetrizedSet->reflections) {
    delete missingPeaks;
    missingPeaks = nullptr;
    return;
  }
  auto at = [lattice](int h, int k) {
    return TPeak(lattice->origin.x + h * lattice->u.x + k * lattice->v.x,
                 lattice->origin.y + h * lattice->u.y + k * lattice->v.y, 0.0f);
  };
  // The list adds at its front: the entries go in from the last so that
  // peak i is table row i.
  for (int i = reflectionCount - 1; i >= 0; --i) {
    if (amplitudes[size_t(i)] <= 0.0f) continue;
    TPeak peak = at(hIndices[size_t(i)], kIndices[size_t(i)]);
    peak.value = amplitudes[size_t(i)];
    peak.h = hIndices[size_t(i)];
    peak.k = kIndices[size_t(i)];
    presentPeaks->AddPeak(peak);
  }
  const char* symbol = gPlaneGroupSymbols[currentPlaneGroup - 1];
  const TArray* store = symmetrizedSet->reflections;
  const int N = store->width, M = store->height;
  std::vector<char> seen(size_t(N * M), 0);
  auto cell = [N, M](int h, int k) { return size_t(((k % M + M) % M) * N + ((h % N + N) % N)); };
  std::vector<TPeak> missing;
  for (int i = 0; i < presentPeaks->NumberOfPeaks(); ++i) {
    const TPeak* peak = presentPeaks->GetPeak(i);
    if (peak->value == 0.0f || seen[cell(peak->h, peak->k)]) continue;
    int hs[kMaxClassMembers], ks[kMaxClassMembers], codes[kMaxClassMembers], n = 0;
    equiv2(hs, ks, codes, peak->h, peak->k, n, symbol);
    for (int m = 0; m < n; ++m) {
      if (codes[m] != 0 && !presentPeaks->GetPeak(hs[m], ks[m])) {
        TPeak member = at(hs[m], ks[m]);
        member.value = peak->value;
        member.h = hs[m];
        member.k = ks[m];
        missing.push_back(member);
      }
      seen[cell(hs[m], ks[m])] = 1;
    }
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) missingPeaks->AddPeak(*it);
  if (missingPeaks->NumberOfPeaks() == 0) {
    delete missingPeaks;
    missingPeaks = nullptr;
  }
}

namespace {
// The decimals of the amplitude column: the largest amplitude with four
// significant digits and the smallest with two (amplitudes are divided by
// the pixel count, so they may all lie below 1), from 1 to 6.
int AmplitudeDecimals(const std::vector<float>& amplitudes, int count) {
  double largest = 0.0, smallest = INFINITY;
  for (int i = 0; i < count && i < int(amplitudes.size()); ++i) {
    const double a = std::fabs(double(amplitudes[size_t(i)]));
    if (a > 0.0) largest = std::max(largest, a), smallest = std::min(smallest, a);
  }
  if (largest == 0.0) return 1;
  const int forLargest = 3 - int(std::floor(std::log10(largest)));
  const int forSmallest = 1 - int(std::floor(std::log10(smallest)));
  return std::clamp(std::max(forLargest, forSmallest), 1, 6);
}
} // namespace

void TCrystallographicFourierAnalysisWindow::DisplayHKs() {
  mTable->setRowCount(reflectionCount);
  mTable->clearSpans();
  auto cell = [this](int row, int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    mTable->setItem(row, column, item);
  };
  const int decimals = AmplitudeDecimals(amplitudes, reflectionCount);
  for (int i = 0; i < reflectionCount; ++i) {
    const size_t e = size_t(i);
    mTable->setRowHeight(i, 16);
    cell(i, 0, QString::asprintf("[%3d,%3d]", hIndices[e], kIndices[e]));
    cell(i, 1, QString::asprintf("%.*f", decimals, double(amplitudes[e])));
    cell(i, 2, QString::asprintf("%.1f", double(phases[e])));
    cell(i, 3, QString::asprintf("%.3f", gLengths[e] != 0.0f ? 1.0 / gLengths[e] : 0.0));
  }
  // The indices are wider than the other columns' 60 pixels in most fonts.
  if (reflectionCount > 0) mTable->resizeColumnToContents(0);
}

// ---- residuals -----------------------------------------------------------------------------------

void TCrystallographicFourierAnalysisWindow::holdActions(bool hold) {
  if (hold) {
    mHeldActions.clear();
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
      mHeldActions.emplace_back(b, b->isEnabled());
      b->setEnabled(false);
    }
    mHeldActions.emplace_back(mPlaneGroups, mPlaneGroups->isEnabled());
    mPlaneGroups->setEnabled(false);
    mView->setEnabled(false);
    mResidualsRunning = true;
    return;
  }
  for (auto& [widget, enabled] : mHeldActions) widget->setEnabled(enabled);
  mHeldActions.clear();
  mView->setEnabled(true);
  mResidualsRunning = false;
}

namespace {

// The percent each searched setting advances the bar: the settings after
// p1 that the metric allows, never fewer than one.
double progressStep(TDiffractionPeaks& set) {
  const int searched = std::max(1, set.numPossiblePlaneGroups(22) - 1);
  return 100.0 / searched;
}

} // namespace

void TCrystallographicFourierAnalysisWindow::keepSearch(int setting, const TDiffractionPeaks& trial, TArray* map,
                                                        short x, short y) {
  // The orientation the search chose is what the symmetrisation reads.
  reflectionSet->axesSwapped[setting - 1] = trial.axesSwapped[setting - 1];
  delete residualMaps[size_t(setting)];
  residualMaps[size_t(setting)] = map;
  origins[size_t(setting)] = {double(x), double(y)};
}

void TCrystallographicFourierAnalysisWindow::listTabbed(const char* first, const std::array<float, 23>& values,
                                                        const char* format) {
  const QByteArray entry = QByteArray("%s\t") + format;
  mPlaneGroups->clear();
  mPlaneGroups->addItem(QString::asprintf(entry.constData(), first, double(values[1])));
  for (int s = 2; s <= 22; ++s) {
    const float r = values[size_t(s)];
    mPlaneGroups->addItem(r > -1.0f ? QString::asprintf(entry.constData(), gPlaneGroupSymbols[s - 1], double(r))
                                    : QString::asprintf("%s\t - ", gPlaneGroupSymbols[s - 1]));
  }
  mPlaneGroups->update();
  mPlaneGroups->setCurrentRow(currentPlaneGroup - 1);
  if (auto* b = findChild<QWidget*>(QStringLiteral("testSymmetries"))) b->setEnabled(false);
}

void TCrystallographicFourierAnalysisWindow::CalculateResiduals() {
  if (!reflectionSet || mResidualsRunning) return;
  // The search hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the plane group search"), QStringLiteral("Check Symmetries"));
  if (work.Refused()) return;
  if (auto* b = findChild<QWidget*>(QStringLiteral("testSymmetries"))) b->setEnabled(false);
  const double step = progressStep(*reflectionSet);
  holdActions(true);
  {
    TProgressWindow progress("Computing Residuals for 17 plane groups", nullptr);
    double done = 0.0;
    for (int s = 2; s <= 22; ++s) {
      // Each search forces the metric of its own copy.
      TDiffractionPeaks trial(reflectionSet);
      Cmplx residuals{-1.0f, -1.0f};
      short x = 0, y = 0;
      TArray* map = trial.reflections ? trial.CalculateResiduals(short(s), residuals, x, y, 22) : nullptr;
      keepSearch(s, trial, map, x, y);
      amplitudeResiduals[size_t(s)] = residuals.re;
      phaseResiduals[size_t(s)] = residuals.im;
      if (residuals.im > -1.0f) {
        done = std::min(100.0, done + step);
        progress.setProgress(inear(done), nullptr);
      }
    }
    progress.setProgress(100, nullptr);
  }
  holdActions(false);
  if (auto* b = findChild<QWidget*>(QStringLiteral("testSymmetries"))) b->setEnabled(false);
  mPlaneGroups->clear();
  mPlaneGroups->addItem(QString::asprintf("%-9s%-9s%s", gPlaneGroupSymbols[0], "0.00", "0.00"));
  for (int s = 2; s <= 22; ++s) {
    const size_t i = size_t(s);
    if (amplitudeResiduals[i] > -1.0f) {
      const QByteArray phase = QString::asprintf("%.2f", double(phaseResiduals[i])).toLatin1();
      const QByteArray amplitude = QString::asprintf("%.2f", double(amplitudeResiduals[i])).toLatin1();
      mPlaneGroups->addItem(
          QString::asprintf("%-9s%-9s%s", gPlaneGroupSymbols[s - 1], phase.constData(), amplitude.constData()));
    } else {
      mPlaneGroups->addItem(QString::asprintf("%-9s%-9s%s", gPlaneGroupSymbols[s - 1], "-", "-"));
    }
  }
  mPlaneGroups->update();
  mPlaneGroups->setCurrentRow(currentPlaneGroup - 1);
  if (auto* b = findChild<QWidget*>(QStringLiteral("createSymmetrizedMotif"))) b->setEnabled(true);
}

void TCrystallographicFourierAnalysisWindow::CalculatePhaseResiduals() {
  if (!reflectionSet || mResidualsRunning) return;
  const WorkScope work(QStringLiteral("the plane group search"), QStringLiteral("Test All Plane Groups"));
  if (work.Refused()) return;
  const double step = progressStep(*reflectionSet);
  holdActions(true);
  {
    TProgressWindow progress("Calculating Phase Residuals for possible plane groups", nullptr);
    double done = 0.0;
    for (int s = 2; s <= 22; ++s) {
      TDiffractionPeaks trial(reflectionSet);
      short x = short(int(origins[size_t(s)][0])), y = short(int(origins[size_t(s)][1]));
      float residual = -1.0f;
      TArray* map = trial.reflections ? trial.CalculatePhaseResidual(short(s), residual, x, y, 22) : nullptr;
      keepSearch(s, trial, map, x, y);
      phaseResiduals[size_t(s)] = residual;
      if (residual > -1.0f) {
        char line[96];
        std::snprintf(line, sizeof line, "%s : min phase residual = %.2f at (%d,%d)\n", gPlaneGroupSymbols[s - 1],
                      double(residual), x, y);
        Report(line);
        done = std::min(100.0, done + step);
        progress.setProgress(inear(done), nullptr);
      }
    }
    progress.setProgress(100, nullptr);
  }
  holdActions(false);
  listTabbed("p1", phaseResiduals, "%.2f");
  if (auto* b = findChild<QWidget*>(QStringLiteral("createSymmetrizedMotif"))) b->setEnabled(true);
}

void TCrystallographicFourierAnalysisWindow::CalculateAmplitudeResiduals() {
  if (!reflectionSet || mResidualsRunning) return;
  for (int s = 2; s <= 22; ++s) {
    TDiffractionPeaks trial(reflectionSet);
    amplitudeResiduals[size_t(s)] = trial.reflections ? trial.CalculateAmplitudeResidual(short(s), true) : -1.0f;
  }
  listTabbed(gPlaneGroupSymbols[0], amplitudeResiduals, "%.3f");
}

void TCrystallographicFourierAnalysisWindow::planeGroupClicked(QListWidgetItem* item) {
  if (!item || mResidualsRunning || !reflectionSet) return;
  const int r = mPlaneGroups->row(item);
  if (r < 0 || r > 21 || r + 1 == currentPlaneGroup || !(amplitudeResiduals[size_t(r + 1)] > -1.0f)) return;
  currentPlaneGroup = r + 1;
  SymmetrizeReflections();
  setPeakReflections();
  SortOnG();
  createPeakList();
  mView->UpdatePeakAnnotations(presentPeaks);
  mView->UpdateMissingPeakAnnotations(missingPeaks);
  DisplayHKs();
  fillLatticeValues();
}

void TCrystallographicFourierAnalysisWindow::fillLatticeValues() {
  if (!symmetrizedSet) return;
  double a, b, aStar, bStar;
  if (currentPlaneGroup >= 14) {
    a = b = (reflectionSet->cellA + reflectionSet->cellB) / 2.0;
    aStar = bStar = (reflectionSet->recipA + reflectionSet->recipB) / 2.0;
  } else {
    a = symmetrizedSet->cellA, b = symmetrizedSet->cellB;
    aStar = symmetrizedSet->recipA, bStar = symmetrizedSet->recipB;
  }
  const double gammaStar = symmetrizedSet->gammaStar;
  auto set = [this](const char* name, const QString& text) {
    if (auto* l = findChild<QLabel*>(QString::fromLatin1(name))) l->setText(text);
  };
  set("aStar", QString::asprintf("%.4f", aStar));
  set("bStar", QString::asprintf("%.4f", bStar));
  set("gammaStar", QString::asprintf("%.3f", gammaStar));
  set("a", QString::asprintf("%.4f", a));
  set("b", QString::asprintf("%.4f", b));
  set("gamma", QString::asprintf("%.3f", 180.0 - gammaStar));
}
