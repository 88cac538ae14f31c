#pragma once
// The four views of the live microscope control window: the diffraction
// pattern of the current wave, a sketch of the tilt geometry (the Ewald
// construction), the squared transfer function as a picture and the
// transfer function as a curve. The window fills their members directly
// and repaints them; none of them owns what it draws. Each shows a white
// rectangle with a black frame until it is enabled and given data.

#include <QWidget>

class TDiffractionPattern;
class TImage;
class TMicroscope;

class DiffractionPatternDrawingSurface : public QWidget {
  Q_OBJECT

public:
  explicit DiffractionPatternDrawingSurface(QWidget* parent = nullptr);

  bool enabled = false;
  TDiffractionPattern* diffractionPattern = nullptr;
  float maxFrequency = 1.25f;  // 1/Å, reaches the half-width

protected:
  void paintEvent(QPaintEvent* event) override;
};

class GeometryDrawingSurface : public QWidget {
  Q_OBJECT

public:
  explicit GeometryDrawingSurface(QWidget* parent = nullptr);

  bool enabled = false;
  TMicroscope* microscope = nullptr;
  double tilt[4] = {0.0, 0.0, 0.0, 0.0};  // h0, k0, θ (rad), φ (degrees)
  float maxFrequency = 1.25f;             // 1/Å, reaches the half-width

  // The sketch's numbers for a surface rectangle (left, top, right, bottom)
  // and the current tilt and wavelength: the base line's height, the
  // centre, the end of the incident wave vector and the Ewald circle's
  // radius, all in pixels.
  struct Sketch {
    int cx, half, base, A, E, radius;
  };
  Sketch SketchFor(int left, int top, int right, int bottom) const;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class CTFSquareDrawingSurface : public QWidget {
  Q_OBJECT

public:
  explicit CTFSquareDrawingSurface(QWidget* parent = nullptr);

  bool enabled = false;
  TImage* picture = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class CTFDrawingSurface : public QWidget {
  Q_OBJECT

public:
  explicit CTFDrawingSurface(QWidget* parent = nullptr);

  static constexpr int kPoints = 512;  // plotted points; the arrays hold at least as many

  bool enabled = false;
  float* curveValues = nullptr;
  float* curveFrequencies = nullptr;
  float ctfMaxFrequency = 1.2f;  // 1/Å, the right end

protected:
  void paintEvent(QPaintEvent* event) override;
};
