#include "analysis/ui/crystallography/TPhaseAlignImageStackWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/ButtonGate.h"
#include "analysis/ui/crystallography/CrystallographicForms.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "gui/TImageControlWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/StackStepping.h"
#include "image/TImageStack.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "core/progress/RunningCalculations.h"

using namespace crystallographic_forms;

TPhaseAlignImageStackWindow::TPhaseAlignImageStackWindow(TImageStack* stack, QWidget*)
    : TWindow(nullptr), mTools(LatticeWindowKind::PhaseAlign, this, nullptr) {
  SubstituteCrystallographicFonts();
  setObjectName(QStringLiteral("TPhaseAlignImageStackWindow"));
  buildForm();
  mToolMapper = new QSignalMapper(this);
  // A copy of the stack's own (a stack in its file shares the file), so
  // that closing the stack's window leaves this one working.
  if (stack) {
    sourceStack = new TImageStack(stack, static_cast<const Volume*>(nullptr));
    sourceStack->mName = stack->mName;
  }
  stack = sourceStack;
  // Only the first image is transformed here; the alignment transforms the
  // others one at a time (a stack in its file holds one image at a time).
  const TImage* first = stack ? stack->GetImage(0) : nullptr;
  std::unique_ptr<TImage> masked = first ? MaskedTransform(*first) : std::make_unique<TImage>(2, 2, FloatData, nullptr, 90.0f);
  transform = masked.release();
  gMeanOfCrispImage = float(transform->mMean);
  mTools.ShowTransform(mView, this, transform, transform->mCalibrationX, transform->mCalibrationUnit);
  mTools.repaintWindow = [this] { update(); };
  connectForm();
  mTools.currentTool = 0;
  gDiffractionAperture = float(transform->mWidth / 2);
  DrawImageDisplaySettings(transform, true);
  SetupMenuCallBacks();
  const QString name = stack ? stack->mName : QString();
  SetWindowTitle(QStringLiteral("Phase Align Processing Window") + (name.isEmpty() ? QString() : " - " + name));
  show();
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

TPhaseAlignImageStackWindow::~TPhaseAlignImageStackWindow() {
  mView->SetImage(nullptr, false);
  delete transform;
  delete sourceStack;
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

void TPhaseAlignImageStackWindow::buildForm() {
  setFixedSize(954, 754);
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(4, 4, 4, 4);
  mView = named(new TPhaseAlignImageWidget, "powerSpectrum");
  mView->setFixedSize(720, 720);
  columns->addWidget(mView);

  auto* controls = named(new QGroupBox(QStringLiteral("Controls")), "mainGroupBox");
  auto* right = new QVBoxLayout(controls);
  right->setContentsMargins(4, 4, 4, 4);
  auto* latticeGroup = named(new QGroupBox(QStringLiteral("Set Reciproal Lattice")), "latticeGroupBox");
  auto* box = new QVBoxLayout(latticeGroup);
  box->setContentsMargins(4, 4, 4, 4);
  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    row->addWidget(LatticeToolButton(i));
    if (i < 2) AddIndexFields(row, i + 1, 40);
    else AddRadiusLabels(row);
    row->addStretch();
    box->addLayout(row);
  }
  for (int i = 0; i < 6; ++i) box->addLayout(LatticeValueRow(i));
  auto push = [](const char* name, const char* text) {
    auto* b = named(new QPushButton(QString::fromLatin1(text)), name);
    b->setEnabled(false);
    return b;
  };
  QPushButton* refine = push("findLattice", "Refine  Lattice");
  refine->setFont(pointFont(13));
  box->addWidget(refine);
  box->addWidget(push("reset", "Reset"));
  box->addWidget(named(new QCheckBox(QStringLiteral("Show Lattice")), "showLattice"));
  box->addWidget(push("deleteLattice", "Delete Lattice"));
  auto* peaks = named(new QCheckBox(QStringLiteral("Show Found Peaks")), "showPeaks");
  peaks->setChecked(true);
  box->addWidget(peaks);
  right->addWidget(latticeGroup);
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(named(new QLabel(QStringLiteral("Image Number")), "imageNumberLabel"));
  numberRow->addWidget(named(new QSpinBox, "imageNumber"));
  right->addLayout(numberRow);
  auto* use = named(new QGroupBox(QStringLiteral("Peaks to use")), "peaksGroupBox");
  auto* useLayout = new QVBoxLayout(use);
  for (auto [name, text] : {std::pair{"use_10_01", "Use [1,0] , [0,1]"}, {"useStrongPeaks", "Use Strongest Peaks"},
                            {"useAllPeaks", "Use All Peaks"}})
    useLayout->addWidget(named(new QRadioButton(QString::fromLatin1(text)), name));
  use->findChild<QRadioButton*>(QStringLiteral("use_10_01"))->setChecked(true);
  right->addWidget(use);
  right->addWidget(named(new QCheckBox(QStringLiteral("Report Details")), "reportDetails"));
  right->addWidget(push("align", "Align Stack"));
  auto* hint = named(new QLabel(QStringLiteral("Use the Radius R0 to limit the peaks to use")), "label_5");
  hint->setWordWrap(true);
  right->addWidget(hint);
  right->addStretch();
  columns->addWidget(controls, 1);
  setCentralWidget(central);
}

void TPhaseAlignImageStackWindow::connectForm() {
  auto button = [this](const char* name) { return findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  ConnectToolButtons(this, mToolMapper, kToolButtons, 3);
  ConnectClick(button("findLattice"), this, SLOT(doRefineLattice()));
  ConnectClick(button("showLattice"), this, SLOT(setShowLattice(bool)));
  ConnectClick(button("deleteLattice"), this, SLOT(doDeleteLattice()));
  ConnectClick(button("reset"), mView, SLOT(resetLatticeDefine()));
  ConnectClick(button("showPeaks"), mView, SLOT(setShowPeaks(bool)));
  for (const char* name : {"use_10_01", "useStrongPeaks", "useAllPeaks"})
    ConnectClick(button(name), this, SLOT(setAlignmentType()));
  ConnectClick(button("align"), this, SLOT(doAlignImageStack()));
}

void TPhaseAlignImageStackWindow::setCurrentTool(int tool) { mTools.setCurrentTool(tool); }

void TPhaseAlignImageStackWindow::setAlignmentType() {
  const QString name = sender() ? sender()->objectName() : QString();
  if (name == "use_10_01") alignmentType = PhaseAlignmentPeaks::Basis;
  else if (name == "useStrongPeaks") alignmentType = PhaseAlignmentPeaks::Strongest;
  else if (name == "useAllPeaks") alignmentType = PhaseAlignmentPeaks::All;
}

void TPhaseAlignImageStackWindow::setShowLattice(bool on) {
  mTools.setShowLattice(on);
}

void TPhaseAlignImageStackWindow::changeEvent(QEvent* event) {
  TWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) DrawImageDisplaySettings(transform, false);
}

void TPhaseAlignImageStackWindow::doAlignImageStack() {
  gPeakForm = kFourierPeak;
  TLattice* lattice = mView->lattice;
  if (!lattice || !sourceStack) return;
  // The alignment hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the phase alignment of the stack"), QStringLiteral("Align Stack"));
  if (work.Refused()) return;
  const bool details = findChild<QCheckBox*>(QStringLiteral("reportDetails"))->isChecked();
  TImageStack* stack = sourceStack;
  const StackPhaseAlignment alignment = AlignByFourierPhases(
      stack->NumberOfImages(),
      [stack](int i) -> std::unique_ptr<TImage> {
        const TImage* image = stack->GetImage(i);
        return image ? MaskedTransform(*image) : nullptr;
      },
      lattice, alignmentType, details);
  if (!alignment.refusal.isEmpty()) {
    PutMessage(alignment.refusal);
    return;
  }
  std::unique_ptr<TImageStack> aligned = AlignedStack(*stack, alignment);
  if (!aligned) return;
  // The stack window owns the stack it shows.
  const QString name = aligned->mName;
  DisplayNewStack(aligned.release(), name);
}
