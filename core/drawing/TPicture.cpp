#include "core/drawing/TPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"

QPoint gPictureWindowPosition(40, 60);

namespace {

int evenDown(int n) { return n - (n % 2); }

}  // namespace

void TPicture::setSize(int width, int height) {
  SetRect(&mRect, 0, 0, width, height);
  mAspect = float(mRect.right() - mRect.left() + 1) / float(mRect.bottom() - mRect.top() + 1);
}

TPicture::TPicture(TPicture* other, QWidget* parent) : TObject(parent) {
  mType = FourCharCode("pict");
  mImage = new QImage(*other->mImage);
  SetRect(&mRect, 0, 0, mImage->width(), mImage->height());
  mAspect = other->mAspect;
}

TPicture::TPicture(const QImage& bitmap, QWidget* parent) : TObject(parent) {
  mType = FourCharCode("pict");
  mImage = new QImage(bitmap);
  setSize(mImage->width(), mImage->height());
}

TPicture::TPicture(TObject* object, QWidget* parent) : TObject(parent) {
  mType = FourCharCode("pict");
  const QRect* r = object->GetObjectRect();
  const int w = std::max(0, evenDown(r->right() - r->left() + 1));
  const int h = std::max(0, evenDown(r->bottom() - r->top() + 1));
  setSize(w, h);
  QPixmap pixmap(std::max(w, 1), std::max(h, 1));
  pixmap.fill(Qt::white);
  {
    QPainter painter(&pixmap);
    object->Draw(painter);
  }
  mImage = new QImage(pixmap.toImage());
}

TPicture::~TPicture() { delete mImage; }

TObject* TPicture::Copy() { return new TPicture(this, nullptr); }

void TPicture::Display() {
  TPictureWindow* window = new TPictureWindow(new TPicture(this, nullptr));
  window->setGeometry(QRect(QPoint(0, 0), QPoint(mRect.right() - mRect.left() + 1, mRect.bottom() - mRect.top() + 1))
                          .translated(gPictureWindowPosition));
  window->setWindowTitle("Untitled Picture");
  window->show();
}

void TPicture::Draw(QPainter& painter) {
  const QRectF target(mRect.left(), mRect.top(), mRect.right() - mRect.left() + 1, mRect.bottom() - mRect.top() + 1);
  painter.drawImage(target, *mImage);
  if (!mSelected) return;
  RGBForeColor(painter, &RGBred);
  frameRect(painter, TRect(mRect.left(), mRect.top(), mRect.right(), mRect.bottom()));
  TRGBColor green = RGBgreen;
  for (QPoint c : {mRect.topLeft(), QPoint(mRect.right(), mRect.top()), QPoint(mRect.right(), mRect.bottom()),
                   QPoint(mRect.left(), mRect.bottom())})
    paintRect(painter, TRect(c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3), &green);
  RGBForeColor(painter, &RGBblack);
}

bool TPicture::mousePressEvent(QMouseEvent* event, int tool) {
  if (mMousePressCallback != nullptr) return mMousePressCallback(this, event, tool);
  return tool == 1 || tool == 19;
}

bool TPicture::InHandles(QPoint& p) {
  mDragPart = 0;
  if (!mSelected) return false;
  const int l = mRect.left(), t = mRect.top(), r = mRect.right(), b = mRect.bottom();
  const struct {
    int x, y, part, ax, ay;
  } corners[] = {{l, t, 2, r, b}, {r, t, 4, l, b}, {l, b, 8, r, t}, {r, b, 6, l, t}};
  for (const auto& c : corners) {
    const TRect square(c.x - 2, c.y - 2, c.x + 2, c.y + 2);
    if (!PtInRect(p, &square)) continue;
    mAnchor = QPoint(c.ax, c.ay);
    mDragPart = c.part;
    return true;
  }
  return false;
}

bool TPicture::InObject(QPoint& p) {
  mDragPart = 0;
  if (InHandles(p)) return true;
  if (!PtInRect(p, &mRect)) return false;
  mAnchor = p;
  mDragPart = 1;
  return true;
}

bool TPicture::mouseMoveEvent(QMouseEvent* event, int tool) {
  if (mMouseMoveCallback != nullptr) return mMouseMoveCallback(this, event, tool);
  if (tool != 0) return false;
  const QPoint p(inear(event->position().x()), inear(event->position().y()));
  const int ax = mAnchor.x(), ay = mAnchor.y();
  switch (mDragPart) {
    case 1:
      mRect.translate(p - mAnchor);
      mAnchor = p;
      break;
    case 2: {
      const int w = inear(mAspect * float(ay - p.y()));
      SetRect(&mRect, ax - w, p.y(), ax, ay);
      break;
    }
    case 4: {
      const int w = inear(mAspect * float(ay - p.y()));
      SetRect(&mRect, ax, p.y(), ax + w, ay);
      break;
    }
    case 6: {
      const int w = inear(mAspect * float(p.y() - ay));
      SetRect(&mRect, ax, ay, ax + w, p.y());
      break;
    }
    case 8: {
      const int w = inear(mAspect * float(p.y() - ay));
      SetRect(&mRect, ax - w, ay, ax, p.y());
      break;
    }
    default: break;
  }
  return false;
}

TPictureWindow::TPictureWindow(TPicture* picture) : mPicture(picture) {
  setAttribute(Qt::WA_DeleteOnClose);
  mPicture->SetWindow(this);
}

TPictureWindow::~TPictureWindow() { delete mPicture; }

void TPictureWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  mPicture->Draw(painter);
}
