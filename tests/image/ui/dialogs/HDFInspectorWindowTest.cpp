// The HDF5/EMD inspector window on the h5py fixtures: the tree, the metadata
// and data panes, the selectors, loading, and closing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/dialogs/THDFFileInspectorWindow.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "image/formats/ImageImport.h"
#include "image/hdf5/HDFImport.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

THDFFileInspectorWindow* Open(const char* fixture) {
  DialogTestApplication();
  HDFFileContent* content = ListHDFFile(FixturePath(fixture), false);
  if (!content) return nullptr;
  auto* w = new THDFFileInspectorWindow(content);
  if (w->data().mHasEMDData) w->displayFirstEMDDataset();
  return w;
}

QTreeWidgetItem* Entry(THDFFileInspectorWindow& w, const QString& path) {
  QTreeWidgetItemIterator it(w.mTree);
  for (; *it; ++it)
    if (w.entryPath(*it) == path) return *it;
  return nullptr;
}

void Click(THDFFileInspectorWindow& w, const QString& path) {
  QTreeWidgetItem* e = Entry(w, path);
  ASSERT_NE(e, nullptr) << path.toStdString();
  w.mTree->setCurrentItem(e);
  w.itemClicked(QModelIndex());
}

void DeleteNow(THDFFileInspectorWindow* w) {
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(HDFInspectorWindow, EMDFileOpensItsFirstDataWithCalibratedSelectorsAndScreenshot) {
  QPointer<THDFFileInspectorWindow> w = Open("complex4d.emd");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), FixturePath("complex4d.emd"));
  EXPECT_EQ(w->mTree->headerItem()->text(0), QStringLiteral("/"));
  EXPECT_EQ(w->mTree->currentItem(), w->mFirstEMDDataItem);
  EXPECT_TRUE(w->mMetadataText->toPlainText().startsWith(QStringLiteral("Dataset: data/wave/data\n")));
  ASSERT_TRUE(w->mImageView->GetImage());
  EXPECT_TRUE(w->mImageView->GetImage()->IsComplex()); // the "complex" dimension is joined
  EXPECT_TRUE(w->mLoadImageButton->isEnabled());
  EXPECT_FALSE(w->mDataSelectorDock->isHidden());
  EXPECT_TRUE(w->mItemDataDock->windowTitle().endsWith(QStringLiteral("Double Click in Image to Load Images(s) ---")));
  // Selectors: the captions, the join box of the fourth dimension, the
  // dimension names of the group.
  EXPECT_EQ(w->mSelectorLabels[2]->text(), QStringLiteral("[1-10]"));
  EXPECT_EQ(w->mSelectorSpinBoxes[2]->maximum(), 10);
  EXPECT_TRUE(w->mSelectorSpinBoxes[2]->isEnabled());
  EXPECT_EQ(w->mSelectAllBoxes[3]->text(), QStringLiteral("join"));
  EXPECT_TRUE(w->mSelectAllBoxes[3]->isChecked());
  EXPECT_FALSE(w->mSelectorSpinBoxes[3]->isEnabled());
  EXPECT_EQ(w->mDimNameLabels[0]->text(), QStringLiteral("x"));
  EXPECT_TRUE(w->mSelectorSpinBoxes[4]->isHidden());

  // Unjoined, the fourth spin box picks the imaginary part.
  w->mSelectAllBoxes[3]->setChecked(false);
  EXPECT_TRUE(w->mSelectorSpinBoxes[3]->isEnabled());
  w->mSelectorSpinBoxes[3]->setValue(2);
  ASSERT_TRUE(w->mImageView->GetImage());
  EXPECT_FALSE(w->mImageView->GetImage()->IsComplex());
  EXPECT_EQ(w->data().mCurrentDataSet->selectorIndex, (std::vector<int32_t>{-1, -1, 1, 2}));

  w->resize(1100, 700);
  QCoreApplication::processEvents();
  SaveDialogScreenshot(*w, "hdf_inspector_emd");
  DeleteNow(w);
  EXPECT_TRUE(w.isNull());
}

