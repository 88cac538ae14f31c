#pragma once
// The two drawing surfaces of the 2-D transfer-function window: the picture
// (a grey image of the whole reciprocal plane, scaled into the widget) and
// the horizontal profile through its centre. Both only point into the
// window's data.

#include <QWidget>

class TImage;

class TCTFImageWidget : public QWidget {
  Q_OBJECT

public:
  explicit TCTFImageWidget(QWidget* parent = nullptr);
  TCTFImageWidget(TImage* image, QWidget* parent);

  void SetImage(TImage* image) { mImage = image; }
  TImage* GetImage() const { return mImage; }

protected:
  // White, a black frame, and the image's grey picture over the whole widget.
  void paintEvent(QPaintEvent* event) override;

private:
  TImage* mImage = nullptr;  // not owned
};

class TCTFDrawingSurface : public QWidget {
  Q_OBJECT

public:
  explicit TCTFDrawingSurface(QWidget* parent = nullptr);

  // The curve: count points (abscissae in 1/Å, values), not owned.
  void SetCurve(const float* abscissae, const float* values, int count) {
    mAbscissae = abscissae;
    mValues = values;
    mNumPoints = count;
  }

  int32_t mNumPoints = 512;
  uint8_t mDraw = 1;
  const float* mValues = nullptr;
  const float* mAbscissae = nullptr;
  float mPlotRange = 1.2f;  // right end of the horizontal range, 1/Å

protected:
  // The curve over 0..1.2 1/Å and −1..1 with its zero line, no axes.
  void paintEvent(QPaintEvent* event) override;
};
