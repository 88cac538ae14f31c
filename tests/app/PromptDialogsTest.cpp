// The prompt, choice and confirmation dialogs: what each gives back for OK,
// Cancel and Escape, and how numbers are read.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include "gui/PromptDialogs.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void SetFieldText(QDialog* d, const char* field, const QString& text) {
  d->findChild<QLineEdit*>(field)->setText(text);
}
void Ok(QDialog* d) { d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click(); }
void Cancel(QDialog* d) { d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click(); }
void Escape(QDialog* d) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(d, &press);
}

} // namespace

TEST(PromptDialogs, OneValuePrompts) {
  WhenDialogShows([](QDialog* d) { Cancel(d); });
  EXPECT_EQ(PromptFloat("Defocus", 12.0f), -9999.0f);
  WhenDialogShows([](QDialog* d) { Cancel(d); });
  EXPECT_EQ(GetFloat(12.0f), 12.0f);
  WhenDialogShows([](QDialog* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("valueString")->text(), "0.333333");
    EXPECT_EQ(d->findChild<QLabel*>("secondString")->text(), "Thickness");
    SetFieldText(d, "valueString", "2.5e3");
    Ok(d);
  });
  EXPECT_EQ(PromptFloat("Thickness", 1.0f / 3.0f), 2500.0f);
  WhenDialogShows([](QDialog* d) { Cancel(d); });
  EXPECT_EQ(PromptInteger("Size", 64), 64);

  WhenDialogShows([](QDialog* d) {
    SetFieldText(d, "valueString", "-17");
    Ok(d);
  });
  EXPECT_EQ(GetInt(3), -17);

  float value = 4.0f;
  WhenDialogShows([](QDialog* d) {
    EXPECT_EQ(d->findChild<QLabel*>("firstString")->text(), "Scale");
    Cancel(d);
  });
  EXPECT_FALSE(GetRealNumber("Scale", "Factor", value));
  EXPECT_EQ(value, 4.0f);
  WhenDialogShows([](QDialog* d) {
    SetFieldText(d, "valueString", " 0.25 ");
    Ok(d);
  });
  EXPECT_TRUE(GetNumber("Factor", value));
  EXPECT_EQ(value, 0.25f);
  int n = 5;
  WhenDialogShows([](QDialog* d) {
    SetFieldText(d, "valueString", "9");
    Ok(d);
  });
  EXPECT_TRUE(GetIntegerNumber("Image", "Number", n));
  EXPECT_EQ(n, 9);
}

