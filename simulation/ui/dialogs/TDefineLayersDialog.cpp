#include "simulation/ui/dialogs/TDefineLayersDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "gui/ButtonGate.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/ui/dialogs/LayerPotentialList.h"

namespace {
constexpr int kLayerColumnWidths[4] = {40, 292, 50, 40};
}

TDefineLayersDialog::TDefineLayersDialog(TLayeredSimulation* simulation, QWidget* parent)
    : QDialog(parent), mSimulation(simulation) {
  setObjectName("TDefineLayersDialog");
  setWindowTitle("Layers Info");
  resize(438, 270);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Defined Potentials", this);
  group->setObjectName("groupBox");
  auto* groupLayout = new QVBoxLayout(group);
  mList = new TPotentialDisplayWidget(group);
  mList->setObjectName("potentials");
  groupLayout->addWidget(mList);
  auto* buttons = new QWidget(group);
  buttons->setObjectName("widget");
  auto* row = new QHBoxLayout(buttons);
  row->setObjectName("horizontalLayout");
  row->setContentsMargins(0, 0, 0, 0);
  auto* addButton = new QPushButton("Add...", buttons);
  addButton->setObjectName("addButton");
  mDeleteButton = new QPushButton("Delete", buttons);
  mDeleteButton->setObjectName("deleteButton");
  mDeleteButton->setEnabled(false);
  row->addWidget(addButton);
  row->addWidget(mDeleteButton);
  groupLayout->addWidget(buttons);
  layout->addWidget(group);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  box->setObjectName("buttonBox");
  layout->addWidget(box);

  SetUpPotentialList(mList, kLayerColumnWidths);
  FillPotentialList(mList, mSimulation ? mSimulation->GetStackingInfo() : nullptr, PotentialRowAlignment::FirstFill,
                    true);
  mList->setItemDelegateForColumn(kPotentialColorColumn, new TPotentialDisplayWidgetColumnDelegate(this));

  connect(box, &QDialogButtonBox::accepted, this, &TDefineLayersDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TDefineLayersDialog::reject);
  ConnectClick(addButton, this, &TDefineLayersDialog::addPotentialFile);
  ConnectClick(mDeleteButton, this, &TDefineLayersDialog::deletePotentialFile);
  connect(mList, &QTreeWidget::itemClicked, this, &TDefineLayersDialog::itemClicked);
  // The row whose data changed is the one read (the user's edit ends there).
  connect(mList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (mList->currentItem() != item) {
      const QSignalBlocker quiet(mList);
      mList->setCurrentItem(item);
    }
    updateSliceThickness();
  });
}

void TDefineLayersDialog::setParametersChanged() {
  if (mSimulation) mSimulation->markDocumentModified(true);
}

void TDefineLayersDialog::itemClicked(QTreeWidgetItem* clickedItem, int columnClicked) {
  mDeleteButton->setEnabled(true);
  if (!clickedItem) return;
  mList->setCurrentItem(clickedItem);
  if (columnClicked != kPotentialColorColumn) return;
  QColorDialog chooser(clickedItem->background(kPotentialColorColumn).color(), this);
  if (chooser.exec() == QDialog::Accepted) {
    const QColor chosen = chooser.selectedColor();
    {
      const QSignalBlocker quiet(mList);
      clickedItem->setBackground(kPotentialColorColumn, QBrush(chosen, Qt::SolidPattern));
    }
    if (auto* row = static_cast<TPotentialDisplayWidgetItem*>(clickedItem)) row->layer->color = chosen;
    mList->viewport()->update();
    setParametersChanged();
  }
  update();
}

void TDefineLayersDialog::addPotentialFile() {
  if (mSimulation) mSimulation->DefineLayer();
  updatePotentialList();
  setParametersChanged();
  mList->viewport()->update();
}

void TDefineLayersDialog::deletePotentialFile() {
  const int index = mList->indexOfTopLevelItem(mList->currentItem());
  if (index < 0 || !mSimulation || !mSimulation->GetStackingInfo()) return;
  TStackingInfo* info = mSimulation->GetStackingInfo();
  const QList<int32_t> oldSequence = info->sequence;
  const float oldTotal = mSimulation->GetSpecimenThickness();
  info->RemoveLayer(index);
  mSimulation->SequenceEdited(oldSequence, oldTotal);
  setParametersChanged();
  updatePotentialList();
  mList->viewport()->update();
}

void TDefineLayersDialog::updateSliceThickness() {
  auto* row = static_cast<TPotentialDisplayWidgetItem*>(mList->currentItem());
  if (!row || !row->layer) return;
  const float value = SliceThicknessFromText(row->text(kPotentialThicknessColumn));
  if (value != row->layer->thickness || std::isnan(value) || std::isnan(row->layer->thickness)) {
    row->layer->thickness = value;
    setParametersChanged();
  }
}

void TDefineLayersDialog::updatePotentialList() {
  FillPotentialList(mList, mSimulation ? mSimulation->GetStackingInfo() : nullptr, PotentialRowAlignment::Refill,
                    true);
}

void TDefineLayersDialog::accept() {
  TStackingInfo* info = mSimulation ? mSimulation->GetStackingInfo() : nullptr;
  if (info)
    for (int i = 0; i < mList->topLevelItemCount() && i < info->NumberOfLayers(); ++i)
      info->layers[i]->thickness = SliceThicknessFromText(mList->topLevelItem(i)->text(kPotentialThicknessColumn));
  QDialog::accept();
}
