// A number field refuses a value its quantity cannot take: OK names the
// field in its message and the dialog stays open with the typed texts.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/TMicroscopeBrowser.h"
#include "app/UserMicroscopes.h"
#include "core/numeric/TArray.h"
#include "gui/DialogFieldText.h"
#include "gui/ImageCommandDialogs.h"
#include "image/TImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A dialog under test with the way its fields are typed into and read.
struct DialogUnderTest {
  std::unique_ptr<QDialog> dialog;
  std::function<void(const char* field, const QString& text)> type;
  std::function<QString(const char* field)> text;
};

DialogUnderTest ScaleDialog(TImage& image) {
  DialogUnderTest d;
  d.dialog = std::make_unique<TScaleImageDialog>(&image);
  QDialog* dialog = d.dialog.get();
  auto field = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); };
  d.type = [field](const char* name, const QString& text) {
    QLineEdit* edit = field(name);
    edit->setText(text);
    Q_EMIT edit->textEdited(text);  // as typing: the other fields follow
  };
  d.text = [field](const char* name) { return field(name)->text(); };
  return d;
}

// The default microscope's table: the field is the row's header.
DialogUnderTest DefaultMicroscopeDialog() {
  DialogUnderTest d;
  auto* dialog = new TDefaultMicroscopeSettingsDialog;
  d.dialog.reset(dialog);
  auto row = [dialog](const char* header) {
    QTableWidget* table = dialog->table();
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->verticalHeaderItem(r)->text() == QString::fromUtf8(header)) return table->item(r, 0);
    return static_cast<QTableWidgetItem*>(nullptr);
  };
  d.type = [row](const char* header, const QString& text) { row(header)->setText(text); };
  d.text = [row](const char* header) { return row(header)->text(); };
  return d;
}

} // namespace

TEST(NumberFieldRange, AValueTheQuantityCannotTakeIsRefusedByNameAndTheDialogKeepsTheTypedValues) {
  SetDefaultMicroscopeInMemory({"JEM", 200, 1.0f, 0.5f, 40, 0.25f, 1.2f});
  std::vector<float> pixels(64 * 48, 1.0f);
  TImage image(64, 48, FloatData, pixels.data(), 1.0f);
  struct Case {
    const char* dialog;
    const char* field;
    const char* typed;
    const char* named;  // the field as the message names it
  } cases[] = {
      {"scale", "widthInPixels", "-7", "Scale in Pixels, Width"},
      {"scale", "widthInPixels", "0", "Scale in Pixels, Width"},
      {"scale", "heightInPixels", "-7", "Scale in Pixels, Height"},
      {"scale", "widthInPercent", "0", "Scale in Percent, Width"},
      {"scale", "heightInPercent", "-7", "Scale in Percent, Height"},
      {"scale", "widthInPercent", "nan", "Scale in Percent, Width"},
      {"scale", "heightInPixels", "abc", "Scale in Pixels, Height"},
      {"default microscope", "Focus Spread [A]", "-7", "Focus Spread [A]"},
      {"default microscope", "Beam Divergence [mrad]", "-0.1", "Beam Divergence [mrad]"},
      {"default microscope", "Objective lens Aperture [1/A]", "-7", "Objective lens Aperture [1/A]"},
      {"default microscope", "voltage [kV]", "0", "voltage [kV]"},
      {"default microscope", "Focus Spread [A]", "abc", "Focus Spread [A]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + c.field + " " + c.typed);
    DialogUnderTest d = std::string(c.dialog) == "scale" ? ScaleDialog(image) : DefaultMicroscopeDialog();
    d.dialog->show();
    d.type(c.field, QString::fromUtf8(c.typed));
    CapturingMessageSink sink;
    d.dialog->accept();
    EXPECT_TRUE(d.dialog->isVisible());
    EXPECT_NE(d.dialog->result(), QDialog::Accepted);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(QString::fromUtf8(c.named)) ||
                sink.messages()[0].startsWith("\"" + QString::fromUtf8(c.named) + "\""))
        << sink.messages()[0].toStdString();
    EXPECT_TRUE(sink.messages()[0].contains(QString::fromUtf8(c.typed))) << sink.messages()[0].toStdString();
    EXPECT_EQ(d.text(c.field), QString::fromUtf8(c.typed));
  }
  // A focus spread of 0 and negative aberrations are values a microscope has.
  DialogUnderTest d = DefaultMicroscopeDialog();
  d.type("Focus Spread [A]", "0");
  d.type("Cs [mm]", "-0.02");
  CapturingMessageSink sink;
  d.dialog->accept();
  EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(NumberFieldRange, TheRefusalSaysWhatIsAllowed) {
  EXPECT_EQ(OutOfRangeMessage("Width", " -7 ", AtLeast(1)).toStdString(),
            "Width is out of range: \"-7\" (allowed: 1 or more)");
  EXPECT_EQ(FieldTextRefusal("Height", "0", Above(0)).toStdString(),
            "Height is out of range: \"0\" (allowed: above 0)");
  EXPECT_EQ(FieldTextRefusal("Angle", "400", FieldRange{-360, 360}).toStdString(),
            "Angle is out of range: \"400\" (allowed: -360 to 360)");
  EXPECT_EQ(FieldTextRefusal("N", "2.5", AtLeast(1), true).toStdString(),
            "N needs a whole number: \"2.5\" is not one.");
  EXPECT_TRUE(FieldTextRefusal("Size", "1e-9", Above(0)).isEmpty());
  EXPECT_TRUE(FieldTextRefusal("Any", "-1e30", {}).isEmpty());
}
