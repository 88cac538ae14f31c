#include "analysis/ui/TRefinementDialog.h"

#include "gui/ButtonGate.h"
#include "analysis/ui/RefinementFormHelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/ui/AtomRefinementDialogs.h"
#include "analysis/ui/TImageComparisonWidget.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "gui/DialogHelpers.h"
#include "gui/PromptDialogs.h"
#include "gui/TToolWindow.h"
#include "image/TImage.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/CCrystal.h"
#include "simulation/ui/specimen/CCrystalWidget.h"

TRefinementDialog::Question TRefinementDialog::sQuestion = [](const char* q) { return OkCancelDialog(q); };
TRefinementDialog::IntegerPrompt TRefinementDialog::sPromptInteger = [](const char* m, int v) {
  return PromptInteger(m, v);
};

namespace {

const char* const kNewListQuestion =
    "This will delete the defined list of atoms to be refined so you will be starting over. Continue?";

struct ToolKind {
  const char* button;
  const char* off;
  const char* on;
  int paletteTool;
  const char* info;
};
const ToolKind kToolKinds[9] = {
    {"pointerButton", ":/Images/pointer.png", ":/Images/pointer2.png", kPointerTool, nullptr},
    {"selectionRectButton", ":/Images/rectselection.png", ":/Images/rectselection2.png", kRectSelectionTool,
     "Select area for image comparison (image) and select atoms to move (model)"},
    {"rotateButton", ":/Images/rotate.png", ":/Images/rotate2.png", kRotateTool,
     "Rotate crystal. Pressing 'Shift' key rotates model around the Z-axis"},
    {"questionmarkButton", ":/Images/questionmark.png", ":/Images/questionmark2.png", kQuestionTool,
     "Click on selected atoms to get information"},
    {"zoomButton", ":/Images/magnifyingGlass.png", ":/Images/magnifyingGlass2.png", kZoomTool,
     "Magnify or Demagnify (Press 'Option' key). 'Shift' key (de)magnifies in steps of 2"},
    {"rulerButton", ":/Images/ruler.png", ":/Images/ruler2.png", kRulerTool, "Click on two atoms to measure their distance"},
    {"angleButton", ":/Images/angle.png", ":/Images/angle2.png", kAngleTool,
     "Click on three atoms to measure the angle between them"},
    {"addAtomButton", ":/Images/addAtoms.png", ":/Images/addAtoms2.png", kAddAtomTool,
     "Click on an atom to add it to the list of atoms to be refined"},
    {"deleteAtomButton", ":/Images/deleteAtoms.png", ":/Images/deleteAtoms2.png", kDeleteAtomTool,
     "Click on an atom to remove it from the list of atoms to be refined"},
};

bool IsWhole(const FRect& r) { return r.top == 0.0 && r.left == 0.0 && r.bottom == 1.0 && r.right == 1.0; }

// A number typed into a field, or a message naming the field.
bool ReadNumberField(const QLineEdit* field, const char* name, double& value) {
  const std::optional<double> number = NumberOfText(field->text());
  if (number && std::isfinite(*number)) {
    value = *number;
    return true;
  }
  PutMessage(QStringLiteral("The %1 is not a number").arg(QString::fromLatin1(name)));
  return false;
}

}  // namespace

double ImageAreaInSquareAngstrom(const TImage& image) {
  const float w = float(image.Width()) * image.mCalibrationX, h = float(image.Height()) * image.mCalibrationY;
  double area = double(w) * double(h);
  if (image.mCalibrationUnit == kNanometer) area *= 100.0;
  return area;
}

