// The question boxes and their two dialogs: each function's captions, title
// and answer for either button; Escape and closing the window answer no;
// null texts; markup literal in the continue dialog and interpreted in the
// two-button dialog. Pictures of both go to QUORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "gui/QuestionBoxes.h"
#include "gui/QuestionDialogs.h"
#include "tests/app/PanelTestSupport.h"

namespace {

// The dialogs need an application object. Made once and never deleted:
// destroyed among the program's static objects at exit, it would outlive the
// Qt globals it still uses.
class ApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_script_dialogs";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};
::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

struct Seen {
  QString title, message, accept, reject;
};

QPushButton* BoxButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
}

// Runs ask() while a timer reads the modal dialog it opened and answers it.
bool AnswerModal(const std::function<bool()>& ask, const std::function<void(QDialog*)>& answer, Seen* seen = nullptr) {
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (seen) {
      seen->title = dialog->windowTitle();
      seen->message = dialog->findChild<QLabel*>(QStringLiteral("text"))->text();
      seen->accept = BoxButton(dialog, QDialogButtonBox::Ok)->text();
      seen->reject = BoxButton(dialog, QDialogButtonBox::Cancel)->text();
    }
    answered = true;
    answer(dialog);
  });
  const bool result = ask();
  EXPECT_TRUE(answered);
  return result;
}

void ClickAccept(QDialog* d) { QTest::mouseClick(BoxButton(d, QDialogButtonBox::Ok), Qt::LeftButton); }
void ClickReject(QDialog* d) { QTest::mouseClick(BoxButton(d, QDialogButtonBox::Cancel), Qt::LeftButton); }
void PressEscape(QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }
void CloseWindow(QDialog* d) { d->close(); }

TEST(QuestionBoxes, CaptionsTitleAndAnswers) {
  const struct {
    const char* name;
    std::function<bool()> ask;
    const char* accept;
    const char* reject;
  } cases[] = {
      {"OkayCancelDialog", [] { return OkayCancelDialog("Overwrite?", nullptr); }, "&OK", "&Cancel"},
      {"TwoButtonDialog", [] { return TwoButtonDialog("Overwrite?", "Replace", "Append", nullptr); }, "Replace",
       "Append"},
      {"YesNoDialog", [] { return YesNoDialog("Overwrite?", nullptr); }, "Yes", "No"},
      {"ContinueCancelDialog", [] { return ContinueCancelDialog("Overwrite?", nullptr); }, "Continue", "&Cancel"},
      {"ContinueStopDialog", [] { return ContinueStopDialog("Overwrite?", nullptr); }, "Continue", "Stop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    EXPECT_TRUE(AnswerModal(c.ask, ClickAccept, &seen));
    EXPECT_EQ(seen.title, QStringLiteral("Message"));
    EXPECT_EQ(seen.message, QStringLiteral("Overwrite?"));
    // The standard captions carry the platform's mnemonic, if any.
    EXPECT_EQ(QString(seen.accept).remove('&'), QString::fromLatin1(c.accept).remove('&'));
    EXPECT_EQ(QString(seen.reject).remove('&'), QString::fromLatin1(c.reject).remove('&'));
    EXPECT_FALSE(AnswerModal(c.ask, ClickReject));
    EXPECT_FALSE(AnswerModal(c.ask, PressEscape));
    EXPECT_FALSE(AnswerModal(c.ask, CloseWindow));
  }
}

TEST(QuestionDialogs, NullTextsGiveEmptyLabelsAndButtons) {
  TTwoButtonDialog two(nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(two.findChild<QLabel*>(QStringLiteral("text"))->text().isEmpty());
  EXPECT_TRUE(BoxButton(&two, QDialogButtonBox::Ok)->text().isEmpty());
  EXPECT_TRUE(BoxButton(&two, QDialogButtonBox::Cancel)->text().isEmpty());
  TContinueCancelDialog proceed(nullptr, nullptr);
  EXPECT_TRUE(proceed.findChild<QLabel*>(QStringLiteral("text"))->text().isEmpty());
  // Both show the program's icon.
  for (QDialog* d : {static_cast<QDialog*>(&two), static_cast<QDialog*>(&proceed)})
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("icon"))->pixmap().size(), QSize(48, 48));
}

TEST(QuestionDialogs, MarkupIsLiteralOnlyInTheContinueDialog) {
  const char* message = "The series <b>focal.dat</b> has 20 images &amp; no MAL file. Continue with the 20 images "
                        "and estimate the focus of each one from its own rings?";
  TContinueCancelDialog proceed(message, nullptr);
  TTwoButtonDialog two(message, nullptr);
  auto* literal = proceed.findChild<QLabel*>(QStringLiteral("text"));
  auto* interpreted = two.findChild<QLabel*>(QStringLiteral("text"));
  proceed.show();
  two.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&proceed));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&two));
  EXPECT_EQ(literal->textFormat(), Qt::PlainText);
  EXPECT_EQ(interpreted->textFormat(), Qt::AutoText);
  EXPECT_EQ(literal->text(), QString::fromUtf8(message));
  // The long message wraps inside the label at the form's width, and the
  // label and the dialog grow to show all of it above the buttons.
  for (QLabel* label : {literal, interpreted}) {
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    const QWidget* box = label->parentWidget()->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    EXPECT_LE(label->geometry().bottom(), box->geometry().top());
  }
  EXPECT_EQ(proceed.width(), 396);
  EXPECT_GT(proceed.height(), 113);
  EXPECT_EQ(two.width(), 394);
  TContinueCancelDialog shortQuestion("Continue?", nullptr);
  EXPECT_EQ(shortQuestion.size(), QSize(396, 113));
  EXPECT_EQ(BoxButton(&proceed, QDialogButtonBox::Ok)->text(), QStringLiteral("Continue"));
  SaveScreenshot(&proceed, QStringLiteral("continue_cancel_dialog"));
  two.setWindowTitle(QStringLiteral("Message"));
  SaveScreenshot(&two, QStringLiteral("two_button_dialog"));
  TTwoButtonDialog yesNo("Replace the stored reflections?", "Yes", "No", nullptr);
  yesNo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&yesNo));
  SaveScreenshot(&yesNo, QStringLiteral("yes_no_dialog"));
}

} // namespace
