#include "simulation/windows/documents/LayeredDialogStacking.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>

#include <utility>

#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "image/dialogs/DialogFieldText.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/windows/TDialogResponder.h"

using namespace layered_item;

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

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

LayerStackingGroup BuildLayerStackingGroup(QWidget* dialog, TDialogResponder* fields) {
  auto* box = new QGroupBox("Phasegratings Info/Stacking", dialog);
  auto* grid = new QGridLayout(box);
  auto label = [&](int row, int column, const QString& caption) {
    auto* l = new QLabel(caption, dialog);
    grid->addWidget(l, row, column);
    return l;
  };
  auto button = [&](int row, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, dialog);
    b->setObjectName(name);
    grid->addWidget(b, row, 2);
    return b;
  };
  label(0, 0, "Number of Phasegratings that has been defined:");
  QLabel* count = label(0, 1, QString());
  count->setObjectName("numPhasegratings");
  fields->mControlMapper->setMapping(count, kLayers);
  QPushButton* defineLayers = button(0, "definePhasegratings", "Set Phasegratings...");
  label(1, 0, "Stacking Sequence (the sequence of phase gratings):");
  QLabel* sequence = label(1, 1, QString());
  sequence->setObjectName("stackingSequence");
  fields->mControlMapper->setMapping(sequence, kSequence);
  QPushButton* defineStacking = button(1, "defineStacking", "Define Stacking...");
  return {box, defineLayers, defineStacking};
}

void ShowStackingSequence(TLayeredSimulation* simulation, TDialogResponder* fields) {
  if (!simulation) return;
  simulation->GetStackingSequence();
  fields->SetDialogItemText(kSequence, ShortenedStackingText(simulation->fStackingSequenceText));
}

void EditLayers(TLayeredSimulation* simulation, const TSpecimen& specimen, TDialogResponder* fields) {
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
