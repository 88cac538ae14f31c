#pragma once
// The reflection angle search: given an angle measured between two
// reflections of a diffraction pattern (and optionally their spacings or
// the ratio of the spacings), list the pairs of reflections of the current
// simulation's crystal that fit, with the zone axis holding both.
// SearchForReciprocalAngle asks for the criteria (TAngleSearchDialog) and
// runs FindMatchingAngles, which shows a TFindReciprocalAngleTable or says
// that nothing matched. The criteria are program-wide and keep their values
// until the program quits (they are not stored in the settings).

#include <QDialog>
#include <QString>

#include <vector>

#include "gui/TTable.h"
#include "simulation/specimen/ReciprocalSpace.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

extern double gSearchAngle;
extern double gSearchRatio;
extern double gSearchVector1;
extern double gSearchVector2;
extern double gToleranceAngle;
extern double gToleranceVector1;
extern double gToleranceVector2;
extern double gToleranceRatio;
extern bool gExcludeForbiddenReflections;
extern int gSearchMethod;

// The criteria as the search reads them.
AngleSearchCriteria CurrentAngleSearchCriteria();

// Runs the dialog over parent; on OK runs the search. Without a current
// simulation (or one without a specimen) it says "There is no Simulation
// Object Selected" instead.
void SearchForReciprocalAngle(QWidget* parent = nullptr);
// Searches the current simulation's crystal with the current criteria and
// shows the result table (returned) or "Failed to find a matching angle for
// the given data" (null).
class TFindReciprocalAngleTable;
TFindReciprocalAngleTable* FindMatchingAngles();

class TAngleSearchDialog : public QDialog {
  Q_OBJECT

public:
  explicit TAngleSearchDialog(QWidget* parent);
  // Stores the check box, the method and every field (text that is not a
  // number gives 0), then closes with Accepted.
  void accept() override;

private:
  QCheckBox* mExclude = nullptr;
  QRadioButton* mMethod[3] = {};
  QLineEdit* mAngle = nullptr;
  QLineEdit* mAngleTolerance = nullptr;
  QLineEdit* mRatio = nullptr;
  QLineEdit* mRatioTolerance = nullptr;
  QLineEdit* mSpacing[2] = {};
  QLineEdit* mSpacingTolerance[2] = {};
};

class TFindReciprocalAngleTable : public TTable {
  Q_OBJECT

public:
  // One row per match: angle, d1, d2, d1/d2 and the zone axis; titled
  // "Angle Search Result" and shown.
  TFindReciprocalAngleTable(const std::vector<AngleMatch>& matches, const std::vector<ReflectionOfLength>& candidates);

  // "Reflection Pairs" and the column labels, then per row its label and
  // the numbers (EncodeNumber) and the zone axis; false when the file
  // cannot be written (no message).
  using TTable::SaveContent;
  bool SaveContent(const QString& path) override;

  int RowCount() const { return int(mAngles.size()); }

private:
  std::vector<float> mSpacing1, mSpacing2, mAngles, mRatios;
  std::vector<QString> mRowLabels;
  std::vector<TVector> mZones;
};
