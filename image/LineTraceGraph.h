#pragma once
// The graph that shows a line trace's profile, as the trace sees it. Graph
// windows live in a library above the image model; it installs a maker
// (SetLineTraceGraphMaker) through which a trace that lies in a window or
// drawing area opens its graph the first time it computes its profile.
// Without a maker (headless tools, tests) a trace has no graph.
//
// What the maker must do: make and show a graph window of the trace's
// profile (TLineTrace::Profile(): row 0 the sample index, row 1 the averaged
// values; the abscissa is the index times the trace's mCalibrationFactor, in
// its unit mCalibrationUnit), keep the trace as the line trace it follows,
// and return the window; null when it cannot. The trace then moves it
// (MoveBy 40 right, 100 up) and asks it to repaint.
//
// The trace and its graph refer to each other and own neither; whichever
// goes first unlinks the other, so no pointer dangles either way:
// - the trace keeps the returned graph, calls Update and Repaint after every
//   recomputation, and from its destructor DetachLineTrace, after which the
//   graph keeps its last profile and never touches the trace again;
// - a graph destroyed first calls TLineTrace::GraphClosed(this) from its
//   destructor: the trace drops its markers (sending cMrk) and forgets the
//   graph, so that its next recomputation opens a new one.
// A graph the trace did not make (a graph widget fed from a trace) is not
// known to the trace: it must not outlive the trace it reads.
//
// Interface thread only.

class TLineTrace;

class TLineTraceGraph {
public:
  virtual ~TLineTraceGraph() = default;
  // Takes over the trace's new profile, calibration and unit.
  virtual void Update(TLineTrace* trace) = 0;
  // Recomputes the axis limits from the data (the trace's image changed).
  virtual void updateLimits() = 0;
  // Moves the window by (dx, dy) screen pixels, keeping its size.
  virtual void MoveBy(int dx, int dy) = 0;
  // Schedules a repaint.
  virtual void Repaint() = 0;
  // The trace is being destroyed: the graph forgets it.
  virtual void DetachLineTrace() = 0;
};

using LineTraceGraphMaker = TLineTraceGraph* (*)(TLineTrace* trace);
// Installed by the graph library at start-up; null removes it.
void SetLineTraceGraphMaker(LineTraceGraphMaker maker);
LineTraceGraphMaker GetLineTraceGraphMaker();
