#pragma once
// How peak lists, peak arrays and the peak fits reach the windows and
// questions of the widget libraries above the image model: the table and
// graph windows they open, the number prompt and the clipboard of their
// context menus, the lattice of a graph window and the file dialogs of the
// peak files. The graph-window library installs them at start-up; without
// them (headless tools, tests) no window opens, every question is a cancel
// and a graph window has no lattice.
//
// Interface thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;
class TArray;
class TLattice;
class TObject;
class TObjectWindow;
class TObjectSurface;
class TPeakList;
class TSelection;

// How a table of peaks is shown.
struct PeakTableLayout {
  enum Kind { Plain, RefinedPeaks, RefinedEllipticalPeaks };
  Kind kind = Plain;
  // Wrapped in an image of this name (the refined tables name theirs).
  QString imageName;
  // Empty: the table's own title.
  QString title;
  // Column labels from the first column; empty: the table's own.
  QStringList columnLabels;
  // Rows labelled "1", "2", ...
  bool numberRows = false;
  short columnWidth = 80;
  short rowHeight = 24;
};

struct PeakListHooks {
  // Opens and shows a table window over the array, which it takes; with a
  // list, the table and the list select each other's rows ('sRow') both ways.
  std::function<void(TArray* table, const PeakTableLayout& layout, TPeakList* linked)> showTable;
  // Opens a graph window of y against x under the title.
  std::function<void(const QString& title, const std::vector<float>& x, const std::vector<float>& y)> showGraph;
  // A modal prompt for one number, prefilled with value; false on a cancel.
  std::function<bool(const char* title, const char* label, float& value, QWidget* parent)> promptReal;
  // Puts the object (which the clipboard takes) on the application clipboard.
  std::function<void(TObject* object)> copyToClipboard;
  // The area selection of a window or of an image view, or null.
  std::function<TSelection*(TObjectWindow* window, TObjectSurface* area)> selection;
  // The lattice of a graph window, or null.
  std::function<TLattice*(TObjectWindow* window)> graphLattice;
  // A modal open-file dialog: the chosen path or an empty string.
  std::function<QString(const QString& caption, const QString& folder, const QString& filter)> chooseOpenFile;
  // A modal save-file dialog from a start path, with a filter and a default
  // suffix: the chosen path or an empty string.
  std::function<QString(const QString& caption, const QString& startPath, const QString& filter,
                        const QString& suffix)>
      chooseSaveFile;
};

// Installs the hooks and returns those installed before.
PeakListHooks SetPeakListHooks(PeakListHooks hooks);
const PeakListHooks& GetPeakListHooks();
