#pragma once
// The motif dialog ("Average Lattice Motif"): edits an ExtractMotifRecord
// before a motif extraction. It lists the open image windows (the data image
// to average and the image whose size, or selection size, gives the template
// dimensions), the mode (template or unit cells; unit cells only when the
// record has a lattice), the template and cell sizes, the standard-deviation
// switches, which peaks count, and complex extraction for a complex image.
//
// Preselection: the image the last template matching searched (by name),
// else the calling window (the parent); as template the last listed image
// whose name contains "template". With a lattice the motif sizes show the
// vector lengths, and an axis without repeats (count 0) takes the template's
// size, which is written into the lattice at once. Typing a motif size
// chooses resampling, typing a cell count the rectangular image. On OK the
// record takes the choices; a number field that holds no whole number of 1
// or more is refused with a message naming it and the dialog stays open.
// Interface thread.

#include <QDialog>
#include <QList>

#include "gui/ImageChoiceDialogs.h"

struct ExtractMotifRecord;

class TExtractMotifDialog : public QDialog {
  Q_OBJECT

public:
  TExtractMotifDialog(ExtractMotifRecord* record, QWidget* parent = nullptr);

  // The listed windows, in the order of the two lists.
  const QList<ListedImageWindow>& listedWindows() const { return mWindows; }

public Q_SLOTS:
  void motifDimensionEdited(const QString& text);
  void imageDimensionEdited(const QString& text);
  void accept() override;
  void selectDataImage(int index);
  void selectTemplateImage(int index);
  void clickAverageTemplate();
  void clickAverageUnitCell();
  void clickOverrideTemplateDimensions();
  void clickResampleMotif();
  void clickCreateImage();

private:
  void build();
  void showTemplateSize(int index);

  ExtractMotifRecord* mRecord;
  QList<ListedImageWindow> mWindows;
};
