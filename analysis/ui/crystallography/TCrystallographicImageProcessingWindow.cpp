#include "analysis/ui/crystallography/TCrystallographicImageProcessingWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/ButtonGate.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "analysis/ui/crystallography/CrystallographicForms.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/crystallography/TMotifWindow.h"
#include "core/numeric/TArray.h"
#include "gui/TImageControlWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"

using namespace crystallographic_forms;

TCrystallographicImageProcessingWindow::TCrystallographicImageProcessingWindow(TImage* image, QWidget*)
    : TWindow(nullptr), mTools(LatticeWindowKind::ImageProcessing, this, nullptr) {
  SubstituteCrystallographicFonts();
  setObjectName(QStringLiteral("TCrystallographicImageProcessingWindow"));
  buildForm();
  mToolMapper = new QSignalMapper(this);
  transform = image;
  mImageName = image->GetName();

  mMean = PrepareLatticeTransform(transform, reciprocalCalibration, reciprocalUnit);
  gMeanOfCrispImage = mMean;
  mTools.repaintWindow = [this] { update(); };

  mTools.ShowTransform(mView, this, transform, reciprocalCalibration, reciprocalUnit);

  connectForm();
  mTools.currentTool = 0;
  gDiffractionAperture = float(transform->mWidth / 2);

  DrawImageDisplaySettings(transform, true);
  SetupMenuCallBacks();
  SetWindowTitle(QStringLiteral("Crystallographic Processing Window - ") + mImageName);
  show();
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

TCrystallographicImageProcessingWindow::~TCrystallographicImageProcessingWindow() {
  // The view shows the transform without owning it; it goes first.
  mView->SetImage(nullptr, false);
  delete transform;
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

void TCrystallographicImageProcessingWindow::buildForm() {
  resize(890, 700);
  setFixedWidth(890);
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);
  // The view takes 684 of the 890 pixels: the controls make do with the rest.
  columns->setContentsMargins(4, 4, 4, 4);
  columns->setSpacing(4);
  mView = named(new TCrispImageWidget, "powerSpectrum");
  mView->setFixedSize(684, 684);
  columns->addWidget(mView);

  auto* right = new QVBoxLayout;
  auto* group = named(new QGroupBox(QStringLiteral("Set Reciproal Lattice")), "groupBox_2");
  auto* box = new QVBoxLayout(group);
  box->setContentsMargins(6, 6, 6, 6);
  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    QToolButton* button = LatticeToolButton(i);
    button->setAutoRaise(true);
    button->setFont(pointFont(13));
    button->setMaximumHeight(21);
    row->addWidget(button);
    if (i < 2) {
      AddIndexFields(row, i + 1, 40);
    } else {
      AddRadiusLabels(row);
    }
    row->addStretch();
    box->addLayout(row);
  }
  auto push = [](const char* name, const char* text, int points) {
    auto* b = named(new QPushButton(QString::fromLatin1(text)), name);
    b->setFont(pointFont(points));
    b->setEnabled(false);
    return b;
  };
  for (int i = 0; i < 3; ++i) box->addLayout(LatticeValueRow(i));
  QPushButton* refine = push("findLattice", "Refine  Lattice", 13);
  QPushButton* reset = push("reset", "Reset", 13);
  box->addWidget(refine);
  box->addWidget(reset);
  for (int i = 3; i < 6; ++i) box->addLayout(LatticeValueRow(i));
  auto* showLattice = named(new QCheckBox(QStringLiteral("Show Lattice")), "showLattice");
  showLattice->setFont(pointFont(13));
  box->addWidget(showLattice);
  QPushButton* remove = push("deleteLattice", "Delete Lattice", 13);
  box->addWidget(remove);
  right->addWidget(group);
  QPushButton* findMotif = push("findMotif", "Find Motif", 12);
  right->addWidget(findMotif);
  right->addStretch();
  columns->addLayout(right, 1);
  setCentralWidget(central);
  setTabOrder(refine, showLattice);
  setTabOrder(showLattice, remove);
  setTabOrder(remove, findMotif);
}

void TCrystallographicImageProcessingWindow::connectForm() {
  auto button = [this](const char* name) { return findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  ConnectToolButtons(this, mToolMapper, kToolButtons, 3);
  ConnectClick(button("findLattice"), this, SLOT(doRefineLattice()));
  ConnectClick(button("reset"), mView, SLOT(resetLatticeDefine()));
  ConnectClick(button("showLattice"), this, SLOT(setShowLattice(bool)));
  ConnectClick(button("deleteLattice"), this, SLOT(doDeleteLattice()));
  ConnectClick(button("findMotif"), this, SLOT(doFindMotif()));
}

void TCrystallographicImageProcessingWindow::setCurrentTool(int tool) { mTools.setCurrentTool(tool); }

void TCrystallographicImageProcessingWindow::setShowLattice(bool on) {
  mTools.setShowLattice(on);
}

void TCrystallographicImageProcessingWindow::changeEvent(QEvent* event) {
  TWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) DrawImageDisplaySettings(transform, false);
}

void TCrystallographicImageProcessingWindow::doFindMotif() {
  if (auto* b = findChild<QWidget*>(QStringLiteral("findMotif"))) b->setEnabled(false);
  mView->RemoveCRISPAnnotations();
  gPeakForm = kFourierPeak;
  mTools.lattice = mView->lattice;
  if (!mTools.lattice) return;
  TDiffractionPeaks peaks(transform, mTools.lattice, false);
  // The motif window keeps the mean of this window's image.
  gMeanOfCrispImage = mMean;
  auto* motif = new TMotifWindow(&peaks, nullptr);
  motif->SetWindowTitle(QStringLiteral("Symmetrized Motif - ") + mImageName);
  motif->show();
  mLastMotif = motif;
}
