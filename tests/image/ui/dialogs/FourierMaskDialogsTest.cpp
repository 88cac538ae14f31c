// The annular and Gaussian mask dialogs: number formats, the texts read back,
// the fresh state of every opening, and OK refused for widths that are not
// positive numbers and for negative edges.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "image/ui/dialogs/FourierMaskDialogs.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

namespace {

QString text(const QDialog& d, const char* name) {
  if (auto* e = d.findChild<QLineEdit*>(name)) return e->text();
  if (auto* l = d.findChild<QLabel*>(name)) return l->text();
  return QStringLiteral("<missing>");
}

void setField(QDialog& d, const char* name, const QString& value) { d.findChild<QLineEdit*>(name)->setText(value); }

// Presses OK on the shown dialog; true when it closed accepted.
bool pressOk(QDialog& d) {
  d.show();
  d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  const bool accepted = d.result() == QDialog::Accepted && !d.isVisible();
  d.hide();
  d.setResult(0);
  return accepted;
}

} // namespace

TEST(FourierMaskDialogsTest, FormsShowTheirRowsAndNumberFormats) {
  DialogTestApplication();
  TAnnularMaskDialog annular;
  EXPECT_EQ(annular.size(), QSize(355, 152));
  EXPECT_EQ(annular.windowTitle(), QStringLiteral("Annular Mask"));
  EXPECT_EQ(text(annular, "label"), QStringLiteral("Annular Mask Radius:       "));
  EXPECT_FALSE(annular.useSoftEdge());
  EXPECT_EQ(text(annular, "edgeWidth"), QStringLiteral("2"));
  struct {
    float value;
    const char* shown;
  } cutoffs[] = {{1.25f, "1.25"}, {1.0f / 3.0f, "0.333"}, {64.0f, "64"}, {1234.5f, "1.23e+03"}};
  for (const auto& c : cutoffs) {
    annular.setCutoff(c.value);
    EXPECT_EQ(text(annular, "radius"), QString::fromLatin1(c.shown));
  }
  annular.setEdgeWidth(2.7f);
  EXPECT_EQ(text(annular, "edgeWidth"), QStringLiteral("2.7"));
  EXPECT_FLOAT_EQ(annular.edgeWidth(), 2.7f);
  annular.setHalfWidth(64);
  annular.setHalfHeight(32);
  annular.setUnit("1/Angstrom");
  EXPECT_EQ(text(annular, "width"), QStringLiteral("64"));
  EXPECT_EQ(text(annular, "height"), QStringLiteral("32"));
  EXPECT_EQ(text(annular, "unit"), QStringLiteral("1/Angstrom"));
  annular.setUnit(nullptr);
  EXPECT_EQ(text(annular, "unit"), QString());
  annular.show();
  SaveDialogScreenshot(annular, "annular_mask_dialog");

  TGaussianMaskDialog gaussian;
  EXPECT_EQ(gaussian.size(), QSize(357, 119));
  EXPECT_EQ(text(gaussian, "label"), QStringLiteral("Sigma of Gaussian:      "));
  gaussian.setSigma(64.0f);
  EXPECT_EQ(text(gaussian, "radius"), QStringLiteral("64"));
  setField(gaussian, "radius", QStringLiteral("abc"));
  EXPECT_EQ(gaussian.sigma(), 0.0f);
  setField(gaussian, "radius", QString());
  EXPECT_EQ(gaussian.sigma(), 0.0f);
  gaussian.show();
  SaveDialogScreenshot(gaussian, "gaussian_mask_dialog");
}

TEST(FourierMaskDialogsTest, OkIsRefusedWhileTheWidthIsNotAPositiveNumber) {
  DialogTestApplication();
  CapturingMessageSink sink;
  TGaussianMaskDialog gaussian;
  for (const char* bad : {"abc", "", "0", "-3"}) {
    setField(gaussian, "radius", QString::fromLatin1(bad));
    EXPECT_FALSE(pressOk(gaussian)) << bad;
  }
  EXPECT_EQ(sink.messages().size(), 4);
  // The form's own half sizes (5120) until the command sets them.
  EXPECT_EQ(sink.messages()[0].toStdString(), "Sigma of Gaussian needs a number: \"abc\" is not one.");
  EXPECT_EQ(sink.messages()[2].toStdString(), "Sigma of Gaussian is out of range: \"0\" (allowed: above 0 to 10240)");
  setField(gaussian, "radius", QStringLiteral("0.5"));
  EXPECT_TRUE(pressOk(gaussian));
  // In pixels a width beyond the larger side of the region filtered (twice
  // the larger half size shown) would leave the image as it is.
  gaussian.setHalfWidth(256);
  gaussian.setHalfHeight(128);
  for (const char* tooWide : {"99999999", "512.5", "1e400"}) {
    setField(gaussian, "radius", QString::fromLatin1(tooWide));
    EXPECT_FALSE(pressOk(gaussian)) << tooWide;
    EXPECT_EQ(sink.messages().last().toStdString(),
              QStringLiteral("Sigma of Gaussian is out of range: \"%1\" (allowed: above 0 to 512)").arg(tooWide).toStdString());

    EXPECT_EQ(gaussian.findChild<QLineEdit*>("radius")->text(), QString::fromLatin1(tooWide)) << "kept";
  }
  setField(gaussian, "radius", QStringLiteral("512"));
  EXPECT_TRUE(pressOk(gaussian));
  // In 1/Angstrom the dialog knows no limit but the number's own.
  gaussian.setUnit("1/Angstrom");
  setField(gaussian, "radius", QStringLiteral("99999999"));
  EXPECT_TRUE(pressOk(gaussian));

  TAnnularMaskDialog annular;
  setField(annular, "radius", QStringLiteral("0"));
  EXPECT_FALSE(pressOk(annular));
  setField(annular, "radius", QStringLiteral("10"));
  // A negative edge counts only while the soft edge is ticked.
  setField(annular, "edgeWidth", QStringLiteral("-1"));
  EXPECT_TRUE(pressOk(annular));
  annular.findChild<QCheckBox*>("useSoftEdge")->setChecked(true);
  EXPECT_FALSE(pressOk(annular));
  setField(annular, "edgeWidth", QStringLiteral("0"));
  EXPECT_TRUE(pressOk(annular));
}

// The widest values the filter commands put in (the default width of an
// 8192-pixel image, a few hundredths of 1/Angstrom) and both units show whole
// in the fixed-size forms.
TEST(FourierMaskDialogsTest, TextsShowWhole) {
  DialogTestApplication();
  TAnnularMaskDialog annular;
  TGaussianMaskDialog gaussian;
  for (const char* unit : {"Pixels", "1/Angstrom"}) {
    for (float value : {1024.0f, 0.0195f, 1.25f}) {
      annular.setCutoff(value);
      annular.setUnit(unit);
      annular.setHalfWidth(4096);
      annular.setHalfHeight(4096);
      gaussian.setSigma(value);
      gaussian.setUnit(unit);
      gaussian.setHalfWidth(4096);
      gaussian.setHalfHeight(4096);
      for (QDialog* dialog : std::initializer_list<QDialog*>{&annular, &gaussian}) {
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(ClippedTexts(dialog), "") << unit << " " << value;
      }
    }
  }
  SaveDialogScreenshot(gaussian, "gaussian_mask_dialog_wide_value");
}
