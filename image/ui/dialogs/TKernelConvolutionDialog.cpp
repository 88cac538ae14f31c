#include "image/ui/dialogs/TKernelConvolutionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/numeric/Messages.h"
#include "image/ImageKernels.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace {

// The list of the combo box: the entry text for square kernels (the one-row
// list reads "3x1" and "5x1" instead) and the factories of both kinds.
// Empty texts are separators.
struct KernelEntry {
  const char* text;
  TKernel* (*square)();
  TKernel* (*row)();
};

template <class K>
TKernel* make() {
  return new K;
}

const KernelEntry kKernelEntries[] = {
    {"Low Pass Light 3x3", make<TLowPassKernel3X3Light>, make<TLowPassKernel3X1Light>},
    {"Low Pass Medium 3x3", make<TLowPassKernel3X3Medium>, make<TLowPassKernel3X1Medium>},
    {"Low Pass Heavy 3x3", make<TLowPassKernel3X3Heavy>, make<TLowPassKernel3X1Heavy>},
    {"Low Pass Light 5x5", make<TLowPassKernel5X5Light>, make<TLowPassKernel5X1Light>},
    {"Low Pass Medium 5x5", make<TLowPassKernel5X5Medium>, make<TLowPassKernel5X1Medium>},
    {"Low Pass Heavy 5x5", make<TLowPassKernel5X5Heavy>, make<TLowPassKernel5X1Heavy>},
    {"", nullptr, nullptr},
    {"High Pass Light 3x3", make<THighPassKernel3X3Light>, make<THighPassKernel3X1Light>},
    {"High Pass Medium 3x3", make<THighPassKernel3X3Medium>, make<THighPassKernel3X1Medium>},
    {"High Pass Heavy 3x3", make<THighPassKernel3X3Heavy>, make<THighPassKernel3X1Heavy>},
    {"High Pass Light 5x5", make<THighPassKernel5X5Light>, make<THighPassKernel5X1Light>},
    {"High Pass Medium 5x5", make<THighPassKernel5X5Medium>, make<THighPassKernel5X1Medium>},
    {"High Pass Heavy 5x5", make<THighPassKernel5X5Heavy>, make<THighPassKernel5X1Heavy>},
    {"", nullptr, nullptr},
    {"Laplacian 3x3", make<TLaplacianKernel3X3>, make<TLaplacianKernel3X1>},
    {"Laplacian 5x5", make<TLaplacianKernel5X5>, make<TLaplacianKernel5X1>},
};
constexpr int kEntryCount = int(sizeof(kKernelEntries) / sizeof(kKernelEntries[0]));

}  // namespace

void TKernelConvolutionForm::setupUi(QDialog* dialog) {
  dialog->setObjectName("TKernelConvolutionDialog");
  dialog->resize(494, 249);
  dialog->setWindowTitle("Convolution Kernel");

  buttonBox = AddOkCancelButtons(dialog, 244, 208, 241, 32, 13);

  kernelName = new QComboBox(dialog);
  kernelName->setObjectName("kernelName");
  kernelName->setGeometry(296, 42, 181, 26);
  SetFormFontSize(kernelName, 13);

  label = new QLabel("Predefined Kernels", dialog);
  label->setObjectName("label");
  label->setGeometry(302, 20, 151, 20);
  SetFormFontSize(label, 13);

  label_2 = new QLabel("Edit coefficients as needed to create your own kernel", dialog);
  label_2->setObjectName("label_2");
  label_2->setGeometry(300, 80, 181, 45);
  label_2->setWordWrap(true);
  SetFormFontSize(label_2, 13);

  layoutWidget = new QWidget(dialog);
  layoutWidget->setObjectName("layoutWidget");
  layoutWidget->setGeometry(12, 16, 271, 177);
  SetFormFontSize(layoutWidget, 10);
  gridLayout = new QGridLayout(layoutWidget);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setContentsMargins(0, 0, 0, 0);
  for (int n = 0; n < 25; ++n) {
    QLineEdit* edit = new QLineEdit(layoutWidget);
    edit->setObjectName(QString("K_%1").arg(n + 1));
    SetFormFontSize(edit, 13);
    edit->setAlignment(Qt::AlignCenter);
    // Hidden edits keep their cell, so a smaller kernel sits in the centre.
    QSizePolicy policy = edit->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    edit->setSizePolicy(policy);
    gridLayout->addWidget(edit, n / 5, n % 5);
    K[n] = edit;
  }

  for (int n = 0; n + 1 < 25; ++n) QWidget::setTabOrder(K[n], K[n + 1]);
  QWidget::setTabOrder(K[24], kernelName);
}

