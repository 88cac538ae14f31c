#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "core/drawing/ObjectLists.h"
#include "image/TMask.h"
#include "image/TSelection.h"
#include "tests/image/ProcessingTestSupport.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"

// The masks drawn on an image window, applied to another image. The window
// is a widget, so these tests run with the widget library.

namespace {

// A mask of a given kind whose weights are a function of the pixel.
class FunctionMask : public TMask {
public:
  FunctionMask(uint32_t kind, std::function<float(int, int)> f) : TMask(kind), mF(std::move(f)) {}
  TArray* GetMask(TImage* image) override {
    auto* a = new TArray(image->mWidth, image->mHeight, RealArraySpace);
    for (int y = 0; y < a->height; ++y)
      for (int x = 0; x < a->width; ++x) a->data[y * a->width + x] = mF(x, y);
    return a;
  }

private:
  std::function<float(int, int)> mF;
};

// A document window with a display-object list, as the image windows have.
class MaskWindow : public TObjectWindow {
public:
  TDisplayObjectList* GetDisplayList() const override { return const_cast<TDisplayObjectList*>(&mList); }
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return {}; }
  TDisplayObjectList mList;
};

// Weights of the masks of the window applied to a constant image of 1.
std::unique_ptr<TImage> maskedOnes(MaskWindow& window, int w, int h) {
  auto other = ImageOf(w, h, [](int, int) { return 0.0f; });
  other->SetWindow(&window);
  auto image = ImageOf(w, h, [](int, int) { return 1.0f; });
  image->ApplyMasksFromImage(other.get());
  other->SetWindow(nullptr);
  return image;
}

}  // namespace

TEST(ImageMaskWindow, MasksOfAWindowUniteByKindAndIntersectAcrossKinds) {
  DialogTestApplication();
  const int n = 16;
  auto left = [](int x, int) { return x < 8 ? 1.0f : 0.0f; };
  auto middle = [](int x, int) { return x >= 4 && x < 12 ? 1.0f : 0.0f; };
  auto top = [](int, int y) { return y < 8 ? 0.5f : 0.0f; };
  {
    MaskWindow window;
    window.mList.AddObject(new FunctionMask(kCircleMaskKind, left));
    window.mList.AddObject(new FunctionMask(kCircleMaskKind, middle));
    auto image = maskedOnes(window, n, n);
    for (int x = 0; x < n; ++x) EXPECT_EQ(At(*image, x, 3), x < 12 ? 1.0f : 0.0f) << x;  // union, clipped at 1
  }
  {
    MaskWindow window;
    window.mList.AddObject(new FunctionMask(kCircleMaskKind, left));
    window.mList.AddObject(new FunctionMask(kWedgeMaskKind, middle));
    auto image = maskedOnes(window, n, n);
    for (int x = 0; x < n; ++x) EXPECT_EQ(At(*image, x, 3), x >= 4 && x < 8 ? 1.0f : 0.0f) << x;  // intersection
  }
  {
    MaskWindow window;  // spot and lattice masks unite with each other
    window.mList.AddObject(new FunctionMask(kSpotMaskKind, left));
    window.mList.AddObject(new FunctionMask(kLatticeMaskKind, middle));
    window.mList.AddObject(new FunctionMask(kLineMaskKind, [](int, int) { return 1.0f; }));
    auto image = maskedOnes(window, n, n);
    for (int x = 0; x < n; ++x) EXPECT_EQ(At(*image, x, 0), x < 12 ? 1.0f : 0.0f) << x;
  }
  {
    MaskWindow window;  // one mask: its weights as they are
    window.mList.AddObject(new FunctionMask(kSpotMaskKind, [](int, int) { return 1.5f; }));
    window.mList.AddObject(new TSelection(FRect()));
    auto image = maskedOnes(window, n, n);
    EXPECT_EQ(At(*image, 5, 5), 1.5f);
  }
  {
    MaskWindow window;  // another size, no window: nothing changes
    window.mList.AddObject(new FunctionMask(kWedgeMaskKind, top));
    auto other = ImageOf(n, n + 1, [](int, int) { return 0.0f; });
    other->SetWindow(&window);
    auto image = ImageOf(n, n, [](int, int) { return 1.0f; });
    image->ApplyMasksFromImage(other.get());
    other->SetWindow(nullptr);
    image->ApplyMasksFromImage(other.get());
    EXPECT_EQ(At(*image, 0, 0), 1.0f);
  }
}

