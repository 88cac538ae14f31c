#pragma once
// The drawing area of the simulation windows: shows a display list of a
// structure document's objects (its specimen, then the outputs placed there)
// and is the commander of the document's crystal, specimen, microscope and
// simulation, which its owner registers as listeners. It refers to the
// document and never owns it; the listener registrations end with the widget.
//
// Interface thread only.

#include "image/ui/dialogs/TDrawingArea.h"

class TQuorixDataObject;

class TSimulationDisplayWidget : public TDrawingArea {
  Q_OBJECT

public:
  // An empty display list and no document; shown, activated and raised.
  explicit TSimulationDisplayWidget(QWidget* parent = nullptr);
  ~TSimulationDisplayWidget() override;

  TQuorixDataObject* GetDocument() const { return mDocument; }
  void SetDocument(TQuorixDataObject* document) { mDocument = document; }

  // What the area paints when its own list is empty (the simulation
  // window keeps the document's objects in its own list); not owned.
  void SetShownList(TDisplayObjectList* list) { mShownList = list; }

protected:
  void paintEvent(QPaintEvent* event) override;
  // The crystals and specimens shown are laid out anew for the area's size.
  void resizeEvent(QResizeEvent* event) override;

private:
  TQuorixDataObject* mDocument = nullptr;  // not owned
  TDisplayObjectList* mShownList = nullptr;
};
