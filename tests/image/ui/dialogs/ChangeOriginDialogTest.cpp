#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "image/ui/dialogs/ChangeOrigin.h"
#include "image/TImage.h"
#include "image/ui/dialogs/TChangeOriginDialog.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

QRadioButton* button(TChangeOriginDialog& d, const char* name) { return d.findChild<QRadioButton*>(name); }

}  // namespace

TEST(ChangeOriginDialog, FormHasTheNamesTextsAndStartState) {
  DialogTestApplication();
  PlaneGroup group = kPlaneGroupP4;
  TChangeOriginDialog dialog(&group, 100, 80);
  EXPECT_EQ(dialog.objectName(), "TChangeOriginDialog");
  EXPECT_EQ(dialog.windowTitle(), "Change Origin");
  EXPECT_EQ(dialog.size(), QSize(369, 269));
  EXPECT_EQ(dialog.mPlaneGroup, kPlaneGroupP4);
  EXPECT_EQ(dialog.mImageWidth, 100);
  EXPECT_EQ(dialog.mImageHeight, 80);
  EXPECT_EQ(dialog.mOriginMode, kAbsoluteOrigin);
  EXPECT_EQ(dialog.mFractionChoice, 0);
  EXPECT_TRUE(button(dialog, "absoluteXY")->isChecked());
  EXPECT_TRUE(button(dialog, "fixedOrigin")->isChecked());
  EXPECT_FALSE(button(dialog, "automaticOrigin")->isChecked());

  QComboBox* list = dialog.findChild<QComboBox*>("symmetryGroup");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 17);
  EXPECT_EQ(list->itemText(0), "p1");
  EXPECT_EQ(list->itemText(16), "p6m");
  EXPECT_EQ(list->currentIndex(), 0);  // p1 whatever group was passed in
  EXPECT_EQ(dialog.findChild<QLineEdit*>("originX")->text(), "0.00");
  EXPECT_EQ(button(dialog, "half_quarter")->text(), "1/2 , 1/4");
  EXPECT_EQ(button(dialog, "half_quarter")->parentWidget()->objectName(), "groupBox_2");

  dialog.show();
  SaveDialogScreenshot(dialog, "change_origin_dialog");
}

TEST(ChangeOriginDialog, FractionButtonsSetModeAndChoiceByName) {
  DialogTestApplication();
  PlaneGroup group = kPlaneGroupP1;
  TChangeOriginDialog dialog(&group, 10, 10);
  dialog.show();
  const struct {
    const char* name;
    int choice;
  } cases[] = {{"half_half", 0},    {"half_zero", 1},    {"half_quarter", 2},    {"zero_half", 3},
               {"quarter_half", 4}, {"quarter_zero", 5}, {"quarter_quarter", 6}, {"zero_quarter", 7}};
  for (const auto& c : cases) {
    QTest::mouseClick(button(dialog, c.name), Qt::LeftButton);
    EXPECT_EQ(dialog.mOriginMode, kFractionalOrigin) << c.name;
    EXPECT_EQ(dialog.mFractionChoice, c.choice) << c.name;
    EXPECT_FALSE(button(dialog, "absoluteXY")->isChecked());
    EXPECT_TRUE(button(dialog, "fixedOrigin")->isChecked());
  }
  float x = 0, y = 0;
  OriginTranslation(dialog.mOriginMode, 6, 0, 0, 10, 10, &x, &y);
  EXPECT_EQ(x, 2.0f);  // (1/4, 1/4) of 10 by 10: pixel (2, 2)
  EXPECT_EQ(y, 2.0f);
}

TEST(ChangeOriginDialog, GroupListAutomaticButtonAndTypingSwitchModes) {
  DialogTestApplication();
  PlaneGroup group = kPlaneGroupPmm;
  TChangeOriginDialog dialog(&group, 64, 64);
  dialog.show();
  dialog.findChild<QComboBox*>("symmetryGroup")->setCurrentIndex(9);  // "p4"
  EXPECT_EQ(dialog.mOriginMode, kAutomaticOrigin);
  EXPECT_EQ(dialog.mPlaneGroup, kPlaneGroupP4);
  EXPECT_TRUE(button(dialog, "automaticOrigin")->isChecked());
  EXPECT_FALSE(button(dialog, "fixedOrigin")->isChecked());
  EXPECT_FALSE(button(dialog, "absoluteXY")->isChecked());

  // Clicking "Translate Origin To..." alone does not change the mode.
  QTest::mouseClick(button(dialog, "fixedOrigin"), Qt::LeftButton);
  EXPECT_EQ(dialog.mOriginMode, kAutomaticOrigin);

  QLineEdit* originX = dialog.findChild<QLineEdit*>("originX");
  originX->selectAll();
  QTest::keyClicks(originX, "-10");
  EXPECT_EQ(dialog.mOriginMode, kAbsoluteOrigin);
  EXPECT_TRUE(button(dialog, "absoluteXY")->isChecked());
  EXPECT_TRUE(button(dialog, "fixedOrigin")->isChecked());
  EXPECT_FALSE(button(dialog, "automaticOrigin")->isChecked());

  QTest::mouseClick(button(dialog, "automaticOrigin"), Qt::LeftButton);
  EXPECT_EQ(dialog.mOriginMode, kAutomaticOrigin);
  EXPECT_EQ(dialog.mPlaneGroup, kPlaneGroupP4);  // the list's choice stays
}

