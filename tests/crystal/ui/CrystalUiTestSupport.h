#pragma once
// Helpers of the crystal view and window tests: a palette stand-in that
// holds the current tool, a crystal that records the zooms and turns the
// views ask of it, a factory whose reciprocal lattice records its zooms,
// and synthetic mouse and wheel events.

#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/TObject.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"

// Installs itself as the palette for its lifetime.
class TestToolHolder : public TCurrentToolHolder {
public:
  explicit TestToolHolder(int tool = kPointerTool) : mTool(tool) { SetCurrentToolHolder(this); }
  ~TestToolHolder() override { SetCurrentToolHolder(nullptr); }
  int CurrentTool() const override { return mTool; }
  void SelectTool(int id) override { mTool = id; }

private:
  int mTool;
};

class RecordingCrystal : public TCrystal {
public:
  explicit RecordingCrystal(TCrystal* source) : TCrystal(source) {}
  // Zooms as a crystal does (scale and magnification, then the screen
  // atoms again), so the views' own steps are tested apart from the model.
  void ChangeMagnification(float factor) override {
    zooms.push_back(factor);
    mScale *= factor;
    mMagnification *= factor;
    SetCenter();
    UpdateViewAtoms();
  }
  void Rotate(int dx, int dy, bool aboutViewAxis) override {
    turns.push_back({dx, dy, aboutViewAxis});
    TCrystal::Rotate(dx, dy, aboutViewAxis);
  }
  // A Shift-drag of the rotate tool is answered by the crystal itself (a
  // turn about the view axis through the screen centre): recorded as such.
  bool mouseMoveEvent(QMouseEvent* event, int tool) override {
    if (!TCrystal::mouseMoveEvent(event, tool)) return false;
    turns.push_back({0, 0, true});
    return true;
  }
  struct Turn {
    int dx, dy;
    bool aboutViewAxis;
  };
  std::vector<float> zooms;
  std::vector<Turn> turns;
};

// A reciprocal lattice stand-in: it records its zooms.
class RecordingLattice : public TObject {
public:
  void ChangeMagnification(float factor) override { zooms.push_back(factor); }
  std::vector<float> zooms;
};

// Makes RecordingLattice objects; counts them. Installs itself for its
// lifetime and puts the previous factory back.
class LatticeFactory : public CrystalUiFactory {
public:
  LatticeFactory() : mPrevious(GetCrystalUiFactory()) { SetCrystalUiFactory(this); }
  ~LatticeFactory() override { SetCrystalUiFactory(mPrevious); }
  CrystalDialog* MakeBondsDialog(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  CrystalDialog* MakeSiteBrowser(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  TObject* MakeReciprocalLattice(TCrystal*) override {
    ++made;
    return new RecordingLattice;
  }
  void DisplayCrystal(TCrystal*) override {}
  void UpdateAtomStyles(TAtom*, int) override {}
  bool HasReciprocalLattice() const override { return true; }
  int made = 0;

private:
  CrystalUiFactory* mPrevious;
};

inline void Press(QWidget* widget, QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  QEvent::Type type = QEvent::MouseButtonPress) {
  QMouseEvent event(type, p, widget->mapToGlobal(p), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(widget, &event);
}
inline void Release(QWidget* widget, QPointF p) { Press(widget, p, Qt::NoModifier, QEvent::MouseButtonRelease); }
inline void DoubleClick(QWidget* widget, QPointF p) { Press(widget, p, Qt::NoModifier, QEvent::MouseButtonDblClick); }
inline void Drag(QWidget* widget, QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(widget, &event);
}
inline void Wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF p(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(p, widget->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                    false);
  QCoreApplication::sendEvent(widget, &event);
}

// A silicon crystal (diamond, a = 5.431 A) that records zooms and turns.
std::unique_ptr<RecordingCrystal> RecordingSilicon();