TEST(HDFInspectorWindow, PlainFileTreeMetadataAndSelectorsForEveryHDF5File) {
  THDFFileInspectorWindow* w = Open("hdf_tree.h5");
  ASSERT_TRUE(w);
  // Top level: data and the named type; the soft link has no entry.
  ASSERT_EQ(w->mTree->topLevelItemCount(), 2);
  EXPECT_EQ(w->mTree->topLevelItem(0)->text(0), QStringLiteral("data"));
  EXPECT_EQ(w->mTree->topLevelItem(1)->type(), int(kHDFTypeEntry));
  QTreeWidgetItem* image1 = Entry(*w, "data/image1");
  ASSERT_NE(image1, nullptr);
  // Two attributes, then the members in visit order.
  ASSERT_EQ(image1->childCount(), 4);
  EXPECT_EQ(image1->child(0)->type(), int(kHDFAttributeEntry));
  EXPECT_EQ(image1->child(2)->text(0), QStringLiteral("data"));
  EXPECT_EQ(image1->child(3)->text(0), QStringLiteral("dim1"));

  Click(*w, "data/image1");
  EXPECT_TRUE(w->mMetadataText->toPlainText().startsWith(
      QStringLiteral("Group: data/image1\n    Group size = 2\n    Number of attributes = 2\n")));
  Click(*w, "data/image1/samples");
  EXPECT_EQ(w->mMetadataText->toPlainText(),
            QStringLiteral("Attribute : samples\n\tsamples = 0.500000  1.500000  2.500000  \n"));
  Click(*w, "pixeltype");
  EXPECT_EQ(w->mMetadataText->toPlainText(), QStringLiteral("Type:pixeltype\n"));

  // A plain HDF5 file keeps its selectors, and a float dataset loads.
  EXPECT_FALSE(w->mDataSelectorDock->isHidden());
  Click(*w, "data/image1/data");
  ASSERT_TRUE(w->mImageView->GetImage());
  EXPECT_EQ(w->mImageView->GetImage()->Width(), 4);
  EXPECT_TRUE(w->mLoadImageButton->isEnabled());
  std::unique_ptr<TImage> loaded(w->loadImageFromCurrentDataSet());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Height(), 3);

  // A 1-D dataset fills the table, one row per value.
  Click(*w, "data/image1/dim1");
  EXPECT_FALSE(w->mTable->isHidden());
  EXPECT_EQ(w->mTable->rowCount(), 3);
  EXPECT_EQ(w->mTable->columnCount(), 1);
  EXPECT_EQ(w->mTable->item(2, 0)->text(), QStringLiteral("2"));
  EXPECT_FALSE(w->mLoadImageButton->isEnabled());
  EXPECT_EQ(w->mSelectorLabels[0]->text(), QStringLiteral("[1-3]"));
  EXPECT_TRUE(w->mSelectAllBoxes[0]->isChecked());
  EXPECT_FALSE(w->mSelectAllBoxes[0]->isEnabled());
  EXPECT_TRUE(w->mSelectorLabels[1]->isHidden());
  DeleteNow(w);
}

TEST(HDFInspectorWindow, SelectorsRememberIndexesAndLoadAStack) {
  THDFFileInspectorWindow* w = Open("four_d.h5");
  ASSERT_TRUE(w);
  Click(*w, "series");
  // (32, 32, 3, 5): the user takes the first two dimensions as the plane.
  EXPECT_EQ(w->mPlaneRowsBox->currentIndex(), 2);
  EXPECT_EQ(w->mPlaneColumnsBox->currentIndex(), 3);
  EXPECT_EQ(w->mPlaneRowsBox->itemText(3), QStringLiteral("Dim4 (5)"));
  w->mPlaneRowsBox->setCurrentIndex(0);
  w->mPlaneColumnsBox->setCurrentIndex(1);
  EXPECT_FALSE(w->mSelectorSpinBoxes[0]->isEnabled());
  EXPECT_TRUE(w->mSelectorSpinBoxes[2]->isEnabled());
  EXPECT_FALSE(w->mSelectAllBoxes[2]->isChecked());
  ASSERT_TRUE(w->mImageView->GetImage());
  EXPECT_EQ(w->mImageView->GetImage()->Width(), 32);
  EXPECT_EQ(w->mSelectorSpinBoxes[3]->maximum(), 5);
  EXPECT_EQ(w->mSelectorSpinBoxes[3]->value(), 1);
  w->mSelectorSpinBoxes[3]->setValue(4);
  EXPECT_EQ(w->data().mCurrentDataSet->selectorIndex[3], 4);
  w->mSelectAllBoxes[2]->setChecked(true);
  w->mSelectAllBoxes[3]->setChecked(true);
  TImage* first = w->loadImageFromCurrentDataSet();
  ASSERT_TRUE(first);
  std::unique_ptr<TImageStack> stack(first->mImageStack);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->NumberOfImages(), 15);
  DeleteNow(w);
}