// OK refuses a field that holds no number (no 32-bit whole number where an
// integer is asked), naming it by its label; the prompt stays open, and its
// Cancel then gives what Cancel always gives.
TEST(PromptDialogs, TextThatIsNoNumberIsRefusedByTheLabel) {
  struct Case {
    std::function<void()> prompt;
    const char* typed;
    const char* message;
  } cases[] = {
      {[] { EXPECT_EQ(PromptInteger("Size", 64), 64); }, "12.5", "Size needs a whole number: \"12.5\" is not one."},
      {[] { EXPECT_EQ(PromptInteger("Size", 64), 64); }, "abc", "Size needs a whole number: \"abc\" is not one."},
      {[] { EXPECT_EQ(PromptInteger("Size", 64), 64); }, "3000000000",
       "Size is out of range: \"3000000000\" (allowed: -2147483648 to 2147483647)"},

      {[] { EXPECT_EQ(PromptFloat("Thickness", 5.0f), -9999.0f); }, "2OO",
       "Thickness needs a number: \"2OO\" is not one."},
      {[] { EXPECT_EQ(GetFloat(5.0f), 5.0f); }, "", "Enter Real Number Value needs a number: the field is empty."},
      {[] {
         float value = 4.0f;
         EXPECT_FALSE(GetRealNumber("Scale", "Factor", value));
         EXPECT_EQ(value, 4.0f);
       },
       "x", "Factor needs a number: \"x\" is not one."},
      {[] {
         int n = 5;
         EXPECT_FALSE(GetIntegerNumber("Image", "Number", n));
         EXPECT_EQ(n, 5);
       },
       "9a", "Number needs a whole number: \"9a\" is not one."},
      {[] {
         int first = 1, second = 2;
         EXPECT_FALSE(GetTwoNumbers("Tile", "Columns", "Rows", 5, 6, &first, &second));
         EXPECT_EQ(first, 1);
       },
       "6.5", "Rows needs a whole number: \"6.5\" is not one."},
      // A prompt with a range of its own refuses by it and stays open.
      {[] { EXPECT_EQ(PromptFloat("Enter the Maximum g-vector:", 2.0f, nullptr, FieldRange{0.1, 10.0, true}), -9999.0f); },
       "20", "Enter the Maximum g-vector is out of range: \"20\" (allowed: above 0.1 to 10)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CapturingMessageSink sink;
    bool stayedOpen = false;
    QWidget* keyboard = nullptr;
    QLineEdit* refused = nullptr;
    WhenDialogShows([&](QDialog* d) {
      auto* field = d->findChild<QLineEdit*>("valueString");
      if (!field) field = d->findChild<QLineEdit*>("secondNumber");
      refused = field;
      field->setText(QString::fromUtf8(c.typed));
      // OK pressed with the mouse takes the keyboard; the refusal gives it
      // back to the field.
      QPushButton* ok = d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
      ok->setFocus(Qt::MouseFocusReason);
      ok->click();
      stayedOpen = d->isVisible() && d->result() != QDialog::Accepted;
      keyboard = d->focusWidget();
      Cancel(d);
    });
    c.prompt();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_EQ(keyboard, refused);
  }
}

TEST(PromptDialogs, SelectAllBox) {
  int index = 3;
  bool all = true;
  WhenDialogShows([](QDialog* d) {
    auto* box = d->findChild<QCheckBox*>("selectAll");
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isChecked());
    // Only the user's click disables the field.
    EXPECT_TRUE(d->findChild<QLineEdit*>("valueString")->isEnabled());
    box->click();
    EXPECT_TRUE(d->findChild<QLineEdit*>("valueString")->isEnabled());
    box->click();
    EXPECT_FALSE(d->findChild<QLineEdit*>("valueString")->isEnabled());
    EXPECT_FALSE(d->findChild<QLabel*>("secondString")->isEnabled());
    SetFieldText(d, "valueString", "7");
    Ok(d);
  });
  EXPECT_TRUE(GetObjectToDisplay("Show image", index, all));
  EXPECT_EQ(index, 7);
  EXPECT_TRUE(all);
  WhenDialogShows([](QDialog* d) { Cancel(d); });
  EXPECT_FALSE(GetObjectToDisplay("Show image", index, all));
  EXPECT_EQ(index, 7);
}

