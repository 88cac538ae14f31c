// The save dialog of images, the scaling question through the installed
// dialogs, and the image-stack process mode question, driven as a user would.

#include <gtest/gtest.h>

#include <QDir>

#include <QAbstractItemView>

#include <QTest>

#include <QComboBox>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/ui/dialogs/TImagestackProcessModeDialog.h"
#include "image/formats/ImageDispatch.h"
#include "image/formats/ImageWriters.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"

namespace {

// Runs action on the next modal widget once it is shown and has settled
// (the file dialog fills its view of the folder after it appears).
void whenModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      QTimer::singleShot(150, w, [w, action] { action(w); });
    }
  });
  timer->start();
}

std::unique_ptr<TImage> smallImage() {
  const float v[4] = {0, 1, 2, 3};
  return std::make_unique<TImage>(2, 2, v, 90.0f, FloatData);
}

class ImageFileDialogs : public testing::Test {
protected:
  void SetUp() override {
    DialogTestApplication();
    // Settings of this process only: ctest runs the cases side by side.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettingsDir.path());
    QSettings().setValue(kImageOpenDirectoryKey, mDir.path());
    SetImageSaveHooks({});
    InstallImageFileDialogs();
  }
  void TearDown() override { SetImageSaveHooks({}); }
  QTemporaryDir mDir;
  QTemporaryDir mSettingsDir;
};

TEST_F(ImageFileDialogs, SaveDialogOffersTheKindsAndProposesAFile) {
  auto image = smallImage();
  auto dialog = MakeImageSaveDialog(image.get());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Image As"));
  EXPECT_EQ(dialog->nameFilters(), ImageSaveFilters(false));
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Floating Point TIFF"));
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("tif"));
  EXPECT_EQ(dialog->selectedFiles().value(0), mDir.filePath(QStringLiteral("untitled.tif")));
  SaveDialogScreenshot(*dialog, "image_save_dialog");

  // Choosing another kind puts its extension on the file name.
  dialog->selectNameFilter(QStringLiteral("MRC File"));
  dialog->filterSelected(QStringLiteral("MRC File"));
  EXPECT_EQ(dialog->selectedFiles().value(0), mDir.filePath(QStringLiteral("untitled.mrc")));
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("mrc"));

  image->mFourierOfRealImage = true;
  image->SetName("ft");
  dialog = MakeImageSaveDialog(image.get());
  EXPECT_EQ(dialog->nameFilters(), (QStringList{"Floating Point TIFF", "MRC File", "Binary Floating Point"}));
  EXPECT_EQ(dialog->selectedFiles().value(0), mDir.filePath(QStringLiteral("ft.tif")));

  image->mType = FourCharCode("stkI");
  dialog = MakeImageSaveDialog(image.get());
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("MRC File"));
  EXPECT_EQ(dialog->selectedFiles().value(0), mDir.filePath(QStringLiteral("ft.mrc")));
}

TEST_F(ImageFileDialogs, OpenDialogOffersEveryReadableKindAndAllFiles) {
  for (const char* name : {"a.tif", "b.h5", "c.emd", "d.mat", "e.dm4", "notes.txt", "noext"}) {
    QFile f(mDir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  auto dialog = MakeImageOpenDialog();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open Image File"));
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(mDir.path()).absolutePath());
  const QStringList filters = dialog->nameFilters();
  ASSERT_GE(filters.size(), 3);
  for (const char* pattern : {"*.tif", "*.mrc", "*.dm4", "*.ser", "*.h5", "*.hdf", "*.emd", "*.mat"})
    EXPECT_TRUE(filters.first().contains(QLatin1String(pattern))) << pattern;
  EXPECT_TRUE(filters.contains(QStringLiteral("HDF5, EMD and MAT Files (*.h5 *.hdf *.hdf5 *.emd *.mat)")));
  EXPECT_EQ(filters.last(), QStringLiteral("All Files (*)"));
  EXPECT_EQ(dialog->selectedNameFilter(), filters.first());

  dialog->resize(760, 460);
  dialog->show();
  QCoreApplication::processEvents();
  QTest::qWait(200); // the dialog fills its view of the folder after it shows
  SaveDialogScreenshot(*dialog, "image_open_dialog");
  // The kinds as the user sees them in the open list of the type box.
  if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    EXPECT_EQ(types->count(), filters.size());
    types->showPopup();
    QCoreApplication::processEvents();
    SaveDialogScreenshot(*types->view()->window(), "image_open_dialog_kinds");
    types->hidePopup();
  }
  dialog->hide();
}

TEST_F(ImageFileDialogs, SaveAsThroughTheDialogWritesTheChosenKind) {
  auto image = smallImage();
  const QString chosen = mDir.filePath(QStringLiteral("a.tif"));
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->selectNameFilter(QStringLiteral("MRC File"));
    ASSERT_TRUE(TypeFileName(d, chosen));
    static_cast<QDialog*>(d)->accept();
  });
  EXPECT_TRUE(image->SaveAs());
  EXPECT_TRUE(QFileInfo::exists(mDir.filePath(QStringLiteral("a.mrc"))));
  EXPECT_EQ(image->mFileType, kMRCFile);
  EXPECT_FALSE(image->mModified);

  // Cancelling the dialog writes nothing.
  whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  image->mModified = true;
  EXPECT_FALSE(RunImageSaveDialog(image.get()));
  EXPECT_TRUE(image->mModified);
}

TEST_F(ImageFileDialogs, ScalingQuestionOffersScaleAndCancel) {
  auto image = smallImage();
  QString path = mDir.filePath(QStringLiteral("grey.tif"));
  QString text;
  whenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    bool hasScale = false;
    for (QAbstractButton* b : box->buttons()) hasScale |= b->text() == QStringLiteral("Scale");
    EXPECT_TRUE(hasScale);
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_FALSE(image->DoSaveAs(path, kGray8TiffFile, false));
  EXPECT_EQ(text, QString::fromLatin1(kScale255Question));
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ImageFileDialogs, ProcessModeQuestion) {
  {
    TImagestackProcessModeDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TImagestackProcessModeDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Imagstack Process Mode"));
    EXPECT_EQ(dialog.size(), QSize(394, 178));
    EXPECT_TRUE(dialog.Form()->imageStack->isChecked());
    EXPECT_EQ(dialog.Form()->image->text(), QStringLiteral("Process only Image  in RAM (Copy and Save Result!)"));
    dialog.show();
    SaveDialogScreenshot(dialog, "imagestack_process_mode");
  }
  bool whole = false;
  whenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  EXPECT_TRUE(continueProcessImageStack(whole, nullptr));
  EXPECT_TRUE(whole);

  whenModal([](QWidget* w) {
    auto* d = static_cast<TImagestackProcessModeDialog*>(w);
    d->Form()->image->setChecked(true);
    d->accept();
  });
  EXPECT_TRUE(continueProcessImageStack(whole, nullptr));
  EXPECT_FALSE(whole);

  whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(continueProcessImageStack(whole, nullptr));
  EXPECT_FALSE(whole); // unchanged
}

} // namespace