TRefinementDialog::TRefinementDialog(TStructureRefinement* record, QWidget* parent)
    : QDialog(parent), refinement(record) {
  setObjectName(QStringLiteral("TRefinementDialog"));
  setWindowTitle(QStringLiteral("Structure Refinement Control"));
  comparisonFraction = RelaxationParamRecord::WholeRect();
  auto* top = new QVBoxLayout(this);
  auto* views = new QHBoxLayout;
  auto* tools = new QVBoxLayout;
  for (int k = 0; k < 9; ++k) {
    toolButtons[k] = PaletteToolButton(this, kToolKinds[k].button, kToolKinds[k].off, kToolKinds[k].on);
    tools->addWidget(toolButtons[k]);
  }
  toolButtons[0]->setText(QStringLiteral("P"));
  tools->addStretch();
  views->addLayout(tools);
  auto* imageColumn = new QVBoxLayout;
  imageColumn->addWidget(Named(new QLabel(QStringLiteral("Experimental Image"), this), "label_2"));
  imageWidget = Named(new TImageComparisonWidget(this), "experimentalImageWidget");
  imageWidget->setMinimumSize(360, 360);
  imageColumn->addWidget(imageWidget, 1);
  views->addLayout(imageColumn, 1);
  auto* modelColumn = new QVBoxLayout;
  modelColumn->addWidget(Named(new QLabel(QStringLiteral("Starting Model"), this), "label_3"));
  crystalWidget = Named(new CCrystalWidget(this), "crystalDrawingArea");
  crystalWidget->setMinimumSize(360, 360);
  modelColumn->addWidget(crystalWidget, 1);
  views->addLayout(modelColumn, 1);
  top->addLayout(views, 1);

  auto* lower = new QHBoxLayout;
  auto* area = Named(new QGroupBox(QStringLiteral("Image Comparison Area"), this), "groupBox");
  auto* areaColumn = new QVBoxLayout(area);
  selection = Named(new QPushButton(QStringLiteral("Use Active Selection"), area), "selection");
  compareImageSelection = Named(new QRadioButton(QStringLiteral("Compare Selection"), area), "compareImageSelection");
  compareEntireImage = Named(new QRadioButton(QStringLiteral("Compare Entire Image"), area), "compareEntireImage");
  for (QWidget* w : std::initializer_list<QWidget*>{selection, compareImageSelection, compareEntireImage}) areaColumn->addWidget(w);
  auto* resetButton = Named(new QPushButton(QStringLiteral("Reset View"), area), "resetView");
  auto* viewButton = Named(new QPushButton(QStringLiteral("View Model From"), area), "viewModel");
  areaColumn->addWidget(resetButton);
  auto* zoneRow = new QHBoxLayout;
  zoneRow->addWidget(viewButton);
  const char* zoneNames[3] = {"zoneU", "zoneV", "zoneW"};
  for (int i = 0; i < 3; ++i) {
    zone[i] = Named(new QLineEdit(QString::number(i == 2 ? 1 : 0), area), zoneNames[i]);
    zone[i]->setMaximumWidth(40);
    zoneRow->addWidget(zone[i]);
  }
  areaColumn->addLayout(zoneRow);
  areaColumn->addStretch();
  lower->addWidget(area);

  auto* atoms = Named(new QGroupBox(QStringLiteral("Atoms to Refine"), this), "groupBox_2");
  auto* atomGrid = new QGridLayout(atoms);
  addSelectionButton = Named(new QPushButton(QStringLiteral("Add Selection"), atoms), "addSelection");
  atomsInRegion = Named(new QPushButton(QStringLiteral("Add Atoms in Comp. Rgn"), atoms), "atomsInRegion");
  addTagGroupButton = Named(new QPushButton(QStringLiteral("Add Atoms in Tag Group"), atoms), "addTagGroup");
  addGroupSelectionButton = Named(new QPushButton(QStringLiteral("Add and Group Selection"), atoms), "addGroupSelection");
  groupTagGroupButton = Named(new QPushButton(QStringLiteral("Add and Group Tag Group"), atoms), "groupTagGroup");
  auto* optimize = Named(new QPushButton(QStringLiteral("Optimize..."), atoms), "optimize");
  auto* deselect = Named(new QPushButton(QStringLiteral("Deselect All Atoms"), atoms), "deselectAll");
  atomGrid->addWidget(addSelectionButton, 0, 0);
  atomGrid->addWidget(atomsInRegion, 1, 0);
  atomGrid->addWidget(addTagGroupButton, 2, 0);
  atomGrid->addWidget(Named(new QLabel(QStringLiteral("Grouped atoms move as a unit"), atoms), "label_10"), 0, 1);
  atomGrid->addWidget(addGroupSelectionButton, 1, 1);
  atomGrid->addWidget(groupTagGroupButton, 2, 1);
  atomGrid->addWidget(optimize, 3, 0);
  atomGrid->addWidget(deselect, 3, 1);
  auto* hint = Named(new QLabel(QStringLiteral("Use the \"+ \" tool to add individual atoms to the list. To remove atoms use the \"-\" tool. "), atoms), "label_4");
  hint->setWordWrap(true);
  atomGrid->addWidget(hint, 4, 0, 1, 2);
  lower->addWidget(atoms);

  auto* settings = new QVBoxLayout;
  sparseImage = Named(new QGroupBox(QStringLiteral("Sparse Image"), this), "sparseImage");
  sparseImage->setCheckable(true);
  auto* sparseGrid = new QGridLayout(sparseImage);
  recalculateSparseImage =
      Named(new QCheckBox(QStringLiteral("Recalculate Sparse Image for each step"), sparseImage), "recalculateSparseImage");
  sparseGrid->addWidget(recalculateSparseImage, 0, 0, 1, 3);
  sparseGrid->addWidget(Named(new QLabel(QStringLiteral("Electron Dose"), sparseImage), "label"), 1, 0);
  electronCount = Named(new QLineEdit(QStringLiteral("1.0e3"), sparseImage), "electronCount");
  sparseGrid->addWidget(electronCount, 1, 1);
  sparseGrid->addWidget(Named(new QLabel(QStringLiteral("/ \u00C5**2"), sparseImage), "label_6"), 1, 2);
  useExperimentalDose = Named(new QCheckBox(QStringLiteral("Set from experiment"), sparseImage), "useExperimentalDose");
  sparseGrid->addWidget(useExperimentalDose, 2, 0, 1, 3);
  smoothImage = Named(new QCheckBox(QStringLiteral("Impose Frequency Cutoff"), sparseImage), "smoothImage");
  sparseGrid->addWidget(smoothImage, 3, 0, 1, 3);
  sparseGrid->addWidget(Named(new QLabel(QStringLiteral("High Frequency Limit:"), sparseImage), "label_8"), 4, 0);
  frequencyLimit = Named(new QLineEdit(QStringLiteral("1.5"), sparseImage), "frequencyLimit");
  sparseGrid->addWidget(frequencyLimit, 4, 1);
  sparseGrid->addWidget(Named(new QLabel(QStringLiteral("1/\u00C5"), sparseImage), "label_7"), 4, 2);
  startFromSparseImage =
      Named(new QCheckBox(QStringLiteral("Start from Saved Sparse Image"), sparseImage), "startFromSparseImage");
  sparseGrid->addWidget(startFromSparseImage, 5, 0, 1, 2);
  selectSparseImage = Named(new QPushButton(QStringLiteral("Select Sparse Image"), sparseImage), "selectSparseImage");
  sparseGrid->addWidget(selectSparseImage, 5, 2);
  settings->addWidget(sparseImage);
  useSymmetry = Named(new QCheckBox(QStringLiteral("Show only non-symmetry related atoms. Others move according to symmetries."), this), "useSymmetry");
  settings->addWidget(useSymmetry);
  auto* spreadRow = new QHBoxLayout;
  moveTogether = Named(new QCheckBox(QStringLiteral("Move atoms within"), this), "moveTogether");
  columnSpread = Named(new QLineEdit(QStringLiteral("0.1"), this), "columnSpread");
  columnSpread->setMaximumWidth(60);
  spreadRow->addWidget(moveTogether);
  spreadRow->addWidget(columnSpread);
  spreadRow->addWidget(Named(new QLabel(QStringLiteral("\u00C5 in projection (atoms in the same column) together  "), this), "label_9"));
  settings->addLayout(spreadRow);
  lower->addLayout(settings, 1);
  top->addLayout(lower);

  auto* infoRow = new QHBoxLayout;
  infoRow->addWidget(Named(new QLabel(QStringLiteral("Info:"), this), "label_5"));
  info = Named(new QLabel(this), "info");
  infoRow->addWidget(info, 1);
  top->addLayout(infoRow);
  auto* wheel = Named(new QLabel(QStringLiteral("Use scrolling with mouse or trackpad to smoothly change the magnification. Hold down the Option Key to Pan the Views using the mouse or trackpad"), this), "label_39");
  wheel->setWordWrap(true);
  top->addWidget(wheel);
  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
  top->addWidget(buttons);
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  // The views.
  crystalWidget->mZoomEnabled = true;
  experimentalImage = gExperimentalImage;
  if (refinement && refinement->mSpecimen) {
    crystal = new CCrystal(refinement->mSpecimen, refinement);
    if (refinement->mUseSymmetryElements) {
      crystal->mSymmetryView = true;
      crystal->SwitchSymmetryView(true);
    }
  }
  useSymmetry->setChecked(refinement && refinement->mUseSymmetryElements);
  imageWidget->SetImage(experimentalImage, false);
  imageWidget->mZoomEnabled = true;
  if (crystal) {
    crystalWidget->setCrystal(crystal);
    TVector axis{0, 0, 1, 0};
    crystalWidget->setZone(axis);
  }
  imageWidget->AddListener(this);
  crystalWidget->AddListener(this);

  const int W = experimentalImage ? experimentalImage->Width() : 0, H = experimentalImage ? experimentalImage->Height() : 0;
  if (refinement) comparisonFraction = refinement->mComparisonRect;
  TRect pixels(RegionEdge(comparisonFraction.left, W), RegionEdge(comparisonFraction.top, H),
               RegionEdge(comparisonFraction.right, W), RegionEdge(comparisonFraction.bottom, H));
  SetComparisonArea(imageWidget, pixels);
  if (refinement) {
    refinement->mRelaxationParams.activeRect = comparisonFraction;
    refinement->mRelaxationParams.useActiveRect = true;
    if (crystal && refinement->mRefinementList.numGroups > 0) crystal->UseRefinementList(&refinement->mRefinementList);
    columnSpread->setText(General(refinement->mRelaxationParams.groupAtomsWithin));
    moveTogether->setChecked(refinement->mRelaxationParams.groupCloseAtoms);
    sparseImage->setChecked(refinement->mSparseImage);
    recalculateSparseImage->setChecked(refinement->mRecalculateSparseImage);
    char text[32];
    std::snprintf(text, sizeof text, "%4.2f", refinement->mFrequencyCutoff);
    frequencyLimit->setText(QString::fromLatin1(text).trimmed());
    if (experimentalImage) {
      const double a = ImageAreaInSquareAngstrom(*experimentalImage);
      electronCount->setText(General(refinement->electronCount / a));
    }
  }
  toolButtons[2]->setChecked(false);
  selection->setEnabled(false);
  enableModelSelection(false);
  const bool tags = crystal && crystal->hasTagGroups();
  addTagGroupButton->setEnabled(tags);
  groupTagGroupButton->setEnabled(tags);
  atomsInRegion->setEnabled(true);
  startFromSparseImage->setEnabled(false);
  recalculateSparseImage->setEnabled(false);
  if (pixels.left == 0 && pixels.top == 0 && pixels.right == W && pixels.bottom == H) compareEntireImage->setChecked(true);
  else compareImageSelection->setChecked(true);

  void (TRefinementDialog::*toolSlots[9])() = {
      &TRefinementDialog::selectPointerTool, &TRefinementDialog::selectSelectionTool, &TRefinementDialog::selectRotateTool,
      &TRefinementDialog::selectQuestionTool, &TRefinementDialog::selectZoomTool,      &TRefinementDialog::selectRulerTool,
      &TRefinementDialog::selectAngleTool,   &TRefinementDialog::selectAddAtomTool,   &TRefinementDialog::selectDeleteAtomTool};
  for (int k = 0; k < 9; ++k) connect(toolButtons[k], &QToolButton::clicked, this, toolSlots[k]);
  ConnectClick(selection, this, &TRefinementDialog::setUseSelection);
  connect(compareImageSelection, &QRadioButton::clicked, this, &TRefinementDialog::setUseSelection);
  connect(compareEntireImage, &QRadioButton::clicked, this, &TRefinementDialog::setUseEntireImage);
  ConnectClick(addSelectionButton, this, &TRefinementDialog::addSelection);
  ConnectClick(addGroupSelectionButton, this, &TRefinementDialog::addGroupSelection);
  ConnectClick(addTagGroupButton, this, &TRefinementDialog::addTagAtoms);
  ConnectClick(groupTagGroupButton, this, &TRefinementDialog::addTagGroup);
  ConnectClick(atomsInRegion, this, &TRefinementDialog::useAtomsInRegion);
  ConnectClick(optimize, this, &TRefinementDialog::setOptimizeOptions);
  ConnectClick(deselect, this, &TRefinementDialog::deselectAll);
  ConnectClick(resetButton, this, &TRefinementDialog::resetView);
  ConnectClick(viewButton, this, &TRefinementDialog::viewModel);
  ConnectClick(selectSparseImage, this, &TRefinementDialog::doSelectSparseImage);
  connect(useSymmetry, &QCheckBox::clicked, this, &TRefinementDialog::setUseSymmetries);
  connect(moveTogether, &QCheckBox::clicked, this, &TRefinementDialog::setMoveCloseAtomsAsGroup);
  connect(sparseImage, &QGroupBox::clicked, this, &TRefinementDialog::setSparseImage);
  connect(useExperimentalDose, &QCheckBox::clicked, this, &TRefinementDialog::setElectronDose);
  connect(buttons, &QDialogButtonBox::accepted, this, &TRefinementDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  setRotateIcon();
  selectTool(0);
  WriteInfo("Use tools to manipulate model and image");
}

TRefinementDialog::~TRefinementDialog() {
  imageWidget->SetImage(nullptr, false);
  delete crystal;
  setLineTraceIcon();
}

void TRefinementDialog::WriteInfo(const char* text) { info->setText(text ? QString::fromUtf8(text) : QString()); }

void TRefinementDialog::selectTool(int kind) {
  toolKind = kind;
  if (kToolKinds[kind].info) WriteInfo(kToolKinds[kind].info);
  SetCurrentTool(kToolKinds[kind].paletteTool);
  toolButtons[kind]->setChecked(true);
}

void TRefinementDialog::selectPointerTool() { selectTool(0); }
void TRefinementDialog::selectSelectionTool() { selectTool(1); }
void TRefinementDialog::selectRotateTool() { selectTool(2); }
void TRefinementDialog::selectQuestionTool() { selectTool(3); }
void TRefinementDialog::selectZoomTool() { selectTool(4); }
void TRefinementDialog::selectRulerTool() { selectTool(5); }
void TRefinementDialog::selectAngleTool() { selectTool(6); }
void TRefinementDialog::selectAddAtomTool() { selectTool(7); }
void TRefinementDialog::selectDeleteAtomTool() { selectTool(8); }

// ---- the comparison area ---------------------------------------------------------------------

void TRefinementDialog::setUseSelection() {
  if (TSelection* own = imageWidget->GetSelection()) {
    const FRect& s = own->selectionRect;
    TRect r(inear(s.left), inear(s.top), inear(s.right), inear(s.bottom));
    SetComparisonArea(imageWidget, r);
  } else if (TImageSelection* mark = imageWidget->comparisonArea) {
    mark->frameColor = mark->baseColor;
    mark->Select(false);
    mark->isDragging = false;
  }
  if (TImageSelection* mark = imageWidget->comparisonArea; mark && experimentalImage) {
    const double W = experimentalImage->Width(), H = experimentalImage->Height();
    const FRect& s = mark->selectionRect;
    comparisonFraction.top = s.top / H, comparisonFraction.left = s.left / W;
    comparisonFraction.bottom = s.bottom / H, comparisonFraction.right = s.right / W;
  }
  selection->setEnabled(false);
  imageWidget->update();
  if (!compareImageSelection->isChecked()) compareImageSelection->setChecked(true);
}

void TRefinementDialog::setUseEntireImage() {
  comparisonFraction = RelaxationParamRecord::WholeRect();
  selection->setEnabled(false);
  TRect r(0, 0, experimentalImage ? experimentalImage->Width() : 0, experimentalImage ? experimentalImage->Height() : 0);
  SetComparisonArea(imageWidget, r);
  imageWidget->update();
  if (!compareEntireImage->isChecked()) compareEntireImage->setChecked(true);
}

// ---- messages --------------------------------------------------------------------------------

void TRefinementDialog::writeImageSelection() {
  TSelection* own = imageWidget->GetSelection();
  if (!own || !experimentalImage) return;
  const double W = experimentalImage->Width(), H = experimentalImage->Height();
  const FRect& s = own->selectionRect;
  char text[160];
  std::snprintf(text, sizeof text, "Image Selection Rectangle (top,left) = [%.2f,%.2f] (bottom,right) = [%.2f,%.2f]",
                s.top / H, s.left / W, s.bottom / H, s.right / W);
  WriteInfo(text);
}

void TRefinementDialog::writeModelSelection() {
  // The model view keeps its area in fractions of the projected cell.
  const CellFraction lo = crystalWidget->selectionRectLow(), hi = crystalWidget->selectionRectHigh();
  char text[160];
  std::snprintf(text, sizeof text, "Model Selection Rectangle (xmin,ymin) = [%.2f,%.2f] (xmax,ymax) = [%.2f,%.2f]", lo.u,
                lo.v, hi.u, hi.v);
  WriteInfo(text);
}

void TRefinementDialog::enableModelSelection(bool on) {
  addSelectionButton->setEnabled(on);
  addGroupSelectionButton->setEnabled(on);
}

bool TRefinementDialog::ListenToMessage(TMessage& message) {
  const auto id = message.id;
  if (id == FourCharCode("chsl")) {
    selection->setEnabled(imageWidget->GetSelection() != nullptr);
    if (imageWidget->GetSelection()) writeImageSelection();
    selectTool(0);
    return true;
  }
  if (id == FourCharCode("IcAc")) {
    selection->setEnabled(true);
    writeImageSelection();
    return true;
  }
  if (id == FourCharCode("CSel") && message.sender == crystalWidget) {
    // The model's area was finished (data: the view) or discarded.
    const bool area = message.data && crystalWidget->hasSelectionRect();
    enableModelSelection(area);
    if (area) writeModelSelection();
    selectTool(0);
    return true;
  }
  if (id == FourCharCode("RfAc")) {
    if (crystalWidget->hasSelectionRect()) {
      enableModelSelection(true);
      writeModelSelection();
      selectTool(0);
    }
    return false;
  }
  if (id == FourCharCode("pMsg")) {
    WriteInfo(static_cast<const char*>(message.data));
    return true;
  }
  return false;
}

// ---- atoms to refine -------------------------------------------------------------------------

bool TRefinementDialog::confirmNewList() {
  if (!refinement || refinement->mRefinementList.numGroups <= 0) return true;
  if (!sQuestion || !sQuestion(kNewListQuestion)) return false;
  if (crystal) crystal->DeselectAllAtomsToBeRefined();
  return true;
}

void TRefinementDialog::removeModelMark() {
  if (!crystalWidget->hasSelectionRect()) return;
  crystalWidget->clearSelections();
  crystalWidget->update();
  enableModelSelection(false);
}

void TRefinementDialog::addModelSelection(bool grouped) {
  if (crystal && crystalWidget->hasSelectionRect()) {
    // The widget pixels the area covers on the model.
    const CellFraction lo = crystalWidget->selectionRectLow(), hi = crystalWidget->selectionRectHigh();
    const QPointF corners[4] = {crystalWidget->areaPointOf(lo), crystalWidget->areaPointOf(hi),
                                crystalWidget->areaPointOf({lo.u, hi.v}), crystalWidget->areaPointOf({hi.u, lo.v})};
    double l = corners[0].x(), r = l, t = corners[0].y(), b = t;
    for (const QPointF& c : corners) l = std::min(l, c.x()), r = std::max(r, c.x()), t = std::min(t, c.y()), b = std::max(b, c.y());
    TRect rect(inear(l), inear(t), inear(r), inear(b));
    if (!confirmNewList()) return;
    if (grouped) crystal->AddGroupedAtomsToBeRefined(rect);
    else crystal->AddAtomsToBeRefined(rect);
    removeModelMark();
  }
  if (imageWidget->GetSelection()) {
    imageWidget->DeleteSelection();
    imageWidget->update();
  }
}

void TRefinementDialog::addSelection() { addModelSelection(false); }
void TRefinementDialog::addGroupSelection() { addModelSelection(true); }

void TRefinementDialog::addTag(bool grouped) {
  if (!confirmNewList() || !crystal) return;
  const int tag = sPromptInteger ? sPromptInteger("Enter the TagID (Integer)", gTagID) : gTagID;
  gTagID = tag;
  if (!crystal->hasTagGroup(tag)) {
    char text[256];
    std::snprintf(text, sizeof text, "The Tag Group #%d does not exist", tag);
    PutMessage(text);
    return;
  }
  if (grouped) crystal->AddGroupedTagAtomsToBeRefined(tag);
  else crystal->AddTagAtomsToBeRefined(tag);
  gTagID = tag + 1;
  crystalWidget->update();
}

void TRefinementDialog::addTagAtoms() { addTag(false); }
void TRefinementDialog::addTagGroup() { addTag(true); }

void TRefinementDialog::useAtomsInRegion() {
  TImageSelection* mark = imageWidget->comparisonArea;
  if (!mark || !crystal) return;
  FRect s = mark->selectionRect;
  mark->SelectionToScreen(s);
  TRect r(inear(s.left), inear(s.top), inear(s.right), inear(s.bottom));
  imageWidget->update();
  enableModelSelection(false);
  crystal->AddAtomsToBeRefined(r);
  crystalWidget->update();
}

void TRefinementDialog::setOptimizeOptions() {
  if (!refinement || !crystal) return;
  refinement->mRelaxationParams.activeRect = comparisonFraction;
  refinement->mRelaxationParams.useActiveRect = !IsWhole(comparisonFraction);
  RefinementList& list = refinement->mRefinementList;
  if (list.numGroups > 0) {
    crystal->UseRefinementList(&list);
  } else {
    if (!sQuestion || !sQuestion("This will set the  list of atoms to be refined. Make sure you have marked all atoms "
                                 "to be refined before continuing. Continue?"))
      return;
    crystal->CreateRefinementList(&list);
  }
  if (refinement->mNumActiveElements == 0) {
    PutMessage("There are no active elements defined");
    return;
  }
  if (list.numGroups <= 0) {
    PutMessage("There are no atoms defined to be moved");
    return;
  }
  TAtomRefinementDialog dialog(&refinement->mModifyOneByOne, this);
  dialog.SetAtomListData(crystal, &list);
  if (dialog.exec() == QDialog::Accepted) dialog.GetAtomListData(crystal, &list);
}

void TRefinementDialog::deselectAll() {
  removeModelMark();
  if (crystal) crystal->DeselectAllAtomsToBeRefined();
  crystalWidget->update();
}

// ---- views -----------------------------------------------------------------------------------

void TRefinementDialog::resetView() {
  removeModelMark();
  zone[0]->setText(QStringLiteral("0"));
  zone[1]->setText(QStringLiteral("0"));
  zone[2]->setText(QStringLiteral("1"));
  viewModel();
}

void TRefinementDialog::viewModel() {
  removeModelMark();
  if (!crystal) return;
  TVector axis{double(zone[0]->text().toInt()), double(zone[1]->text().toInt()), double(zone[2]->text().toInt()), 0};
  crystal->ResetView();
  crystalWidget->setZone(axis);
}

// ---- settings --------------------------------------------------------------------------------

void TRefinementDialog::setUseSymmetries(bool on) {
  if (!refinement) return;
  if (!confirmNewList()) {
    useSymmetry->setChecked(refinement->mUseSymmetryElements);
    return;
  }
  refinement->mUseSymmetryElements = on;
  if (crystal) {
    crystal->mSymmetryView = on;
    crystal->SwitchSymmetryView(on);
  }
  crystalWidget->update();
}

void TRefinementDialog::setMoveCloseAtomsAsGroup(bool on) {
  if (!refinement) return;
  if (!confirmNewList()) {
    moveTogether->setChecked(refinement->mRelaxationParams.groupCloseAtoms);
    return;
  }
  refinement->mRelaxationParams.groupCloseAtoms = on;
}

void TRefinementDialog::setSparseImage(bool on) { recalculateSparseImage->setEnabled(on); }

QString TRefinementDialog::doseText(TImage& image) const {
  TArray* data = image.GetArray();
  if (!data) return electronCount->text();
  const double n = double(image.Width()) * double(image.Height());
  const double mean = data->Mean();
  return General(n * mean / ImageAreaInSquareAngstrom(image));
}

void TRefinementDialog::setElectronDose(bool on) {
  if (on && experimentalImage) {
    electronCount->setText(doseText(*experimentalImage));
    experimentalImage->mMean = experimentalImage->GetArray() ? experimentalImage->GetArray()->Mean() : 0.0;
  } else {
    electronCount->setText(QStringLiteral("1.0e3"));
  }
}

void TRefinementDialog::doSelectSparseImage() {
  if (!refinement) return;
  TImage* image = ReadImageFromFile(true);
  refinement->mStartingSparseImage = RefinementOwned<TImage>(image, [](TImage* i) { delete i; });
  if (!image) return;
  startFromSparseImage->setEnabled(true);
  startFromSparseImage->setChecked(true);
  recalculateSparseImage->setChecked(false);
  electronCount->setText(doseText(*image));
}

void TRefinementDialog::accept() {
  if (!refinement) {
    QDialog::accept();
    return;
  }
  // The numbers first: a field that holds no number keeps the dialog open.
  double dose = 0.0, cutoff = refinement->mFrequencyCutoff, spread = refinement->mRelaxationParams.groupAtomsWithin;
  if (sparseImage->isChecked()) {
    if (!ReadNumberField(electronCount, "Electron Dose", dose)) return;
    if (smoothImage->isChecked() && !ReadNumberField(frequencyLimit, "High Frequency Limit", cutoff)) return;
  }
  if (moveTogether->isChecked() && !ReadNumberField(columnSpread, "distance of atoms moved together", spread)) return;

  refinement->mUseSymmetryElements = useSymmetry->isChecked();
  refinement->mSparseImage = sparseImage->isChecked();
  if (refinement->mSparseImage) {
    refinement->electronCount = dose * (experimentalImage ? ImageAreaInSquareAngstrom(*experimentalImage) : 0.0);
    refinement->mSmoothImage = smoothImage->isChecked();
    if (refinement->mSmoothImage) refinement->mFrequencyCutoff = cutoff;
    refinement->mUseStartingSparseImage = refinement->mStartingSparseImage && startFromSparseImage->isChecked();
    refinement->mRecalculateSparseImage = recalculateSparseImage->isChecked();
  }
  refinement->mRelaxationParams.groupCloseAtoms = moveTogether->isChecked();
  if (refinement->mRelaxationParams.groupCloseAtoms) refinement->mRelaxationParams.groupAtomsWithin = float(spread);
  refinement->mRelaxationParams.useActiveRect = !IsWhole(comparisonFraction);
  refinement->mComparisonRect = comparisonFraction;
  if (crystal) {
    if (refinement->mRefinementList.numGroups > 0) crystal->UseRefinementList(&refinement->mRefinementList);
    else crystal->CreateRefinementList(&refinement->mRefinementList);
  }
  if (refinement->mNumActiveElements == 0) PutMessage("There are no active elements defined");
  if (refinement->mRefinementList.numGroups <= 0) PutMessage("There are no atoms defined to be moved");
  QDialog::accept();
}

void SetActiveAreaAndAtoms(TStructureRefinement* refinement) {
  TRefinementDialog dialog(refinement, nullptr);
  dialog.exec();
}