TEST(HDFInspectorWindow, NumpyFramesPreviewLoadAndStackWithScreenshot) {
  THDFFileInspectorWindow* w = Open("frames.h5");
  ASSERT_TRUE(w);
  Click(*w, "frames");
  // (5, 256, 256): frame 0 of 256 x 256 is shown, the first dimension selects.
  ASSERT_TRUE(w->mImageView->GetImage());
  EXPECT_EQ(w->mImageView->GetImage()->Width(), 256);
  EXPECT_EQ(w->mImageView->GetImage()->Height(), 256);
  EXPECT_EQ(w->mSelectorLabels[0]->text(), QStringLiteral("[1-5]"));
  EXPECT_TRUE(w->mSelectorSpinBoxes[0]->isEnabled());
  EXPECT_FALSE(w->mSelectorSpinBoxes[1]->isEnabled());
  EXPECT_FALSE(w->mSelectAllBoxes[0]->isChecked());
  EXPECT_TRUE(w->mLoadImageButton->isEnabled());

  w->mSelectorSpinBoxes[0]->setValue(3);
  std::unique_ptr<TImage> frame(w->loadImageFromCurrentDataSet());
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->Width(), 256);
  ASSERT_EQ(frame->Height(), 256);
  const float* v = frame->GetArray()->data;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (v[size_t(y) * 256 + x] != float(200000 + 256 * y + x)) FAIL() << "frame 2 differs at " << x << ", " << y;

  w->mSelectAllBoxes[0]->setChecked(true);
  TImage* first = w->loadImageFromCurrentDataSet();
  ASSERT_TRUE(first);
  std::unique_ptr<TImageStack> stack(first->mImageStack);
  ASSERT_TRUE(stack);
  ASSERT_EQ(stack->NumberOfImages(), 5);
  for (int k = 0; k < 5; ++k) {
    const TImage* plane = stack->GetImage(short(k));
    ASSERT_EQ(plane->Width(), 256);
    ASSERT_EQ(plane->Height(), 256);
    EXPECT_EQ(plane->GetArray()->data[size_t(255) * 256 + 3], float(100000 * k + 256 * 255 + 3)) << k;
  }
  w->mSelectAllBoxes[0]->setChecked(false);
  w->mSelectorSpinBoxes[0]->setValue(1);

  w->resize(1100, 760);
  QCoreApplication::processEvents();
  SaveDialogScreenshot(*w, "hdf_inspector_frames");
  DeleteNow(w);
}

TEST(HDFInspectorWindow, UnloadableTypesDisableLoadingWithAMessage) {
  THDFFileInspectorWindow* w = Open("kinds.h5");
  ASSERT_TRUE(w);
  Click(*w, "big");
  EXPECT_TRUE(w->mImageView->isHidden());
  EXPECT_FALSE(w->mLoadImageButton->isEnabled());
  EXPECT_TRUE(w->statusBar()->currentMessage().contains(QStringLiteral("64-bit integers")));
  // The index chosen for a dataset comes back when it is shown again.
  w->mSelectorSpinBoxes[0]->setValue(2);
  Click(*w, "rows");
  EXPECT_TRUE(w->mSelectorSpinBoxes[2]->isHidden());
  Click(*w, "big");
  EXPECT_EQ(w->mSelectorSpinBoxes[0]->value(), 2);
  Click(*w, "note");
  EXPECT_FALSE(w->mItemText->isHidden());
  EXPECT_EQ(w->mItemText->toPlainText(), QStringLiteral("a scalar text"));
  Click(*w, "words");
  EXPECT_EQ(w->mTable->item(1, 1)->text(), QStringLiteral("gh      "));
  Click(*w, "comp");
  EXPECT_FALSE(w->mImageView->isHidden());
  EXPECT_EQ(w->mImageView->GetImage(), nullptr);
  EXPECT_FALSE(w->mLoadImageButton->isEnabled());
  DeleteNow(w);
}

TEST(HDFInspectorWindow, ImportOpensTheWindowAndClosingClosesTheFile) {
  DialogTestApplication();
  InstallHDFInspector();
  const ssize_t before = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
  EXPECT_EQ(ImportHDFFile(FixturePath("emd_2d.emd")), nullptr);
  THDFFileInspectorWindow* w = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* i = qobject_cast<THDFFileInspectorWindow*>(top); i && i->windowTitle() == FixturePath("emd_2d.emd")) w = i;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE), before + 1);
  ASSERT_TRUE(w->mImageView->GetImage());
  EXPECT_EQ(w->mImageView->GetImage()->Width(), 6);

  // Load and Dismiss hands the calibrated image on and closes the window.
  TImage* shown = nullptr;
  SetImageDisplayHook([&](TImage* image) { shown = image; });
  w->mLoadAndDismissButton->click();
  SetImageDisplayHook(nullptr);
  std::unique_ptr<TImage> owner(shown);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->mCalibrationUnit, kNanometer);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE), before);

  CapturingMessageSink sink;
  EXPECT_EQ(ImportHDFFile(FixturePath("not_hdf5.h5")), nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?")
                                    .arg(FixturePath("not_hdf5.h5")));
  SetHDFInspectorOpener(nullptr);
}
