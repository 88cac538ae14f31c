#pragma once
// The line profile drawn on an image (type 'trac', info "Line Trace"): a line
// whose ends are image pixels, sampled along its length and averaged across
// a band of integrationWidth pixels. The profile (Profile(): a real count x 2
// array, row 0 the sample index, row 1 the averaged value) is recomputed by
// SetTraceData whenever the line moves, its width changes or its image is
// replaced or shown in another complex mode, and shown in a linked graph
// window (LineTraceGraph.h) that the graph library makes.
//
// Messages: the trace answers chIM and chCM (data: the image to sample) as a
// listener; through its own commander it sends cMrk when its graph markers
// change and cMsk when it is destroyed. The window that makes a trace
// registers it for the image messages and listens to its cMrk.
//
// Stored defaults (QSettings, floats): "LineTraceLineWidth" (2),
// "LineTraceHandleSize", "LineTraceColorRed/Green/Blue" and
// "LineTraceHandleColorRed/Green/Blue" (those of a line); written only when
// the options dialog is accepted with "set globally". The integration width
// is not stored.
//
// Interface thread only.

#include <QPoint>
#include <QRect>

#include "core/drawing/TLine.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"

class TArray;
class TImage;
class TLineTraceGraph;

// A trace's graph markers changed (no data).
constexpr unsigned long long kLineTraceMarkersMessage = MessageId("cMrk");
// The window's image was replaced, an image's complex display mode changed
// (data: the image).
constexpr unsigned long long kImageReplacedMessage = MessageId("chIM");
constexpr unsigned long long kComplexModeChangedMessage = MessageId("chCM");

class TLineTrace : public TLine, public TListener, public TCommander {
public:
  // Born at a press point (screen) on the image, both ends there; the
  // rectangle and the flag are not used. Window: the image's.
  TLineTrace(QPoint& start, TImage* image, QRect* bounds, bool);
  // A finished copy with the other's profile, image, calibration and width;
  // no markers, graph, window or drawing area.
  explicit TLineTrace(TLineTrace* other);
  // Unlinks the graph, then sends cMsk.
  ~TLineTrace() override;

  // Called when the creating drag ends. False (after the log line "Invalid
  // Linetrace, Length = ...") when the trace is 4 pixels long or shorter;
  // else the ends are ordered left to right, the profile computed, the info
  // shown and the trace selected.
  virtual bool finishCreate();
  // Recomputes the profile (nothing before creation is done or without an
  // image) and refreshes or opens the graph.
  virtual void SetTraceData();

  // Samples the image (the trace's image, which also becomes its parent
  // object for the coordinate conversions; null detaches it).
  void SetImage(TImage* image);
  TImage* GetImage() const { return mImage; }
  const TArray* Profile() const { return mTraceData; }

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  bool mouseDoubleClickEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  TObject* Copy() override;

  void DoCommand(unsigned long long id, bool* handled) override;
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  // Markers in sample units along the line; a second position of -1 leaves
  // the second marker as it is. Both send cMrk.
  void ShowMarkerPosition(float position, float secondPosition);
  void RemoveMarkerPosition();
  // Asks the graph to recompute its axis limits.
  void updateDisplayLimits();

  // The graph this trace opened, or null; a graph going away calls
  // GraphClosed with itself (the trace then drops its markers).
  TLineTraceGraph* GetGraph() const { return mGraph; }
  void GraphClosed(TLineTraceGraph* graph);

  // Asks for the integration width, then redraws and recomputes.
  void EditLineTrace();
  // Sets the integration width by the prompt's rules: below 2 gives 1, more
  // than both image sides gives the larger side.
  void SetIntegrationWidth(int width);
  // The options dialog (widths and colours); "set globally" stores the
  // defaults. Redraws and recomputes in every case.
  void EditProperties();
  void StoreTraceDefaults();

  // Profile statistics in single precision; Min and Max write the index of
  // the first occurrence (left alone for an empty profile, which gives
  // +infinity and -infinity).
  float Min(float& index) const;
  float Max(float& index) const;
  float Mean() const;
  float Stdv() const;
  int SampleCount() const;

  float integrationWidth = 1.0f;
  bool showMarker = false;
  bool showSecondMarker = false;
  float markerPosition = 0.0f;
  float secondMarkerPosition = 0.0f;
  float minimum = 1e9f;
  float maximum = -1e9f;

protected:
  const char* infoPrefix() const override { return "LineTrace="; }

private:
  // The band sampling; false when the line's rounded extent is zero.
  bool computeProfile();
  void refreshGraph();
  void readTraceDefaults();
  void sendMarkersChanged();

  TImage* mImage = nullptr;
  TArray* mTraceData = nullptr;
  TLineTraceGraph* mGraph = nullptr;
};
