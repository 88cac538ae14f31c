#include "simulation/ui/dialogs/LayeredDialogParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>

#include <utility>

#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "crystal/TCrystal.h"
#include "gui/DialogFieldText.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/TDialogResponder.h"

void SyncCrystalWithLayers(TQuorixDataObject* document) {
  auto* simulation = dynamic_cast<TLayeredSimulation*>(document->mSimulation);
  if (!simulation || simulation->GetNumberOfDefinedPotentials() == 0) return;
  TCrystal& crystal = *document->mCrystal;
  const TSpecimen& specimen = *document->mSpecimen;
  crystal.mA = specimen.mA;
  crystal.mB = specimen.mB;
  crystal.mGamma = specimen.mGamma;
}

QString ShortenedStackingText(const QString& text) {
  return text.size() > 14 ? text.left(15) + "..." : text;
}

// ---- the form ----

LayeredFormBuilder::LayeredFormBuilder(QWidget* dialog, TDialogResponder* responder, QHash<int, QLineEdit*>* fields,
                                       LayeredFieldWidths widths)
    : mDialog(dialog), mResponder(responder), mFields(fields), mWidths(widths) {}

QLineEdit* LayeredFormBuilder::Field(QGridLayout* grid, int row, int column, const char* name, int item,
                                     bool readOnly, const QString& text) const {
  auto* edit = new QLineEdit(text, mDialog);
  edit->setObjectName(name);
  edit->setReadOnly(readOnly);
  if (mWidths.minimum > 0) edit->setMinimumWidth(mWidths.minimum);
  edit->setMaximumWidth(mWidths.maximum);
  grid->addWidget(edit, row, column);
  if (item >= 0) {
    mFields->insert(item, edit);
    mResponder->mControlMapper->setMapping(edit, item);
  }
  return edit;
}

QLabel* LayeredFormBuilder::Label(QGridLayout* grid, int row, int column, const QString& caption, int span) const {
  auto* label = new QLabel(caption, mDialog);
  grid->addWidget(label, row, column, 1, span);
  return label;
}

std::vector<NumberFieldName> LayeredNumberFields() {
  using namespace layered_item;
  return {
      {kA, "A [\u00C5]", nullptr},
      {kB, "B [\u00C5]", nullptr},
      {kGamma, "Gamma [deg.]", nullptr},
      {kGMax, "Max. Reciprocal distance Gmax [\u00C5-1]", nullptr},
      {kStart, "Thickness (beg,inc,end)", "beg"},
      {kStep, "Thickness (beg,inc,end)", "inc"},
      {kEnd, "Thickness (beg,inc,end)", "end"},
      {kLaueH, "Cent. of Laue Circle", "h"},
      {kLaueK, "Cent. of Laue Circle", "k"},
      {kLaueTilt, "Eq. Tilt [mrad] & angle \u00B0", "tilt", false, EquivalentTiltRange()},
      {kLaueAngle, "Eq. Tilt [mrad] & angle \u00B0", "angle", false, AzimuthRange()},
  };
}

QGroupBox* LayeredFormBuilder::CellGroup() const {
  using namespace layered_item;
  auto* box = new QGroupBox("Specimen Parameters", mDialog);
  auto* grid = new QGridLayout(box);
  Label(grid, 0, 0, "A [Å]    ");
  Field(grid, 0, 1, "aAxis", kA);
  Label(grid, 1, 0, "B [Å]    ");
  Field(grid, 1, 1, "bAxis", kB);
  Label(grid, 2, 0, "C [Å]");
  Field(grid, 2, 1, "cAxis", -1, true, "N/A");
  Label(grid, 0, 2, "        Alpha [deg.]");
  Field(grid, 0, 3, "alpha", -1, true, "90.00");
  Label(grid, 1, 2, "        Beta [deg.]");
  Field(grid, 1, 3, "beta", -1, true, "90.00");
  Label(grid, 2, 2, "        Gamma [deg.]   ");
  Field(grid, 2, 3, "gamma", kGamma);
  return box;
}

LayerStackingGroup LayeredFormBuilder::StackingGroup() const {
  auto* box = new QGroupBox("Phasegratings Info/Stacking", mDialog);
  auto* grid = new QGridLayout(box);
  auto button = [&](int row, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, mDialog);
    b->setObjectName(name);
    grid->addWidget(b, row, 2);
    return b;
  };
  Label(grid, 0, 0, "Number of Phasegratings that has been defined:");
  QLabel* count = Label(grid, 0, 1, QString());
  count->setObjectName("numPhasegratings");
  mResponder->mControlMapper->setMapping(count, layered_item::kLayers);
  QPushButton* defineLayers = button(0, "definePhasegratings", "Set Phasegratings...");
  Label(grid, 1, 0, "Stacking Sequence (the sequence of phase gratings):");
  QLabel* sequence = Label(grid, 1, 1, QString());
  sequence->setObjectName("stackingSequence");
  mResponder->mControlMapper->setMapping(sequence, layered_item::kSequence);
  QPushButton* defineStacking = button(1, "defineStacking", "Define Stacking...");
  return {box, defineLayers, defineStacking};
}