TEST(ChangeOriginDialog, AcceptReadsTypedPositionsAndRefusesTextThatIsNoNumber) {
  DialogTestApplication();
  PlaneGroup group = kPlaneGroupP1;
  TChangeOriginDialog dialog(&group, 100, 100);
  dialog.show();
  dialog.findChild<QLineEdit*>("originX")->setText("-125");
  dialog.findChild<QLineEdit*>("originY")->setText("abc");
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(sink.messages().join(" | ").toStdString(), "Y needs a number: \"abc\" is not one.");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.mTranslationX, 0.0);

  dialog.findChild<QLineEdit*>("originY")->setText(" 12.5 ");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.mTranslationX, -125.0);
  EXPECT_EQ(dialog.mTranslationY, 12.5);
}

TEST(ChangeOriginDialog, TranslationOfEachAnswer) {
  struct Case {
    int mode, choice;
    double typedX, typedY;
    float x, y;
  } cases[] = {
      {kFractionalOrigin, 0, 0, 0, 50, 40},  {kFractionalOrigin, 1, 0, 0, 50, 0},
      {kFractionalOrigin, 2, 0, 0, 50, 20},  {kFractionalOrigin, 3, 0, 0, 0, 40},
      {kFractionalOrigin, 4, 0, 0, 25, 40},  {kFractionalOrigin, 5, 0, 0, 25, 0},
      {kFractionalOrigin, 6, 0, 0, 25, 20},  {kFractionalOrigin, 7, 0, 0, 0, 20},
      {kFractionalOrigin, 8, 0, 0, 0, 0},    {kAbsoluteOrigin, 0, -10, 3.5, 90, 3.5},
      {kAbsoluteOrigin, 0, -125, -1, -25, 79}, {kAutomaticOrigin, 0, 5, 5, 0, 0},
  };
  for (const Case& c : cases) {
    float x = -1, y = -1;
    OriginTranslation(c.mode, c.choice, c.typedX, c.typedY, 100, 80, &x, &y);
    EXPECT_EQ(x, c.x) << c.mode << " " << c.choice;
    EXPECT_EQ(y, c.y) << c.mode << " " << c.choice;
  }
}

namespace {

// Answers the modal change-origin dialog once it is shown: the edit is
// given the text (when any) and the dialog accepted, or cancelled.
void answerDialog(const QString& originX, bool accept) {
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<TChangeOriginDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (!originX.isEmpty()) {
      QLineEdit* edit = dialog->findChild<QLineEdit*>("originX");
      edit->selectAll();
      QTest::keyClicks(edit, originX);
    }
    if (accept) dialog->accept();
    else dialog->reject();
  });
}

std::unique_ptr<TImage> columnsImage() {
  auto image = std::make_unique<TImage>(100, 4, nullptr, 90.0f, FloatData);
  for (int i = 0; i < 400; ++i) image->mArray->data[i] = float(i % 100);
  return image;
}

}  // namespace

TEST(ChangeOrigin, SetMotifOriginMovesByTheAnswerOfTheDialog) {
  DialogTestApplication();
  auto image = columnsImage();
  answerDialog("", true);  // OK at once: absolute (0, 0)
  SetMotifOrigin(image.get());
  EXPECT_TRUE(gTranslateOrigin);
  EXPECT_EQ(image->mArray->data[0], 0.0f);

  answerDialog("-10", true);  // old column 90 moves to column 0
  SetMotifOrigin(image.get());
  EXPECT_EQ(image->mArray->data[0], 90.0f);
  EXPECT_EQ(image->mArray->data[10], 0.0f);

  answerDialog("-10", false);  // cancelled: nothing changes
  SetMotifOrigin(image.get());
  EXPECT_EQ(image->mArray->data[0], 90.0f);
}
