#pragma once
// TCrystalWindow: the document window of one crystal, cross-section or
// specimen. It owns the crystal and shows it in a TCrystalDrawingArea, its
// central widget, and answers the shared menus for it: the structure and
// view dialogs, Save and Save As (structure text file), Save Window (a
// picture), Print, Copy (the crystal and its picture) and Remove
// Annotations (the crystal's overlay objects).

#include <QImage>
#include <QString>

#include "gui/TWindow.h"

class QPrinter;
class TCrystal;
class TCrystalDrawingArea;

class TCrystalWindow : public TWindow {
  Q_OBJECT

public:
  // Takes the crystal over.
  explicit TCrystalWindow(TCrystal* shown);
  ~TCrystalWindow() override;

  TCrystal* GetCrystal() const { return crystal; }
  TCrystalDrawingArea* GetDrawingArea() const { return drawingArea; }

  bool handleCommand(int code) override;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  QPixmap* getPixmap() override;
  // The crystal's picture without the zone axis, with the window's objects.
  QImage qImage();
  void SetToolButtons() override;
  bool ShowsDrawnObjects() const override { return false; }
  void RenderForPrinting(QPrinter* printer) override;

  // Writes the picture the crystal draws (drawing-area size, each side
  // rounded down to even) to path in the format of the filter ("PNG",
  // "TIFF" or "JPEG" in its text); the suffix is added when the name has
  // none. False, after a message, when it could not be written.
  bool SaveScreenTo(QString path, const QString& filter);
  // Writes the crystal to path; file state, title and the modified flag
  // change only after a successful write.
  bool SaveCrystalTo(QString path);

  TCrystalDrawingArea* drawingArea = nullptr;
  TCrystal* crystal = nullptr;

public Q_SLOTS:
  void doCommandPrint() override;
  void doCommandCopy() override;
  void doCommandSave() override;
  void doCommandSaveAs() override;
  void doCommandSaveScreen() override;
  void doCommandEditCrystalStructure();
  void doCommandViewCrystal();
  void RemoveAnnotations() override;
  void on_actionFileMenuAboutToShow() override;
  void on_actionEditMenuAboutToShow() override;
  void on_actionCommandsMenuAboutToShow() override;
  void on_actionParametersMenuAboutToShow() override;

private:
  // Makes the viewed block the new P 1 cell when single atoms were edited.
  void ConvertEditedCell();
};

// The default file name Save Window proposes for a window title: the text
// after the first non-empty colon-separated part, trimmed ("Crystal Object:
// NaCl" gives "NaCl"); the whole title when it has no colon.
QString SaveScreenName(const QString& title);
// The title of a crystal window: the prefix of the crystal's kind and its
// name, or "untitled".
QString CrystalWindowTitle(TCrystal* crystal);
