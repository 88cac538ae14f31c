#include <gtest/gtest.h>

#include "core/numeric/Rectangles.h"

TEST(Rectangles, Conversions) {
  const QRect q(0, 0, 10, 10);
  const QRectF qf(0, 0, 10, 10);
  EXPECT_EQ(TRect(q).right, 9);
  EXPECT_EQ(TRect(qf).right, 10);
  FRect f;
  f.right = 9.5;
  EXPECT_EQ(TRect(f).right, 10);
  f.right = -0.5;
  EXPECT_EQ(TRect(f).right, -1);
  EXPECT_EQ(FRect(q).right, 9.0);
  EXPECT_EQ(FRect(qf).right, 10.0);
  TPoint p;
  double three = 3.0;
  p = three;
  EXPECT_EQ(p.h, 3.0);
  EXPECT_EQ(p.v, 3.0);
}

TEST(Rectangles, PtInRectCountsEdges) {
  const TRect r(0, 0, 10, 10);
  struct { QPoint p; bool inside; } integerCases[] = {
      {{10, 5}, true}, {{11, 5}, false}, {{0, 0}, true}, {{-1, 0}, false}, {{5, 10}, true}};
  for (const auto& c : integerCases) EXPECT_EQ(PtInRect(c.p, &r), c.inside) << c.p.x() << "," << c.p.y();

  const QRect q(0, 0, 10, 10);  // right() == 9
  EXPECT_TRUE(PtInRect(QPointF(-0.5, 0), &q));  // truncates to 0
  EXPECT_TRUE(PtInRect(QPointF(9.9, 0), &q));
  EXPECT_FALSE(PtInRect(QPointF(10.0, 0), &q));
  const QRectF qf(0, 0, 10, 10);
  EXPECT_TRUE(PtInRect(QPointF(10, 10), &qf));
  EXPECT_TRUE(PtInRect(TPoint(10, 0), &r));
  EXPECT_FALSE(PtInRect(FPoint{10.01, 0}, r));
}

TEST(Rectangles, EditingFunctions) {
  TRect a;
  TRect b(5, 5, 10, 10);
  UnionRect(&a, &b, &a);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.right, 10);
  EXPECT_EQ(a.bottom, 10);

  TRect inset(0, 0, 10, 10);
  InsetRect(&inset, 6, 6);
  EXPECT_EQ(inset.left, 6);
  EXPECT_EQ(inset.right, 4);

  QRectF qf(0, 0, 10, 10);
  InsetRect(&qf, 1, 2);
  EXPECT_EQ(qf, QRectF(1, 2, 8, 6));

  QRect q;
  SetRect(&q, 1, 2, 5, 7);
  EXPECT_EQ(q.width(), 5);
  EXPECT_EQ(q.right(), 5);

  FRect f;
  SetRect(&f, 1.0f, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(f.left, 1.0);
  EXPECT_EQ(f.top, 2.0);
  OffsetRect(&f, 1.0f, -1.0f);
  EXPECT_EQ(f.right, 4.0);
  EXPECT_EQ(f.bottom, 3.0);

  QRectF u1(0, 0, 2, 2), u2(5, 1, 1, 4);
  UnionRect(&u1, &u2, &u1);
  EXPECT_EQ(u1, QRectF(0, 0, 6, 5));

  TRect self(1, 2, 3, 4);
  EXPECT_TRUE(RectInRect(&self, &self));
  TRect outer(0, 0, 3, 4);
  EXPECT_TRUE(RectInRect(&self, &outer));
  EXPECT_FALSE(RectInRect(&outer, &self));
}
