#pragma once
// Where the output control window's Display puts the outputs: the structure
// display window of the simulation's document, or, from the output panel of
// a simulation window on that document, that window's display. Display
// asks the area for its size, the atom-overlay and automatic-erase options,
// adds each output in front and makes diffraction patterns listen to it.
// Interface thread only.

#include <cstdint>

class TDisplayObjectList;
class TDisplayWindow;
class TListener;
class TObject;
class TQuorixDataObject;
class TSimulationDisplayWidget;
class TSimulationWindow;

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
  // The objects added from now on show outputs calculated under this status
  // bit of the simulation (0: no longer); an area that takes outdated
  // results away again keeps them with it.
  virtual void setShownResultBit(uint16_t) {}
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
  void setShownResultBit(uint16_t bit) override;

private:
  TDisplayWindow& mWindow;
};

// The display widget of a simulation display window, which holds the
// objects itself. The simulation windows have no options of their own: atom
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
  void setShownResultBit(uint16_t bit) override { mResultBit = bit; }

protected:
  // The document's structure display window keeps the results shown here,
  // to take them away once outdated.
  void recordShownResult(TObject* object, TDisplayObjectList* list);

  TSimulationDisplayWidget& mWidget;
  TDisplayWindow* mDisplayWindow = nullptr;
  bool mOverlay = false;
  bool mErase = false;
  uint16_t mResultBit = 0;
};

// A simulation window, which keeps the objects in its own display list (the
// specimen with them) and shows them in its widget; patterns listen to the
// window.
class SimulationWindowArea : public SimulationWidgetArea {
public:
  SimulationWindowArea(TSimulationWindow& window, TQuorixDataObject* document);
  void AddDisplayObjectHere(TObject* object) override;
  void AddListener(TListener* listener) override;

private:
  TSimulationWindow& mWindow;
};
