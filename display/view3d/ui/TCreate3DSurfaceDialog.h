#pragma once
// The parameters of a particle surface: the volume sampling step, the
// surface opacity and its colour, asked by "Create Particle Surface" with a
// colour button. The dialog writes its record only on OK, and refuses a step
// that is not a positive number and an opacity outside 0 to 100 per cent.

#include <QColor>
#include <QDialog>
#include <QToolButton>

class QLineEdit;

// A tool button painted in its colour (an unset colour until given one),
// outlined in black.
class TColorPushButton : public QToolButton {
  Q_OBJECT
public:
  explicit TColorPushButton(QWidget* parent = nullptr);
  void setColor(const QColor& colour) { mColour = colour; }
  QColor color() const { return mColour; }

public Q_SLOTS:
  // Lets the user pick the colour.
  void doClicked();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor mColour;
};

struct SurfaceCreateParameters {
  float samplingStep = 2.0f;  // A
  float opacity = 0.6f;       // 0 to 1
  QColor colour;
};

class TCreate3DSurfaceDialog : public QDialog {
  Q_OBJECT
public:
  explicit TCreate3DSurfaceDialog(SurfaceCreateParameters* record, QWidget* parent = nullptr);

public Q_SLOTS:
  void setColor();
  void accept() override;

private:
  SurfaceCreateParameters* mRecord;
  QLineEdit* mSampling = nullptr;
  QLineEdit* mOpacity = nullptr;
  TColorPushButton* mColourButton = nullptr;
};
