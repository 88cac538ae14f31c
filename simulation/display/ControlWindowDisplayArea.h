#pragma once
// Where the output control window's Display puts the outputs: the structure
// display window of the simulation's document, or the display widget of a
// simulation display window on that document (its output panel). Display
// asks the area for its size, the atom-overlay and automatic-erase options,
// adds each output in front and makes diffraction patterns listen to it.
// Interface thread only.

class TDisplayWindow;
class TListener;
class TObject;
class TQuorixDataObject;
class TSimulationDisplayWidget;

class ControlWindowDisplayArea {
public:
  virtual ~ControlWindowDisplayArea() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual bool atomOverlay() const = 0;
  virtual bool automaticErase() const = 0;
  virtual void setAutomaticErase(bool on) = 0;
  // Takes the object (and its ownership) in front, erasing first when
  // automatic erase is on.
  virtual void AddDisplayObjectHere(TObject* object) = 0;
  virtual void AddListener(TListener* listener) = 0;
  virtual void UpdateWindow() = 0;
};

// The structure display window itself.
class DisplayWindowArea : public ControlWindowDisplayArea {
public:
  explicit DisplayWindowArea(TDisplayWindow& window) : mWindow(window) {}
  int width() const override;
  int height() const override;
  bool atomOverlay() const override;
  bool automaticErase() const override;
  void setAutomaticErase(bool on) override;
  void AddDisplayObjectHere(TObject* object) override;
  void AddListener(TListener* listener) override;
  void UpdateWindow() override;

private:
  TDisplayWindow& mWindow;
};

// A simulation display widget. The widget has no options of its own: atom
// overlay and automatic erase are those of the document's structure display
// window (off without one); an erase removes the widget's objects.
class SimulationWidgetArea : public ControlWindowDisplayArea {
public:
  SimulationWidgetArea(TSimulationDisplayWidget& widget, TQuorixDataObject* document);
  int width() const override;
  int height() const override;
  bool atomOverlay() const override { return mOverlay; }
  bool automaticErase() const override { return mErase; }
  void setAutomaticErase(bool on) override { mErase = on; }
  void AddDisplayObjectHere(TObject* object) override;
  void AddListener(TListener* listener) override;
  void UpdateWindow() override;

private:
  TSimulationDisplayWidget& mWidget;
  bool mOverlay = false;
  bool mErase = false;
};
