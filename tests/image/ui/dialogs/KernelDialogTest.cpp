#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "image/ImageKernels.h"
#include "image/ui/dialogs/TKernelConvolutionDialog.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Visible edits by grid number (1 ... 25).
std::vector<int> visibleEdits(TKernelConvolutionDialog& dialog) {
  std::vector<int> shown;
  for (int n = 0; n < 25; ++n)
    if (!dialog.Form()->K[n]->isHidden()) shown.push_back(n + 1);
  return shown;
}

bool sameKernel(const TKernel& a, const TKernel& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int k = 0; k < a.height; ++k)
    for (int l = 0; l < a.width; ++l)
      if (a.rows[k][l] != b.rows[k][l]) return false;
  return true;
}

}  // namespace

TEST(KernelDialog, FormHasTheNamesTextsAndListOfTheDialog) {
  DialogTestApplication();
  TKernelConvolutionDialog dialog;
  EXPECT_EQ(dialog.objectName(), "TKernelConvolutionDialog");
  EXPECT_EQ(dialog.windowTitle(), "Convolution Kernel");
  EXPECT_EQ(dialog.size(), QSize(494, 249));
  EXPECT_EQ(dialog.Form()->buttonBox->button(QDialogButtonBox::Ok)->text(), "Convolve");
  QComboBox* list = dialog.findChild<QComboBox*>("kernelName");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 16);
  EXPECT_EQ(list->itemText(0), "Low Pass Light 3x3");
  EXPECT_EQ(list->itemText(11), "High Pass Medium 5x5");
  EXPECT_EQ(list->itemText(15), "Laplacian 5x5");
  for (int n = 1; n <= 25; ++n) EXPECT_NE(dialog.findChild<QLineEdit*>(QString("K_%1").arg(n)), nullptr) << n;
  // The first kernel of the list, a 3 x 3, fills the centre block.
  EXPECT_EQ(visibleEdits(dialog), (std::vector<int>{7, 8, 9, 12, 13, 14, 17, 18, 19}));
  EXPECT_EQ(dialog.Form()->K[12]->text(), "4");
  EXPECT_TRUE(sameKernel(*dialog.CurrentKernel(), TLowPassKernel3X3Light()));

  dialog.show();
  SaveDialogScreenshot(dialog, "kernel_dialog_3x3");
  list->setCurrentIndex(11);
  SaveDialogScreenshot(dialog, "kernel_dialog_5x5");
}

TEST(KernelDialog, ChoosingEntriesReplacesTheKernelAndSeparatorsChangeNothing) {
  DialogTestApplication();
  TKernelConvolutionDialog dialog;
  dialog.Form()->kernelName->setCurrentIndex(11);
  EXPECT_TRUE(sameKernel(*dialog.CurrentKernel(), THighPassKernel5X5Medium()));
  EXPECT_FLOAT_EQ(KernelSum(*dialog.CurrentKernel()), 1.0f);
  EXPECT_EQ(visibleEdits(dialog).size(), 25u);
  EXPECT_EQ(dialog.Form()->K[12]->text(), "21");
  for (int separator : {6, 13, -1, 16}) {
    dialog.chooseKernel(separator);
    EXPECT_TRUE(sameKernel(*dialog.CurrentKernel(), THighPassKernel5X5Medium())) << separator;
  }
  dialog.chooseKernel(14);
  EXPECT_TRUE(sameKernel(*dialog.CurrentKernel(), TLaplacianKernel3X3()));
}

TEST(KernelDialog, RowKindListsOneRowKernels) {
  DialogTestApplication();
  TKernelConvolutionDialog dialog(1);
  EXPECT_EQ(dialog.Form()->kernelName->itemText(0), "Low Pass Light 3x1");
  EXPECT_EQ(dialog.Form()->kernelName->itemText(15), "Laplacian 5x1");
  EXPECT_TRUE(sameKernel(*dialog.CurrentKernel(), TLowPassKernel3X1Light()));
  EXPECT_EQ(visibleEdits(dialog), (std::vector<int>{12, 13, 14}));
  dialog.chooseKernel(3);
  EXPECT_TRUE(sameKernel(*dialog.CurrentKernel(), TLowPassKernel5X1Light()));
  EXPECT_EQ(visibleEdits(dialog), (std::vector<int>{11, 12, 13, 14, 15}));
}

TEST(KernelDialog, AcceptReadsEditedCoefficientsAndGetKernelCopiesThem) {
  DialogTestApplication();
  TKernelConvolutionDialog dialog;
  for (int n = 0; n < 25; ++n) dialog.Form()->K[n]->setText("0");
  dialog.Form()->K[13]->setText("1");     // right of the centre
  dialog.Form()->K[6]->setText("abc");    // not a number
  dialog.Form()->K[0]->setText("7");      // hidden, outside the 3 x 3 block
  // A coefficient that is no number is refused by its place; nothing is
  // read into the kernel.
  dialog.show();
  const std::unique_ptr<TKernel> before(dialog.GetKernel());
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(sink.messages().join(" | ").toStdString(),
            "Kernel coefficient, row 1, column 1 needs a number: \"abc\" is not one.");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(sameKernel(*dialog.CurrentKernel(), *before));
  dialog.Form()->K[6]->setText(" 0 ");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  std::unique_ptr<TKernel> kernel(dialog.GetKernel());
  ASSERT_EQ(kernel->width, 3);
  ASSERT_EQ(kernel->height, 3);
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) EXPECT_EQ(kernel->rows[k][l], (k == 1 && l == 2) ? 1.0f : 0.0f) << k << l;
  EXPECT_NE(kernel.get(), dialog.CurrentKernel());
}
