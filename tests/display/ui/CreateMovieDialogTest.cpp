// The movie dialog's form: its texts, sizes, the axis checked at start, the
// tab order, and what OK and Cancel give its caller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "display/ui/TCreateMovieDialog.h"

namespace create_movie_dialog_test {

class CreateMovieDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_graph";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

TEST_F(CreateMovieDialogTest, FormAndResult) {
  TCreateMovieDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Create Movie");
  EXPECT_EQ(dialog.minimumSize(), QSize(333, 188));
  EXPECT_EQ(dialog.maximumSize(), QSize(333, 188));
  EXPECT_EQ(dialog.groupBox->title(), "Axis of Rotation");
  struct Button {
    const char* name;
    const char* text;
    int points;
  };
  const Button buttons[] = {{"rotateX", "Rotate about X", 13},
                            {"rotateY", "Rotate about Y", 13},
                            {"rotateZ", "Rotate about Z", 13},
                            {"rotateXYZ", "Rotate about y followed by x  followed by z", 13},
                            {"rotate111", "Rotate about (1,1,1)", 10}};
  for (const Button& b : buttons) {
    auto* radio = dialog.findChild<QRadioButton*>(b.name);
    ASSERT_NE(radio, nullptr) << b.name;
    EXPECT_EQ(radio->text(), b.text);
    EXPECT_EQ(radio->font().pointSize(), b.points) << b.name;
    EXPECT_EQ(radio->isChecked(), QString(b.name) == "rotateY") << b.name;
  }
  EXPECT_EQ(dialog.rotateX->nextInFocusChain(), dialog.rotateY);
  EXPECT_EQ(dialog.rotateY->nextInFocusChain(), dialog.rotateZ);
  // The caller reads the checked button after the dialog closes.
  dialog.rotateZ->setChecked(true);
  dialog.show();
  dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.rotateZ->isChecked());
  EXPECT_FALSE(dialog.rotateY->isChecked());
  dialog.show();
  dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace create_movie_dialog_test