// The output prompts ask with a long second line: the dialog widens so that
// neither line is cut and the field and buttons stay inside it; a short
// prompt keeps the form's size.
TEST(PromptDialogs, LongPromptTextsAreShownWhole) {
  const char* longLine = " Check 'Select All' to display as 3D Image Volume";
  TGetNumberDialog wide("Display which exit wavefunction (total of 4)", longLine, 1, false);
  TGetNumberDialog narrow("Show image", "Number", 1, false);
  for (TGetNumberDialog* d : {&wide, &narrow}) {
    d->show();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(narrow.size(), QSize(407, 105));
  auto* second = wide.findChild<QLabel*>("secondString");
  auto* first = wide.findChild<QLabel*>("firstString");
  auto* field = wide.findChild<QLineEdit*>("valueString");
  auto* buttons = wide.findChild<QDialogButtonBox*>("buttonBox");
  EXPECT_GE(second->width(), second->sizeHint().width());
  EXPECT_GE(first->width(), first->sizeHint().width());
  const QRect inside = wide.rect();
  EXPECT_TRUE(inside.contains(QRect(field->mapTo(&wide, QPoint(0, 0)), field->size())));
  EXPECT_TRUE(inside.contains(buttons->geometry()));
  EXPECT_GE(field->width(), 60);
  SaveScreenshot(&wide, "number_dialog_long_text");
}

TEST(PromptDialogs, TwoNumbers) {
  int a = -1, b = -1;
  // Integers show in decimal, so OK without editing gives them back.
  WhenDialogShows([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Tile");
    EXPECT_EQ(d->findChild<QLineEdit*>("firstNumber")->text(), "1234567");
    Ok(d);
  });
  EXPECT_TRUE(GetTwoNumbers("Tile", "Columns", "Rows", 1234567, 3, &a, &b));
  EXPECT_EQ(a, 1234567);
  EXPECT_EQ(b, 3);
  WhenDialogShows([](QDialog* d) { Cancel(d); });
  EXPECT_FALSE(GetTwoNumbers("Tile", "Columns", "Rows", 5, 6, &a, &b));
  EXPECT_EQ(a, 1234567);

  // Prompt2Integers writes the fields on Cancel too.
  WhenDialogShows([](QDialog* d) {
    SetFieldText(d, "secondNumber", "44");
    Cancel(d);
  });
  Prompt2Integers("Pair", 10, 20, &a, &b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 44);

  TGetTwoNumbersDialog reals("A", "B", 1234567.0f, 0.5f);
  EXPECT_EQ(reals.findChild<QLineEdit*>("firstNumber")->text(), "1.23457e+06");
  EXPECT_FLOAT_EQ(reals.firstValue(), 1234570.0f);
  EXPECT_EQ(reals.firstInteger(), 0);
  SaveScreenshot(&reals, "two_numbers_dialog");
}

TEST(PromptDialogs, QuestionsSaveAndCopyChoice) {
  WhenDialogShows([](QDialog* d) { Ok(d); });
  EXPECT_TRUE(OkCancelDialog("Go on?"));
  WhenDialogShows([](QDialog* d) { Escape(d); });
  EXPECT_FALSE(OkCancelDialog("Go on?"));
  WhenDialogShows([](QDialog* d) {
    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), "Yes");
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), "No");
    Ok(d);
  });
  EXPECT_TRUE(YesNoDialog("Replace?"));
  WhenDialogShows([](QDialog* d) { Escape(d); });
  EXPECT_FALSE(YesNoDialog("Replace?"));

  const struct {
    const char* button; // null: Escape
    int answer;
  } saves[] = {{"saveButton", 2}, {"noButton", 1}, {"cancelButton", 0}, {nullptr, 0}};
  for (const auto& c : saves) {
    WhenDialogShows([c](QDialog* d) {
      if (c.button) d->findChild<QPushButton*>(c.button)->click();
      else Escape(d);
    });
    EXPECT_EQ(SaveDialog("Save changes to W3?"), c.answer) << (c.button ? c.button : "Escape");
  }

  TCopyImageStackOptionDialog copy;
  EXPECT_EQ(copy.windowTitle(), "Copy Operation");
  EXPECT_EQ(copy.getCopyOperationChoice(), 0);
  copy.findChild<QRadioButton*>("copyImageStack")->setChecked(true);
  EXPECT_EQ(copy.getCopyOperationChoice(), 1);

  TGetNumberDialog number(QString(), "Defocus [nm]", "-50");
  TOkCancelDialog question("Overwrite the existing file?", nullptr);
  SaveWindowResultCode answer = 0;
  TAskSaveDialog save("Save changes to W3 : lattice image?", &answer);
  const struct {
    QDialog* dialog;
    QSize size;
    const char* name;
  } forms[] = {{&number, QSize(407, 105), "number_dialog"},
               {&question, QSize(338, 134), "ok_cancel_dialog"},
               {&save, QSize(332, 114), "ask_save_dialog"},
               {&copy, QSize(268, 127), "copy_choice_dialog"}};
  for (const auto& f : forms) {
    f.dialog->show();
    EXPECT_EQ(f.dialog->size(), f.size) << f.name;
    QCoreApplication::processEvents();
    SaveScreenshot(f.dialog, f.name);
  }
}
