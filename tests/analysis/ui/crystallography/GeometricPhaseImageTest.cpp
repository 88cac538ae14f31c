// The entries of the geometric phase analysis and the reflection circles:
// copies under their names, the rectangular selection of an entry, and a
// circle that a drag resizes but never moves, reporting each step.

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <memory>
#include <vector>

#include "analysis/ui/crystallography/TGeometricPhaseImage.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

class GeometricPhaseImageTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
};

struct Recorder : TListener {
  bool ListenToMessage(TMessage& m) override {
    ids.push_back(m.id);
    data.push_back(m.data);
    return true;
  }
  std::vector<unsigned long long> ids;
  std::vector<void*> data;
};

std::unique_ptr<TImage> Ramp(int w, int h) {
  std::vector<float> v(size_t(w) * size_t(h));
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(i);
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

} // namespace

TEST_F(GeometricPhaseImageTest, EntriesAreNamedCopies) {
  auto source = Ramp(16, 8);
  TRect r(4, 2, 12, 6);
  TGeometricPhaseImage part("HRTEM Image", source.get(), nullptr, &r);
  source->GetArray()->data[0] = -5;  // the entry keeps its own pixels
  EXPECT_EQ(part.image->GetName(), "HRTEM Image");
  EXPECT_EQ(part.image->Width(), 8);
  EXPECT_EQ(part.image->Height(), 4);
  TGeometricPhaseImage whole("PowerSpectrum", source.get(), nullptr, nullptr);
  EXPECT_EQ(whole.image->Width(), 16);
  TGeometricPhaseImage again("Phase Image 1", &whole);
  EXPECT_EQ(again.image->GetName(), "Phase Image 1");
  EXPECT_EQ(again.image->GetArray()->data[0], -5.0f);
  EXPECT_NE(again.image, whole.image);
  EXPECT_FALSE(again.HasSelection());
  TRect untouched(1, 2, 3, 4);
  again.GetSelectionRect(untouched);
  EXPECT_EQ(untouched.right, 3);
}

TEST_F(GeometricPhaseImageTest, ADragResizesTheCircleAboutItsFixedCentre) {
  auto image = Ramp(64, 64);
  TImageWidget view;
  view.resize(300, 300);
  view.SetImage(image.get(), false);
  TRGBColor red{1, 0, 0, 1};
  auto* circle = new TGSelectionCircle(32, 32, 5, 1, red, &view);
  std::unique_ptr<TGSelectionCircle> owned(circle);
  Recorder recorder;
  circle->AddListener(&recorder);

  circle->Shift(10, 10);
  EXPECT_EQ(circle->mCenterX, 32.0f);
  EXPECT_EQ(circle->mCenterY, 32.0f);

  // Drag to the screen point of image pixel (44, 32): radius 12 pixels.
  QPointF target(44, 32);
  circle->ObjectToScreen(target);
  QMouseEvent move(QEvent::MouseMove, target, target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(circle->mouseMoveEvent(&move, 0));
  EXPECT_NEAR(circle->mRadius, 12.0f, 1.0f);
  EXPECT_EQ(circle->mCenterX, 32.0f);
  EXPECT_EQ(circle->mCenterY, 32.0f);
  ASSERT_EQ(recorder.ids.size(), 1u);
  EXPECT_EQ(recorder.ids[0], MessageId("GUpd"));
  EXPECT_EQ(recorder.data[0], circle);

  circle->SetRadius(7.5f);
  EXPECT_EQ(circle->mRadius, 7.5f);
  EXPECT_EQ(circle->GetObjectRect()->left(), 24);
  circle->RemoveListener(&recorder);
}
