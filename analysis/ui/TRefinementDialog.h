#pragma once
// "Structure Refinement Control": for one structure refinement, the part of
// the experimental image compared with the simulation (the comparison area
// on the image, or the whole image) and the atoms of the starting model
// that are moved (singly with the add and remove tools, by an area on the
// model, by the comparison area or by tag, alone or as one group), with
// the sparse-image, symmetry and grouping settings. What the actions change
// in the record at once stays after Cancel; the rest is written by OK.

#include <QDialog>

#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"

class CCrystal;
class CCrystalWidget;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TImage;
class TImageComparisonWidget;
class TStructureRefinement;

// The image's area in square Ångström (nm taken ×100).
double ImageAreaInSquareAngstrom(const TImage& image);

class TRefinementDialog : public QDialog, public TListener {
  Q_OBJECT

public:
  TRefinementDialog(TStructureRefinement* refinement, QWidget* parent);
  ~TRefinementDialog() override;

  void accept() override;
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;
  void WriteInfo(const char* text);

  // The questions and the tag prompt (the tests replace them).
  using Question = bool (*)(const char* question);
  using IntegerPrompt = int (*)(const char* message, int value);
  static Question sQuestion;
  static IntegerPrompt sPromptInteger;

  TImageComparisonWidget* ImageView() const { return imageWidget; }
  CCrystalWidget* ModelView() const { return crystalWidget; }
  CCrystal* Crystal() const { return crystal; }
  const FRect& ComparisonFraction() const { return comparisonFraction; }
  int ToolKind() const { return toolKind; }

public Q_SLOTS:
  void selectPointerTool();
  void selectSelectionTool();
  void selectRotateTool();
  void selectQuestionTool();
  void selectZoomTool();
  void selectRulerTool();
  void selectAngleTool();
  void selectAddAtomTool();
  void selectDeleteAtomTool();
  void setUseSelection();
  void setUseEntireImage();
  void addSelection();
  void addGroupSelection();
  void addTagAtoms();
  void addTagGroup();
  void useAtomsInRegion();
  void setOptimizeOptions();
  void deselectAll();
  void resetView();
  void viewModel();
  void doSelectSparseImage();
  void setUseSymmetries(bool on);
  void setMoveCloseAtomsAsGroup(bool on);
  void setSparseImage(bool on);
  void setElectronDose(bool on);

private:
  void selectTool(int kind);
  bool confirmNewList();
  void addModelSelection(bool grouped);
  void addTag(bool grouped);
  void removeModelMark();
  void enableModelSelection(bool on);
  void writeModelSelection();
  void writeImageSelection();
  QString doseText(TImage& image) const;

  TImageComparisonWidget* imageWidget = nullptr;
  CCrystalWidget* crystalWidget = nullptr;
  TImage* experimentalImage = nullptr;
  CCrystal* crystal = nullptr;
  QToolButton* toolButtons[9] = {};
  QPushButton *selection = nullptr, *addSelectionButton = nullptr, *addTagGroupButton = nullptr,
              *addGroupSelectionButton = nullptr, *groupTagGroupButton = nullptr, *atomsInRegion = nullptr,
              *selectSparseImage = nullptr;
  QRadioButton *compareImageSelection = nullptr, *compareEntireImage = nullptr;
  QGroupBox* sparseImage = nullptr;
  QCheckBox *useExperimentalDose = nullptr, *startFromSparseImage = nullptr, *recalculateSparseImage = nullptr,
            *smoothImage = nullptr, *useSymmetry = nullptr, *moveTogether = nullptr;
  QLineEdit *electronCount = nullptr, *frequencyLimit = nullptr, *columnSpread = nullptr, *zone[3] = {};
  QLabel* info = nullptr;
  int toolKind = 0;
  FRect comparisonFraction;
  TStructureRefinement* refinement = nullptr;
};

// Runs the dialog on the refinement (modal, no parent).
void SetActiveAreaAndAtoms(TStructureRefinement* refinement);
