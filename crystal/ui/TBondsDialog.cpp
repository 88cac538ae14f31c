#include "crystal/ui/TBondsDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "gui/ButtonGate.h"
#include "gui/TWindow.h"
#include "core/numeric/Messages.h"
#include "crystal/TCrystalObject.h"
#include "crystal/ui/CrystalEditorSupport.h"

namespace {

enum BondColumn { kFrom, kTo, kMin, kMax, kWidth, kDraw };

QString Symbol(int z) {
  return z >= 1 && z <= kNumElementSymbols ? QString::fromLatin1(chemsymb[z - 1]) : QString();
}

// Sets the combo box to its last item showing the text; unchanged without one.
void SelectLast(QComboBox* box, const QString& text) {
  for (int i = box->count() - 1; i >= 0; --i)
    if (box->itemText(i) == text) {
      box->setCurrentIndex(i);
      return;
    }
}

QTableWidgetItem* TextItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFont(EditorFont(11));
  return item;
}

}  // namespace

TBondsDialog::TBondsDialog(TCrystalObject* object, QWidget* parent)
    : QDialog(parent), mBondRules(object ? &object->mBondList : nullptr), mCrystalObject(object) {
  setObjectName(QStringLiteral("TBondsDialog"));
  resize(334, 350);
  setFixedWidth(334);
  setMinimumHeight(270);
  setMaximumHeight(1000);

  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("verticalLayout_2"));
  outer->setContentsMargins(6, 6, 6, 6);

  auto* top = new QVBoxLayout;
  top->setObjectName(QStringLiteral("verticalLayout_5"));
  top->setSpacing(0);
  auto* captions = new QHBoxLayout;
  captions->setObjectName(QStringLiteral("horizontalLayout_3"));
  auto* fromLabel = new QLabel(tr("From"), this);
  fromLabel->setObjectName(QStringLiteral("label"));
  auto* toLabel = new QLabel(tr("To"), this);
  toLabel->setObjectName(QStringLiteral("label_2"));
  fromLabel->setFont(EditorFont(11));
  toLabel->setFont(EditorFont(11));
  captions->addSpacerItem(new QSpacerItem(126, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  captions->addWidget(fromLabel);
  captions->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  captions->addWidget(toLabel);
  captions->addSpacerItem(new QSpacerItem(90, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  top->addLayout(captions);

  auto* editors = new QHBoxLayout;
  editors->setObjectName(QStringLiteral("horizontalLayout"));
  mFromAtom = new QComboBox(this);
  mFromAtom->setObjectName(QStringLiteral("fromAtom"));
  mToAtom = new QComboBox(this);
  mToAtom->setObjectName(QStringLiteral("toAtom"));
  for (QComboBox* box : {mFromAtom, mToAtom}) {
    box->setMaximumWidth(60);
    box->setFont(EditorFont(11));
    box->addItem(QStringLiteral("Al"));
    editors->addWidget(box);
  }
  mMinLength = new QLineEdit(QStringLiteral("0.00"), this);
  mMinLength->setObjectName(QStringLiteral("minBondLength"));
  mMaxLength = new QLineEdit(QStringLiteral("2.35"), this);
  mMaxLength->setObjectName(QStringLiteral("maxBondLength"));
  const char* columns[2] = {"verticalLayout_3", "verticalLayout_4"};
  int k = 0;
  for (QLineEdit* edit : {mMinLength, mMaxLength}) {
    edit->setMinimumHeight(24);
    edit->setFont(EditorFont(11));
    auto* column = new QVBoxLayout;
    column->setObjectName(QLatin1String(columns[k++]));
    column->setSpacing(0);
    column->addWidget(edit);
    editors->addLayout(column);
  }
  mAddButton = new QPushButton(QStringLiteral("+"), this);
  mAddButton->setObjectName(QStringLiteral("addBond"));
  editors->addWidget(mAddButton);
  top->addLayout(editors);
  outer->addLayout(top);

  auto* lower = new QVBoxLayout;
  lower->setObjectName(QStringLiteral("verticalLayout"));
  mTable = new QTableWidget(this);
  mTable->setObjectName(QStringLiteral("bondTable"));
  mTable->setColumnCount(6);
  mTable->setHorizontalHeaderLabels({"From", "To", "Min", "Max", "Width", "Draw"});
  for (int c = 0; c < 6; ++c)
    if (QTableWidgetItem* header = mTable->horizontalHeaderItem(c)) header->setFont(EditorFont(11));
  mTable->setFont(EditorFont(11));
  mTable->horizontalHeader()->setDefaultSectionSize(50);
  mTable->horizontalHeader()->setStretchLastSection(true);
  mTable->verticalHeader()->setDefaultSectionSize(21);
  lower->addWidget(mTable);
  auto* buttons = new QHBoxLayout;
  buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
  auto* deactivate = new QPushButton(tr("Deactivate All"), this);
  deactivate->setObjectName(QStringLiteral("deactivateAll_2"));
  auto* activate = new QPushButton(tr("Activate All"), this);
  activate->setObjectName(QStringLiteral("activateAll"));
  mDeleteButton = new QPushButton(QStringLiteral("-"), this);
  mDeleteButton->setObjectName(QStringLiteral("deleteBond"));
  for (QPushButton* button : {deactivate, activate}) button->setFont(EditorFont(12));
  for (QPushButton* button : {deactivate, activate, mDeleteButton}) button->setMinimumHeight(24);
  mDeleteButton->setMaximumWidth(30);
  QFont deleteFont(QStringLiteral("Times New Roman"), 14);
  deleteFont.setBold(true);
  mDeleteButton->setFont(deleteFont);
  buttons->addWidget(deactivate);
  buttons->addWidget(activate);
  buttons->addSpacerItem(new QSpacerItem(80, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttons->addWidget(mDeleteButton);
  lower->addLayout(buttons);
  outer->addLayout(lower, 1);

  setTabOrder(mTable, mFromAtom);
  setTabOrder(mFromAtom, mToAtom);
  setTabOrder(mToAtom, mAddButton);
  setTabOrder(mAddButton, deactivate);
  setTabOrder(deactivate, activate);
  setTabOrder(activate, mDeleteButton);

  ConnectClick(mAddButton, this, &TBondsDialog::addBond);
  ConnectClick(mDeleteButton, this, &TBondsDialog::deleteBond);
  ConnectClick(activate, this, &TBondsDialog::activateAll);
  ConnectClick(deactivate, this, &TBondsDialog::deactivateAll);
  connect(mTable, &QTableWidget::cellClicked, this, &TBondsDialog::drawClicked);
  connect(mTable, &QTableWidget::itemSelectionChanged, this, &TBondsDialog::tableClicked);
  connect(mTable, &QTableWidget::itemChanged, this, &TBondsDialog::itemChanged);

  // Filling.
  mDialogReady = false;
  setWindowTitle(QStringLiteral("Edit Bond Properties: ") + QString::fromLatin1(object ? object->mName : ""));
  const int widths[6] = {36, 34, 54, 54, 54, 20};
  for (int c = 0; c < 6; ++c) mTable->setColumnWidth(c, widths[c]);
  currentBond = -1;
  mDeleteButton->setEnabled(false);
  const int rules = NumRules();
  mTable->setRowCount(rules);
  const bool hasTypes = object && object->mTypeZ && object->mNumAtomTypes > 0;
  if (hasTypes)
    for (int t = 0; t < object->mNumAtomTypes; ++t) elementList.push_back(object->mTypeZ[t]);
  for (int i = 0; i < rules; ++i) {
    TBondData* rule = mBondRules->GetBond(i);
    if (rule->mAtomicNumber1 < 1 || rule->mAtomicNumber1 > kNumTabulatedElements) rule->mAtomicNumber1 = 29;
    if (rule->mAtomicNumber2 < 1 || rule->mAtomicNumber2 > kNumTabulatedElements) rule->mAtomicNumber2 = 29;
    if (!hasTypes)
      for (int z : {int(rule->mAtomicNumber1), int(rule->mAtomicNumber2)})
        if (std::find(elementList.begin(), elementList.end(), z) == elementList.end()) elementList.push_back(z);
    WriteRuleRow(i);
  }
  mFromAtom->clear();
  mToAtom->clear();
  for (int z : elementList) {
    mFromAtom->addItem(Symbol(z));
    mToAtom->addItem(Symbol(z));
  }
  mAddButton->setEnabled(!elementList.empty());
  currentBond = 0;
  if (rules > 0) {
    mTable->selectRow(0);
    ShowRuleInEditors(0);
    mDeleteButton->setEnabled(true);
  }
  currentBond = 0;
  mDialogReady = true;
}

TBondsDialog::~TBondsDialog() {
  if (mCrystalObject && mCrystalObject->mBondsDialog == static_cast<CrystalDialog*>(this))
    mCrystalObject->mBondsDialog = nullptr;
}

void TBondsDialog::ShowAndRaise() {
  show();
  activateWindow();
  raise();
}

void TBondsDialog::DetachCrystal() {
  mCrystalObject = nullptr;
  mBondRules = nullptr;
  mDialogReady = false;
  setEnabled(false);
}

int TBondsDialog::NumRules() const { return mBondRules ? mBondRules->GetNumberOfBonds() : 0; }

void TBondsDialog::WriteRuleRow(int row) {
  TBondData* rule = mBondRules->GetBond(row);
  mTable->setItem(row, kFrom, TextItem(Symbol(rule->mAtomicNumber1)));
  mTable->setItem(row, kTo, TextItem(Symbol(rule->mAtomicNumber2)));
  mTable->setItem(row, kMin, TextItem(FormatValue("%.2f", rule->mMinLength)));
  mTable->setItem(row, kMax, TextItem(FormatValue("%.2f", rule->mMaxLength)));
  mTable->setItem(row, kWidth, TextItem(FormatValue("%.3f", rule->mThickness)));
  auto* draw = new QTableWidgetItem();
  draw->setFlags(draw->flags() | Qt::ItemIsUserCheckable);
  draw->setCheckState(rule->mDraw ? Qt::Checked : Qt::Unchecked);
  mTable->setItem(row, kDraw, draw);
}

QByteArray TBondsDialog::CellName(int row, int column) const {
  const QTableWidgetItem* header = mTable->horizontalHeaderItem(column);
  const TBondData* rule = mBondRules ? mBondRules->GetBond(row) : nullptr;
  const QString pair =
      rule ? Symbol(rule->mAtomicNumber1) + QLatin1Char('-') + Symbol(rule->mAtomicNumber2) : QString();
  return QStringLiteral("%1 of %2 (row %3)").arg(header ? header->text() : QString(), pair).arg(row + 1).toUtf8();
}

void TBondsDialog::ShowRuleInEditors(int row) {
  TBondData* rule = mBondRules->GetBond(row);
  if (!rule) return;
  mMinLength->setText(FormatValue("%.2f", rule->mMinLength));
  mMaxLength->setText(FormatValue("%.2f", rule->mMaxLength));
  SelectLast(mFromAtom, Symbol(rule->mAtomicNumber1));
  SelectLast(mToAtom, Symbol(rule->mAtomicNumber2));
}

// The rules shown are the object's rules now: the neighbour search must not
// replace them by generated ones, and its lists must follow the change.
void TBondsDialog::RefreshNeighbors() {
  if (!mCrystalObject) return;
  mCrystalObject->mBondsCreated = true;
  mCrystalObject->mNeighborsSet = false;
  mCrystalObject->setNeighbors();
}

void TBondsDialog::RefreshView() {
  if (mCrystalObject) mCrystalObject->UpdateWindow();
}

void TBondsDialog::RefreshWindow() {
  if (!mCrystalObject) return;
  if (auto* window = dynamic_cast<TWindow*>(mCrystalObject->GetWindow())) window->DoUpdate();
}

void TBondsDialog::itemChanged(QTableWidgetItem* item) {
  if (!mDialogReady || !mBondRules || !item || !item->tableWidget()) return;
  const int row = item->row();
  if (row < 0 || row >= NumRules()) return;
  TBondData* rule = mBondRules->GetBond(row);
  const QString text = item->text();
  // A length or width that holds no number is refused by its column and
  // rule; the rule stays as it was and the cell keeps what was typed.
  if (item->column() >= kMin && item->column() <= kWidth && !NumberOfText(text)) {
    PutMessage(NotANumberMessage({0, CellName(row, item->column()).constData()}, text));
    return;
  }
  const float v = FieldNumber(text);
  switch (item->column()) {
    case kFrom:
    case kTo: {
      const int z = atomno(text.toLatin1().constData());
      if (z < 1 || z > kNumTabulatedElements) return;
      currentBond = row;
      (item->column() == kFrom ? rule->mAtomicNumber1 : rule->mAtomicNumber2) = int16_t(z);
      item->setText(Symbol(z));
      if (item->column() == kFrom)
        RefreshWindow();
      else
        RefreshView();
      return;
    }
    case kMin:
      if (v <= 0.0f) return;
      currentBond = row;
      if (v >= rule->mMaxLength) return;
      rule->mMinLength = v;
      item->setText(FormatValue("%.2f", v));
      RefreshNeighbors();
      RefreshView();
      return;
    case kMax:
      if (v <= 0.0f) return;
      currentBond = row;
      if (v <= rule->mMinLength) return;
      rule->mMaxLength = v;
      item->setText(FormatValue("%.2f", v));
      RefreshNeighbors();
      RefreshView();
      return;
    case kWidth:
      if (v <= 0.0f) return;
      currentBond = row;
      rule->mThickness = v;
      item->setText(FormatValue("%.3f", v));
      RefreshView();
      return;
    case kDraw:
      currentBond = row;
      rule->mDraw = item->checkState() == Qt::Checked ? 1 : 0;
      RefreshNeighbors();
      RefreshView();
      return;
    default:
      return;
  }
}

void TBondsDialog::addBond() {
  if (!mBondRules || elementList.empty()) return;
  const int from = mFromAtom->currentIndex();
  const int to = mToAtom->currentIndex();
  if (from < 0 || to < 0 || from >= int(elementList.size()) || to >= int(elementList.size())) return;
  for (const auto& [field, name] :
       {std::pair{mMinLength, "Minimum bond length"}, std::pair{mMaxLength, "Maximum bond length"}})
    if (!NumberOfText(field->text())) {
      PutMessage(NotANumberMessage({0, name}, field->text()));
      return;
    }
  const float minimum = FieldNumber(mMinLength->text());
  const float maximum = FieldNumber(mMaxLength->text());
  if (maximum <= 0.0f) {
    PutMessage("The maximum bond length must be above 0.");
    return;
  }
  if (minimum >= maximum) {
    PutMessage("The minimum bond length must be below the maximum bond length.");
    return;
  }
  auto* rule = new TBondData;
  rule->mAtomicNumber1 = int16_t(elementList[size_t(from)]);
  rule->mAtomicNumber2 = int16_t(elementList[size_t(to)]);
  rule->mMinLength = minimum;
  rule->mMaxLength = maximum;
  mBondRules->AddBond(rule);
  const int row = mTable->rowCount();
  mTable->insertRow(row);
  WriteRuleRow(row);
  mTable->selectRow(row);
  currentBond = row;
  RefreshNeighbors();
  RefreshWindow();
}

void TBondsDialog::deleteBond() {
  if (!mBondRules || currentBond < 0 || currentBond >= NumRules()) return;
  const int row = currentBond;
  currentBond = -1;
  mDialogReady = false;
  mTable->removeRow(row);
  mDialogReady = true;
  mBondRules->DeleteBond(row);
  currentBond = -1;
  mDeleteButton->setEnabled(false);
  RefreshNeighbors();
  RefreshView();
}

void TBondsDialog::tableClicked() {
  const int row = mTable->currentRow();
  if (row >= 0 && row < NumRules()) {
    currentBond = row;
    ShowRuleInEditors(row);
    mDeleteButton->setEnabled(true);
  } else {
    mDeleteButton->setEnabled(false);
  }
}

void TBondsDialog::drawClicked(int row, int) {
  if (row >= 0 && row < NumRules()) {
    currentBond = row;
    ShowRuleInEditors(row);
    mDeleteButton->setEnabled(true);
  } else {
    mDeleteButton->setEnabled(false);
  }
  RefreshNeighbors();
}

void TBondsDialog::SetAllDrawFlags(bool draw) {
  for (int i = 0; i < NumRules(); ++i) {
    mBondRules->GetBond(i)->mDraw = draw ? 1 : 0;
    if (QTableWidgetItem* box = mTable->item(i, kDraw)) box->setCheckState(draw ? Qt::Checked : Qt::Unchecked);
  }
  RefreshNeighbors();
  RefreshView();
}

void TBondsDialog::activateAll() { SetAllDrawFlags(true); }

void TBondsDialog::deactivateAll() { SetAllDrawFlags(false); }