SpecimenSettingsGroup LayeredFormBuilder::SettingsGroup() const {
  using namespace layered_item;
  auto* box = new QGroupBox("Specimen Settings", mDialog);
  auto* grid = new QGridLayout(box);
  Label(grid, 0, 0, "Max. Reciprocal distance Gmax [Å-1  ]");
  Field(grid, 0, 1, "gMax", kGMax);
  Label(grid, 1, 0, "Total defined thickness [Å]: ");
  Field(grid, 1, 1, "totalSpecimenThickness", kTotal, true);
  Label(grid, 2, 0, "Thickness (beg,inc,end)");
  Field(grid, 2, 1, "thicknessStart", kStart);
  Field(grid, 2, 2, "thicknessIncrement", kStep);
  Field(grid, 2, 3, "thicknessEnd", kEnd);
  Label(grid, 3, 0, "Store Ampl./Phases");
  Field(grid, 3, 1, "storeAmplitudes", kStore, true);
  auto* stored = new QPushButton("Set/Edit...", mDialog);
  stored->setObjectName("editStoredAmplitudes");
  grid->addWidget(stored, 3, 2);
  Label(grid, 4, 0, "Cent. of Laue Circle              ");
  Field(grid, 4, 1, "laueCircleH", kLaueH);
  Field(grid, 4, 2, "laueCircleK", kLaueK);
  Label(grid, 5, 0, "Eq. Tilt [mrad] & angle °              ");
  Field(grid, 5, 1, "laueCircleTilt", kLaueTilt);
  Field(grid, 5, 2, "laueCircleAngle", kLaueAngle);
  Label(grid, 6, 0, "3-Index");
  Field(grid, 6, 1, "zone3U", kZoneU, true, "0");
  Field(grid, 6, 2, "zone3V", kZoneV, true, "0");
  Field(grid, 6, 3, "zone3W", kZoneW, true, "1");
  Label(grid, 7, 0, "Zone-axis [uvw(t)]");
  auto* zone4 = new QHBoxLayout;
  const char* zone4Names[] = {"zone4U", "zone4V", "zone4W", "zone4T"};
  const char* zone4Texts[] = {"0", "0", "1", "0"};
  for (int i = 0; i < 4; ++i) {
    auto* edit = new QLineEdit(zone4Texts[i], mDialog);
    edit->setObjectName(zone4Names[i]);
    edit->setReadOnly(true);
    edit->setMaximumWidth(mWidths.zoneIndex);
    zone4->addWidget(edit);
  }
  grid->addLayout(zone4, 7, 1, 1, 3);
  Label(grid, 8, 0, "Type of Absorption");
  auto* absorption = new QComboBox(mDialog);
  absorption->setObjectName("absorption");
  absorption->addItems({"None", "Absorption..."});
  grid->addWidget(absorption, 8, 1, 1, 2);
  return {box, stored, absorption};
}

// ---- the editors ----

void ShowStackingSequence(TLayeredSimulation* simulation, TDialogResponder* fields) {
  if (!simulation) return;
  simulation->GetStackingSequence();
  fields->SetDialogItemText(layered_item::kSequence, ShortenedStackingText(simulation->fStackingSequenceText));
}

void EditLayers(TLayeredSimulation* simulation, const TSpecimen& specimen, TDialogResponder* fields) {
  using namespace layered_item;
  if (!simulation) return;
  simulation->DefinePhasegratings();
  const int n = simulation->GetNumberOfDefinedPotentials();
  if (n <= 0) return;
  fields->SetDialogItemText(kA, FormatValue("%.4f", specimen.mA));
  fields->SetDialogItemText(kB, FormatValue("%.4f", specimen.mB));
  fields->SetDialogItemText(kGamma, FormatValue("%.2f", specimen.mGamma * 180.0 / kPi));
  fields->SetDialogItemText(kGMax, FormatValue("%.2f", specimen.mGMax));
  fields->SetDialogItemText(kLayers, QString::asprintf("%d", n));
}

void EditStacking(TQuorixDataObject* document, TLayeredSimulation* simulation, TDialogResponder* fields,
                  QHash<int, QString>* written) {
  using namespace layered_item;
  if (!simulation) return;
  simulation->GetStackingSequence();
  const QString before = simulation->fStackingSequenceText.left(4999);
  if (simulation->GetNumberOfDefinedPotentials() == 0) {
    PutMessage("No phasegratings have been set");
    return;
  }
  const float total = simulation->GetSpecimenThickness();
  simulation->StackPhasegratings();
  simulation->GetStackingSequence();
  if (!simulation->GetStackingInfo()->sequence.isEmpty()) ShowStackingSequence(simulation, fields);
  if (simulation->fStackingSequenceText != before) document->mCalculationState = 3;
  const float now = simulation->GetSpecimenThickness();
  fields->SetDialogItemText(kTotal, FormatValue("%.1f", now));
  if (now == total) return;
  const TVector& thickness = document->mSpecimen->mThickness;
  for (const auto& [item, value] :
       {std::pair{int(kStart), thickness.x}, std::pair{int(kEnd), thickness.y}, std::pair{int(kStep), thickness.z}}) {
    fields->SetDialogItemText(item, FormatValue("%.2f", value));
    QString shown;
    fields->GetDialogItemText(item, shown);
    written->insert(item, shown);
  }
}
