#include "simulation/ui/focus/TFocusSearchDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "analysis/focus/FocusImageSeriesRecord.h"

TFocusSearchDialog::TFocusSearchDialog(TFocusImageSeriesRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TFocusSearchDialog"));
  setWindowTitle(QStringLiteral("Find Focus Search Parameters"));
  auto* layout = new QVBoxLayout(this);

  mUseFocusRange = new QGroupBox(QStringLiteral("Use expected range of focus"), this);
  mUseFocusRange->setObjectName(QStringLiteral("useFocusRange"));
  mUseFocusRange->setCheckable(true);
  auto* range = new QFormLayout(mUseFocusRange);
  mMaxFocus = new QLineEdit(mUseFocusRange);
  mMaxFocus->setObjectName(QStringLiteral("maxFocus"));
  mMinFocus = new QLineEdit(mUseFocusRange);
  mMinFocus->setObjectName(QStringLiteral("minFocus"));
  range->addRow(QStringLiteral("Largest Focus [ \u00C5 ]"), mMaxFocus);
  range->addRow(QStringLiteral("Smallest Focus [ \u00C5 ]"), mMinFocus);
  layout->addWidget(mUseFocusRange);

  auto* groups = new QHBoxLayout;
  mMicroscope.Build(this);
  mPeaks.Build(this);
  mReportData = new QCheckBox(QStringLiteral("Report data on all found peaks"), mPeaks.group);
  mReportData->setObjectName(QStringLiteral("reportData"));
  static_cast<QGridLayout*>(mPeaks.group->layout())->addWidget(mReportData, 5, 0, 1, 2);
  groups->addWidget(mMicroscope.group);
  groups->addWidget(mPeaks.group);
  layout->addLayout(groups);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TFocusSearchDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  mUseFocusRange->setChecked(record->useSuggestedFocusValues);
  mMaxFocus->setText(FocusFieldText("%.1f", record->maxFocus));
  mMinFocus->setText(FocusFieldText("%.1f", record->minFocus));
  mMicroscope.Fill(*record);
  mPeaks.Fill(*record);
  mReportData->setChecked(record->reportData);
}

void TFocusSearchDialog::accept() {
  mMicroscope.Read(*mRecord);
  mRecord->maxFocus = FocusFieldFloat(mMaxFocus);
  mRecord->minFocus = FocusFieldFloat(mMinFocus);
  mPeaks.Read(*mRecord);
  mRecord->reportData = mReportData->isChecked();
  mRecord->useSuggestedFocusValues = mUseFocusRange->isChecked();
  QDialog::accept();
}
