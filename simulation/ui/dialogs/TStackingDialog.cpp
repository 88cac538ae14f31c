#include "simulation/ui/dialogs/TStackingDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

#include "gui/ButtonGate.h"
#include "gui/TextPanes.h"
#include "gui/PromptDialogs.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "simulation/multislice/StackingInfo.h"
#include "simulation/ui/dialogs/LayerPotentialList.h"

namespace {
constexpr int kStackingColumnWidths[4] = {20, 292, 50, 40};
}

// ---- the specimen column ------------------------------------------------------------------------------

TSpecimenWidget::TSpecimenWidget(QWidget* parent) : QWidget(parent) {}

void TSpecimenWidget::paintEvent(QPaintEvent*) {
  if (!mInfo || !mSequence || mSequence->isEmpty() || !(mTotal > 0.0f)) return;
  QPainter painter(this);
  const int h = height(), w = width();
  const float scale = float(h) / mTotal;
  int top = 0;
  for (int i = 0; i < mSequence->size(); ++i) {
    const int layer = (*mSequence)[i];
    if (layer < 1 || layer > mInfo->NumberOfLayers()) continue;
    const TLayerRecord* record = mInfo->layers[layer - 1];
    const int bottom = i == mSequence->size() - 1 ? h - 1 : top + inear(record->thickness * scale);
    painter.fillRect(QRect(QPoint(0, top), QPoint(w - 1, bottom)), record->color);
    top = bottom;
  }
}

// ---- the dialog ---------------------------------------------------------------------------------------

TStackingDialog::TStackingDialog(TStackingInfo* info, QWidget* parent) : QDialog(parent), mInfo(info) {
  askInteger = [this](const char* label, int& value) { return GetIntegerNumber("", label, value, this); };
  askReal = [this](const char* label, float& value) { return GetRealNumber("", label, value, this); };

  setObjectName("TStackingDialog");
  setWindowTitle("Stacking Sequence Control");
  resize(480, 554);
  auto* layout = new QVBoxLayout(this);

  auto* potentials = new QGroupBox("Defined Potentials", this);
  potentials->setObjectName("groupBox");
  auto* potentialsLayout = new QVBoxLayout(potentials);
  mList = new TPotentialDisplayWidget(potentials);
  mList->setObjectName("potentials");
  potentialsLayout->addWidget(mList);
  layout->addWidget(potentials);

  auto* specimenBox = new QGroupBox("Specimen", this);
  specimenBox->setObjectName("groupBox_2");
  auto* specimenLayout = new QHBoxLayout(specimenBox);
  auto* column = new QVBoxLayout;
  auto* topLabel = new QLabel("TOP", specimenBox);
  topLabel->setObjectName("label");
  mSpecimen = new TSpecimenWidget(specimenBox);
  mSpecimen->setObjectName("specimen");
  mSpecimen->setFixedSize(49, 200);
  auto* bottomLabel = new QLabel("BOTTOM", specimenBox);
  bottomLabel->setObjectName("label_2");
  column->addWidget(topLabel, 0, Qt::AlignHCenter);
  column->addWidget(mSpecimen, 0, Qt::AlignHCenter);
  column->addWidget(bottomLabel, 0, Qt::AlignHCenter);
  specimenLayout->addLayout(column);
  mThickness = new QLabel("0.0", specimenBox);
  mThickness->setObjectName("thickness");
  mThickness->setMinimumWidth(mThickness->fontMetrics().horizontalAdvance("00000.00"));
  specimenLayout->addWidget(mThickness, 0, Qt::AlignBottom);

  auto* right = new QVBoxLayout;
  auto* textLabel = new QLabel("Stacking Sequence", specimenBox);
  textLabel->setObjectName("label_6");
  mText = new TPlainTextPane(specimenBox);
  mText->setObjectName("stackingText");
  right->addWidget(textLabel);
  right->addWidget(mText);
  auto* buttons = new QWidget(specimenBox);
  buttons->setObjectName("widget");
  auto* rows = new QVBoxLayout(buttons);
  rows->setObjectName("verticalLayout");
  rows->setSpacing(2);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* firstRow = new QHBoxLayout;
  firstRow->setObjectName("horizontalLayout");
  auto* secondRow = new QHBoxLayout;
  secondRow->setObjectName("horizontalLayout_2");
  auto button = [buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(caption, buttons);
    b->setObjectName(name);
    return b;
  };
  QPushButton* depositButton = button("deposit", "Deposit");
  QPushButton* insertButton = button("insert", "Insert");
  QPushButton* repeatButton = button("repeat", "Repeat");
  QPushButton* resetButton = button("reset", "Reset");
  firstRow->addWidget(depositButton);
  firstRow->addWidget(insertButton);
  secondRow->addWidget(repeatButton);
  secondRow->addWidget(resetButton);
  rows->addLayout(firstRow);
  rows->addLayout(secondRow);
  right->addWidget(buttons);
  specimenLayout->addLayout(right, 1);
  layout->addWidget(specimenBox, 1);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  box->setObjectName("buttonBox");
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &TStackingDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TStackingDialog::reject);
  ConnectClick(depositButton, this, &TStackingDialog::deposit);
  ConnectClick(insertButton, this, &TStackingDialog::insert);
  ConnectClick(repeatButton, this, &TStackingDialog::repeat);
  ConnectClick(resetButton, this, &TStackingDialog::reset);

  if (mInfo) mText->setPlainText(SequenceText(QList<int>(mInfo->sequence.begin(), mInfo->sequence.end())));
  mSpecimen->setStacking(mInfo, &mSequence);
  mList->setItemDelegateForColumn(kPotentialColorColumn, new TDisplayWidgetColumnDelegate(this));
  SetUpPotentialList(mList, kStackingColumnWidths);
  FillPotentialList(mList, mInfo, PotentialRowAlignment::FirstFill, false);
  connect(mText, &QPlainTextEdit::textChanged, this, &TStackingDialog::updateStackingString);
  updateStackingString();
}

