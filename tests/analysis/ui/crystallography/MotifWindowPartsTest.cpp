// The parts the motif windows are built from: the unit-cell outline drawn
// through its view, and the create-image dialog with its refusals.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QWidget>

#include "analysis/ui/crystallography/TCreateSymmetrizedImageDialog.h"
#include "analysis/ui/crystallography/TUnitCellOutline.h"
#include "core/drawing/TLine.h"
#include "core/drawing/TObjectSurface.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace motif_window_parts_test {

// A view showing image pixels twice enlarged, image (0, 0) at (10, 6).
class Zoomed : public TObjectSurface {
public:
  QWidget* SurfaceWidget() override { return &widget; }
  float GetMagnification() const override { return 2.0f; }
  QPointF GetOrigin() const override { return {10.0, 6.0}; }
  QWidget widget;
};

bool IsRed(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

TEST(UnitCellOutline, DrawsFourRedEdgesThroughItsView) {
  TPoint p1(5, 5), p2(25, 5), p3(25, 35), p4(5, 35);
  Zoomed view;
  TUnitCellOutline outline(p1, p2, p3, p4);
  outline.SetDrawingArea(&view);
  EXPECT_TRUE(outline.GetObjectRect()->isEmpty()) << "a click never picks the outline";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(outline.Line(i)->GetDrawingArea(), &view) << "line " << i;
  // The edges join 1-2, 2-3, 4-3, 1-4 in that order.
  EXPECT_DOUBLE_EQ(outline.Line(2)->mEnd1.x, 5.0);
  EXPECT_DOUBLE_EQ(outline.Line(2)->mEnd2.y, 35.0);

  QImage canvas(100, 100, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    outline.Draw(painter);
  }
  // Corners (5,5) and (25,35) land at (20,16) and (60,76) on the view.
  EXPECT_TRUE(IsRed(canvas, 40, 16)) << "top edge";
  EXPECT_TRUE(IsRed(canvas, 40, 76)) << "bottom edge";
  EXPECT_TRUE(IsRed(canvas, 20, 46)) << "left edge";
  EXPECT_TRUE(IsRed(canvas, 60, 46)) << "right edge";
  EXPECT_FALSE(IsRed(canvas, 40, 46)) << "inside the cell";
  EXPECT_FALSE(IsRed(canvas, 12, 46)) << "where unscaled corners would put the left edge";
}

TEST(UnitCellOutline, CoincidentCornersDrawWithoutFault) {
  TPoint p(3, 3);
  Zoomed view;
  auto* outline = new TUnitCellOutline(p, p, p, p);
  outline->SetDrawingArea(&view);
  QImage canvas(20, 20, QImage::Format_RGB32);
  QPainter painter(&canvas);
  outline->Draw(painter);
  delete outline;  // the lines go with it (the sanitiser build checks)
}

class CreateImageDialog : public ::testing::Test {
protected:
  template <typename T> T* child(TCreateSymmetrizedImageDialog& d, const char* name) {
    return d.findChild<T*>(QString::fromLatin1(name));
  }
  SymmetrizeMotifRecord record{false, 3, 3};
};

TEST_F(CreateImageDialog, ShowsTheRecordAndStoresWhatIsTyped) {
  TCreateSymmetrizedImageDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Symmetrized Motif"));
  EXPECT_TRUE(child<QRadioButton>(dialog, "symmetrizedMotif")->isChecked());
  EXPECT_EQ(child<QLineEdit>(dialog, "width")->text(), QStringLiteral("3"));
  EXPECT_EQ(child<QLineEdit>(dialog, "height")->text(), QStringLiteral("3"));

  child<QRadioButton>(dialog, "matchOriginal")->setChecked(true);
  child<QLineEdit>(dialog, "width")->setText(" 4");
  child<QLineEdit>(dialog, "height")->setText("5");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(record.matchOriginal);
  EXPECT_EQ(record.width, 4);
  EXPECT_EQ(record.height, 5);

  SymmetrizeMotifRecord matching{true, 1, 1};
  TCreateSymmetrizedImageDialog reopened(&matching, nullptr);
  EXPECT_TRUE(child<QRadioButton>(reopened, "matchOriginal")->isChecked());
  EXPECT_FALSE(child<QRadioButton>(reopened, "symmetrizedMotif")->isChecked());
}

TEST_F(CreateImageDialog, CancelLeavesTheRecord) {
  TCreateSymmetrizedImageDialog dialog(&record, nullptr);
  child<QRadioButton>(dialog, "matchOriginal")->setChecked(true);
  child<QLineEdit>(dialog, "width")->setText("7");
  child<QLineEdit>(dialog, "height")->setText("8");
  dialog.reject();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(record.matchOriginal);
  EXPECT_EQ(record.width, 3);
  EXPECT_EQ(record.height, 3);
}

TEST_F(CreateImageDialog, RefusesCountsThatBuildNoImage) {
  const struct {
    const char* width;
    const char* height;
    const char* field;
  } cases[] = {{"0", "3", "Width"},  {"-2", "3", "Width"},        {"abc", "3", "Width"},
               {"3", "0", "Height"}, {"3", "2.5", "Height"},      {"3", "", "Height"},
               {"3", "99999999999", "Height"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    SymmetrizeMotifRecord kept{false, 3, 3};
    TCreateSymmetrizedImageDialog dialog(&kept, nullptr);
    dialog.setResult(-1);
    child<QRadioButton>(dialog, "matchOriginal")->setChecked(true);
    child<QLineEdit>(dialog, "width")->setText(c.width);
    child<QLineEdit>(dialog, "height")->setText(c.height);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(dialog.result(), -1) << "the dialog stays open";
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(QString::fromLatin1(c.field))) << sink.messages()[0].toStdString();
    EXPECT_FALSE(kept.matchOriginal);
    EXPECT_EQ(kept.width, 3);
    EXPECT_EQ(kept.height, 3);
  }
}

}  // namespace motif_window_parts_test
