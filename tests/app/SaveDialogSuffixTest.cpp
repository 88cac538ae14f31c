// The application's file-type slot of the image save dialogs: the default
// suffix follows the chosen file type unless the name already fits it.

#include <gtest/gtest.h>

#include <QFileDialog>

#include "app/TQuorinApplication.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "tests/app/AppTestEnvironment.h"

TEST(SaveDialogSuffix, FollowsTheFileTypeUnlessTheNameFits) {
  struct Case {
    const char* filter;
    const char* suffix;
    const char* expected; // "" for no change
  };
  const Case cases[] = {
      {"EBN Binary File", "tif", "ebn"},       {"16 Bit GrayScale TIFF", "tiff", ""},
      {"Binary Floating Point", "tif", "raw"}, {"MAL Input File", "dat", ""},
      {"HDF File", "tif", "hdf"},              {"HDF File", "emd", ""},
      {"MATLAB mat File", "MAT", ""},          {"ASCII", "raw", "txt"},
      {"MRC File", "", "mrc"},                 {"Portable Network Graphics", "tif", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.suffix);
    EXPECT_EQ(DefaultSuffixForImageFilter(c.filter, c.suffix), QString(c.expected));
  }

  // Through the application's slot, as a save dialog's filterSelected reaches it.
  TQuorinApplication* app = TestApplication();
  QFileDialog dialog(nullptr, "Save Image As", TestTemporaryFolder());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("tif");
  dialog.setNameFilters({"Floating Point TIFF (*.tif)", "EBN Binary File (*.ebn)"});
  dialog.selectFile("scan.tif");
  QObject::connect(&dialog, &QFileDialog::filterSelected, app, &TQuorinApplication::imageFileTypeChanged);
  Q_EMIT dialog.filterSelected("EBN Binary File (*.ebn)");
  EXPECT_EQ(dialog.defaultSuffix(), "ebn");
  dialog.selectFile("scan.ebn");
  dialog.setDefaultSuffix("xyz");
  Q_EMIT dialog.filterSelected("EBN Binary File (*.ebn)");
  EXPECT_EQ(dialog.defaultSuffix(), "xyz"); // the name already fits
}