QString TStackingDialog::SequenceText(const QList<int>& sequence) {
  QString text;
  for (int i = 0; i < sequence.size(); ++i) text += QString::asprintf(i == 0 ? "%d" : ",%d", sequence[i]);
  return text;
}

QList<int> TStackingDialog::ReadSequence(const QString& text, int layers) {
  QList<int> entries;
  if (text.isEmpty()) return entries;
  for (const QString& piece : text.split(',')) {
    bool ok = false;
    const long long value = piece.trimmed().toLongLong(&ok, 10);
    if (!ok) continue;
    if (value >= 1 && value <= layers && value <= INT_MAX) entries.append(int(value));
  }
  return entries;
}

int TStackingDialog::WholeSlices(float slice, float amount) {
  if (!(slice > 0.0f)) return 0;
  float sum = 0.0f;
  int additions = 0;
  while (sum <= amount) {
    sum += slice;
    ++additions;
  }
  return additions - 1;
}

int TStackingDialog::layerCount() const { return mInfo ? mInfo->NumberOfLayers() : 0; }

float TStackingDialog::sliceThickness(int layer) const {
  return layer >= 1 && layer <= layerCount() ? mInfo->layers[layer - 1]->thickness : 0.0f;
}

void TStackingDialog::updateStackingString() {
  mSequence.clear();
  mTotal = 0.0f;
  for (const int entry : ReadSequence(mText->toPlainText(), layerCount())) {
    mSequence.append(entry);
    mTotal += sliceThickness(entry);
  }
  mThickness->setText(QString::asprintf("%.2f", mTotal));
  mSpecimen->setTotalThickness(mTotal);
  mSpecimen->update();
}

void TStackingDialog::writeSequence(const QList<int>& sequence) {
  const QList<int> kept = sequence;  // the text change rebuilds mSequence
  {
    const QSignalBlocker quiet(mText);
    mText->setPlainText(SequenceText(kept));
  }
  updateStackingString();
}

int TStackingDialog::askLayer(const char* format) {
  const int n = layerCount();
  int layer = 1;
  const QByteArray label = QString::asprintf(format, n).toLatin1();
  if (!askInteger(label.constData(), layer)) return 0;
  if (layer < 1 || layer > n) {
    PutMessage(QString::asprintf("Invalid entry. Valid number is 1-%d", n));
    return 0;
  }
  return layer;
}

bool TStackingDialog::refuseThinLayer(int layer) {
  if (sliceThickness(layer) > 0.0f) return false;
  PutMessage(QString::asprintf("The slice thickness of potential %d must be positive", layer));
  return true;
}

void TStackingDialog::deposit() {
  const int layer = askLayer("Which Potential to Deposit [1-%d]");
  if (layer == 0 || refuseThinLayer(layer)) return;
  float amount = sliceThickness(layer);
  if (!askReal("Deposit how much [A]?", amount)) return;
  if (amount <= 0.0f) {
    PutMessage(QString::asprintf("Invalid entry. Valid thickness is %.2f ->", mTotal));
    return;
  }
  QList<int> sequence = mSequence;
  for (int k = WholeSlices(sliceThickness(layer), amount); k > 0; --k) sequence.append(layer);
  writeSequence(sequence);
}

void TStackingDialog::insert() {
  const int layer = askLayer("Which Potential to Insert [1-%d]");
  if (layer == 0 || refuseThinLayer(layer)) return;
  float depth = 0.0f;
  if (!askReal("Insert at which thickness [A]?", depth)) return;
  if (depth < 0.0f || depth > mTotal) {
    PutMessage(QString::asprintf("Invalid entry. Valid thickness is 0-%.2f", mTotal));
    return;
  }
  float amount = sliceThickness(1);
  if (!askReal("Insert how much [A]?", amount)) return;
  if (amount <= 0.0f) {
    PutMessage(QString::asprintf("Invalid entry. Valid thickness is %.2f ->", mTotal));
    return;
  }
  // Below the layer the depth lies in; a boundary belongs to the lower layer.
  int m = 0;
  float sum = 0.0f;
  while (m < mSequence.size() && sum <= depth) sum += sliceThickness(mSequence[m++]);
  QList<int> sequence = mSequence.mid(0, m);
  for (int k = WholeSlices(sliceThickness(layer), amount); k > 0; --k) sequence.append(layer);
  sequence += mSequence.mid(m);
  writeSequence(sequence);
}

void TStackingDialog::repeat() {
  int times = 1;
  QList<int> sequence = mSequence;
  if (askInteger("Repeat Sequence How many times?", times))
    for (int n = 0; n < times; ++n) sequence += mSequence;
  writeSequence(sequence);
}

void TStackingDialog::reset() {
  writeSequence(mInfo ? QList<int>(mInfo->sequence.begin(), mInfo->sequence.end()) : QList<int>());
}

void TStackingDialog::accept() {
  if (mInfo) mInfo->sequence = QList<int32_t>(mSequence.begin(), mSequence.end());
  QDialog::accept();
}
