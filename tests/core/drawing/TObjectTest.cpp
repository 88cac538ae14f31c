#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "DrawingTestSupport.h"

namespace {

// A window that maps object to screen as screen = object * 2 + (10, 20).
class ScaledWindow : public TObjectWindow {
public:
  float GetMagnification() const override { return 2.0f; }
  QPointF GetOrigin() const override { return {10.0, 20.0}; }
  void UpdateWindow() override { ++updates; }
  int updates = 0;
};

class CountingList : public TOwnerList {
public:
  void RemoveObject(TObject* object) override {
    ++removals;
    if (object->IsOwnedByList()) deletesWouldHappen++;
  }
  int removals = 0;
  int deletesWouldHappen = 0;
};

} // namespace

TEST(TObject, DefaultAndOwnerListRectangles) {
  TObject plain;
  EXPECT_EQ(plain.mRect, rectOf(0, 0, -1, -1));
  EXPECT_EQ(plain.GetType(), FourCharCode("tobj"));
  for (QPoint p : {QPoint(0, 0), QPoint(-1, -1), QPoint(5, 5)}) EXPECT_FALSE(plain.InObject(p));

  CountingList list;
  {
    TObject listed(&list);
    EXPECT_EQ(listed.mRect, rectOf(0, 0, 0, 0));
    QPoint origin(0, 0);
    EXPECT_TRUE(listed.InObject(origin));
  }
  // The dying object detaches itself, and the list is not asked to delete it again.
  EXPECT_EQ(list.removals, 1);
  EXPECT_EQ(list.deletesWouldHappen, 0);
}

TEST(TObject, PlacementCases) {
  TObject a;
  a.SetObjectRect(0, 0, 5, 5);
  a.PositionCenter(10, 10);
  EXPECT_EQ(a.mRect, rectOf(8, 8, 13, 13));

  TObject b;
  b.SetObjectRect(0, 0, 9, 9);
  b.Size(4, 4);
  EXPECT_EQ(b.mRect, rectOf(3, 3, 7, 7));

  TObject c;
  c.SetObjectRect(0, 0, 10, 5);
  c.PositionTopLeft(20, 30);
  EXPECT_EQ(c.mRect, rectOf(30, 20, 40, 25));

  c.Shift(-5, 2);
  EXPECT_EQ(c.mRect, rectOf(25, 22, 35, 27));
}

TEST(TObject, InRectTreatsRightEdgeAsExclusive) {
  TObject o;
  o.SetObjectRect(0, 0, 10, 10);
  TRect touching(11, 0, 20, 10), overlapping(10, 0, 20, 10);
  EXPECT_FALSE(o.InRect(touching));
  EXPECT_TRUE(o.InRect(overlapping));
}

TEST(TObject, ConversionsWithoutSurfaceUseOwnMagnification) {
  TObject o;
  o.SetMagnification(0.5f);
  EXPECT_EQ(o.ObjectToScreenX(3), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(o.ObjectToScreenY(-3), -2);
  EXPECT_DOUBLE_EQ(o.ObjectToScreenX(3.0), 1.5);
  o.SetMagnification(2.0f);
  EXPECT_EQ(o.ScreenToObjectX(-3), -2);  // -1.5 rounds away from zero
  EXPECT_DOUBLE_EQ(o.ScreenToObjectY(-3.0), -1.5);
  QPoint p(7, 9);
  o.ScreenToObject(p);
  EXPECT_EQ(p, QPoint(7, 9));  // point forms leave the value alone
  EXPECT_FLOAT_EQ(o.GetMagnification(), 2.0f);
}

TEST(TObject, ConversionsGoThroughParentThenWindow) {
  EnsureApplication();
  ScaledWindow window;
  TObject inWindow(&window);
  EXPECT_EQ(inWindow.GetParentWidget(), &window);
  QPoint p(3, 4);
  inWindow.ObjectToScreen(p);
  EXPECT_EQ(p, QPoint(16, 28));
  inWindow.ScreenToObject(p);
  EXPECT_EQ(p, QPoint(3, 4));
  FRect r;
  r.left = 1;
  r.top = 2;
  r.right = 3;
  r.bottom = 4;
  inWindow.ObjectToScreen(r);
  EXPECT_DOUBLE_EQ(r.left, 12);
  EXPECT_DOUBLE_EQ(r.top, 24);
  EXPECT_DOUBLE_EQ(r.right, 16);
  EXPECT_DOUBLE_EQ(r.bottom, 28);
  EXPECT_FLOAT_EQ(inWindow.GetMagnification(), 2.0f);
  inWindow.UpdateWindow();
  EXPECT_EQ(window.updates, 1);

  // A child converts through its parent, whatever its own magnification.
  TObject child;
  child.SetMagnification(7.0f);
  child.mParentObject = &inWindow;
  EXPECT_EQ(child.ObjectToScreenX(5), 20);
  FPoint3D q(1, 2, 3);
  const FPoint3D out = child.ObjectToScreen(q);
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_DOUBLE_EQ(q.z, 3);
}

TEST(TObject, CopiesTakeOnlyRectMagnificationAndType) {
  TObject source;
  source.SetObjectRect(1, 2, 3, 4);
  source.SetMagnification(3.0f);
  source.mType = FourCharCode("anot");
  source.Select(true);
  source.SetInfo("note");
  source.mRealRect.right = 9;
  CountingList list;
  source.SetOwnerList(&list);

  for (TObject* copy : {source.Copy(), new TObject(source)}) {
    EXPECT_EQ(copy->mRect, rectOf(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(copy->mMagnification, 3.0f);
    EXPECT_EQ(copy->GetType(), FourCharCode("anot"));
    EXPECT_FALSE(copy->IsSelected());
    EXPECT_EQ(copy->GetInfo(), nullptr);
    EXPECT_EQ(copy->GetOwnerList(), nullptr);
    EXPECT_DOUBLE_EQ(copy->mRealRect.right, 1.0);
    delete copy;
  }
  source.SetOwnerList(nullptr);
}

TEST(TObject, InfoTextIsLimitedTo255Characters) {
  TObject o;
  char buffer[300];
  o.GetObjectInfoText(buffer);
  EXPECT_STREQ(buffer, "");
  const std::string longText(300, 'x');
  o.SetInfo(longText.c_str());
  EXPECT_EQ(o.GetInfo()->owner, &o);
  o.GetObjectInfoText(buffer);
  EXPECT_EQ(std::strlen(buffer), 255u);
}

TEST(TObject, BoundsFollowParentRealRectangle) {
  TObject parent, child;
  parent.mRealRect.left = 10.7;
  parent.mRealRect.top = 20.2;
  parent.mRealRect.right = 30.1;
  parent.mRealRect.bottom = 40.9;
  child.mParentObject = &parent;
  const QRect b = child.boundsRect();
  EXPECT_EQ(b.left(), 10);
  EXPECT_EQ(b.top(), 20);
  EXPECT_EQ(b.width(), 19);
  EXPECT_EQ(b.height(), 20);
  TObject free;
  EXPECT_EQ(free.boundsRect(), rectOf(-32767, -32767, 32767, 32767));
}

TEST(TObject, CallbacksTakeOverEvents) {
  TObject o;
  EXPECT_FALSE(o.mousePressEvent(nullptr, 0));
  o.mMousePressCallback = [](TObject* self, QMouseEvent*, int flags) {
    self->mDragPart = flags;
    return true;
  };
  EXPECT_TRUE(o.mousePressEvent(nullptr, 5));
  EXPECT_EQ(o.mDragPart, 5);
  TObject other;
  other = o;
  EXPECT_EQ(other.mMousePressCallback, nullptr);
}
