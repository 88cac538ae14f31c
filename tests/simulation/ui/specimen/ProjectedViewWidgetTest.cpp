// A drawing area that shows a projected view, as the dialogs that own one
// do: it paints the view and its overlays and hands wheel and clicks to it,
// and the view's texts reach the area's listeners.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/messaging/FourCharCode.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ViewArea : public TDrawingArea {
public:
  CCrystal* view = nullptr;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setBackground(Qt::black);
    if (view) {
      view->DrawCrystal(painter);
      view->DrawObjects(painter);
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    if (view) view->wheelEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (view) view->MeasureDistance(event->position().toPoint());
  }
};

// Collects the texts the area posts ('pMsg').
class PostedTexts : public TListener {
public:
  QStringList texts;
  bool ListenToMessage(TMessage& message) override {
    if (message.id == FourCharCode("pMsg")) texts << static_cast<const char*>(message.data);
    return false;
  }
};

}  // namespace

TEST(ProjectedViewWidget, AreaPaintsZoomsAndMeasuresThroughTheView) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Silicon(), TVector{1, 1, 0, 0}, true);
  ViewArea area;
  area.resize(360, 360);
  TRect rect(0, 0, 360, 360);
  CCrystal view(&area, rect, s.specimen.get(), nullptr);
  area.view = &view;
  PostedTexts posted;
  area.AddListener(&posted, FourCharCode("pMsg"));
  area.show();
  QApplication::processEvents();

  const QImage before = area.grab().toImage();
  if (const char* dir = std::getenv("QUORIN_SCREENSHOT_DIR")) before.save(QString("%1/projected_view_widget.png").arg(dir));
  int lit = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) lit += (before.pixel(x, y) & 0xffffff) != 0;
  EXPECT_GT(lit, 360 * 360 / 10);

  const float scale = view.mScale;
  QWheelEvent wheel(QPointF(180, 180), QPointF(180, 180), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&area, &wheel);
  EXPECT_NEAR(view.mScale, scale * 1.2f, 1e-3);

  CapturingMessageSink sink;
  const TAtom& atom = view.mUnitCellAtoms[0];
  const QPoint p = AreaPoint(view, atom.x, atom.y, atom.z);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(area.mapToGlobal(p)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&area, &press);
  EXPECT_EQ(view.mDistanceState, 1);
  ASSERT_EQ(posted.texts.size(), 1);
  EXPECT_TRUE(posted.texts[0].startsWith("First Atom Si'"));
  EXPECT_TRUE(sink.log().contains("First Atom Si'"));
}