TKernelConvolutionDialog::TKernelConvolutionDialog(int kind, QWidget* parent)
    : QDialog(parent), mForm(new TKernelConvolutionForm), mKind(kind) {
  mForm->setupUi(this);
  mForm->buttonBox->button(QDialogButtonBox::Ok)->setText("Convolve");

  QComboBox* list = mForm->kernelName;
  list->clear();
  for (int i = 0; i < kEntryCount; ++i) {
    QString text = kKernelEntries[i].text;
    if (text.isEmpty()) {
      list->insertSeparator(i);
      continue;
    }
    if (mKind == 1) text.replace("3x3", "3x1").replace("5x5", "5x1");
    list->addItem(text);
  }
  mKernel = makeKernel(0);
  SetKernel();
  connect(list, &QComboBox::currentIndexChanged, this, &TKernelConvolutionDialog::chooseKernel);
}

TKernelConvolutionDialog::~TKernelConvolutionDialog() {
  delete mKernel;
  delete mForm;
}

TKernel* TKernelConvolutionDialog::makeKernel(int index) const {
  if (index < 0 || index >= kEntryCount) return nullptr;
  const KernelEntry& entry = kKernelEntries[index];
  auto factory = mKind == 1 ? entry.row : entry.square;
  return factory ? factory() : nullptr;
}

QLineEdit* TKernelConvolutionDialog::editFor(int k, int l) const {
  const int r0 = 2 - (mKernel->height - 1) / 2;
  const int c0 = 2 - (mKernel->width - 1) / 2;
  const int n = 5 * (r0 + k) + (c0 + l);
  return n >= 0 && n < 25 ? mForm->K[n] : nullptr;
}

void TKernelConvolutionDialog::SetKernel() {
  for (QLineEdit* edit : mForm->K) edit->hide();
  for (int k = 0; k < mKernel->height; ++k)
    for (int l = 0; l < mKernel->width; ++l)
      if (QLineEdit* edit = editFor(k, l)) {
        edit->show();
        edit->setText(QString::asprintf("%.0f", double(mKernel->rows[k][l])));
      }
}

void TKernelConvolutionDialog::chooseKernel(int index) {
  TKernel* chosen = makeKernel(index);
  if (!chosen) return;
  delete mKernel;
  mKernel = chosen;
  SetKernel();
}

void TKernelConvolutionDialog::accept() {
  // Every coefficient must be a number; the first that is not is named by
  // its place in the kernel.
  for (int k = 0; k < mKernel->height; ++k)
    for (int l = 0; l < mKernel->width; ++l)
      if (QLineEdit* edit = editFor(k, l); edit && !IsNumberText(edit->text())) {
        const QByteArray place = QStringLiteral("row %1, column %2").arg(k + 1).arg(l + 1).toUtf8();
        PutMessage(NotANumberMessage({0, "Kernel coefficient", place.constData()}, edit->text()));
        return;
      }
  for (int k = 0; k < mKernel->height; ++k)
    for (int l = 0; l < mKernel->width; ++l)
      if (QLineEdit* edit = editFor(k, l)) mKernel->rows[k][l] = edit->text().toFloat();
  QDialog::accept();
}

TKernel* TKernelConvolutionDialog::GetKernel() const { return new TKernel(mKernel); }
