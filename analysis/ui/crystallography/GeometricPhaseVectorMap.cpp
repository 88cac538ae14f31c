#include "analysis/ui/crystallography/GeometricPhaseVectorMap.h"

#include "core/drawing/TLine.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TLineArray.h"
#include "image/ui/window/TImageWindow.h"

#include <vector>

namespace {

// The real part of pixel (x, y), each image with its own row length.
float RealPixel(const TImage& image, int x, int y) {
  if (x >= image.Width() || y >= image.Height()) return 0.0f;
  const size_t i = size_t(y) * size_t(image.Width()) + size_t(x);
  const float* data = image.GetArray()->data;
  return image.IsComplex() ? data[2 * i] : data[i];
}

} // namespace

TLineArray* VectorMapArrows(TImage* ux, TImage* uy, int width, int height, short samplingX, short samplingY,
                            float magnification, const TRGBColor* color) {
  auto* arrows = new TLineArray;
  if (samplingX < 1 || samplingY < 1) return arrows;
  TRGBColor colour = color ? *color : RGBred;
  const int hx = samplingX / 2, hy = samplingY / 2;
  for (int y = hy; y <= height - hy - 1; ++y) {
    if (y % samplingY != 0) continue;
    for (int x = hx; x <= width - hx - 1; ++x) {
      if (x % samplingX != 0) continue;
      const int dx = inear(RealPixel(*ux, x, y) * magnification);
      const int dy = inear(RealPixel(*uy, x, y) * magnification);
      auto* arrow = new TArrow(x, y, x + dx, y - dy, static_cast<TObjectWindow*>(nullptr), nullptr);
      arrow->mColor = colour;
      arrow->Select(false);
      arrows->AddLine(arrow);
    }
  }
  return arrows;
}

TImageWindow* OpenVectorMap(TImage* background, TImage* ux, TImage* uy, short samplingX, short samplingY,
                            float magnification, TRGBColor* color) {
  TImage* shown = nullptr;
  if (background) {
    shown = new TImage(*background);
  } else {
    const std::vector<float> zeros(size_t(ux->Width()) * size_t(ux->Height()), 0.0f);
    shown = new TImage(ux->Width(), ux->Height(), zeros.data(), 90.0f, FloatData);
  }
  shown->mWhiteBackground = true;
  shown->SetName("VectorMap");
  TLineArray* arrows =
      VectorMapArrows(ux, uy, shown->Width(), shown->Height(), samplingX, samplingY, magnification, color);
  auto* window = new TImageWindow(shown, nullptr);
  window->AddObject(arrows);
  window->SetWindowTitle(QStringLiteral("VectorMap"));
  window->DoUpdate();
  window->show();
  return window;
}

void CreateVectorMap(TImage* ux, TImage* uy, short samplingX, short samplingY, float magnification,
                     TRGBColor* color) {
  OpenVectorMap(nullptr, ux, uy, samplingX, samplingY, magnification, color);
}

void CreateVectorMap(TImage* background, TImage* ux, TImage* uy, short samplingX, short samplingY,
                     float magnification, TRGBColor* color) {
  OpenVectorMap(background, ux, uy, samplingX, samplingY, magnification, color);
}
