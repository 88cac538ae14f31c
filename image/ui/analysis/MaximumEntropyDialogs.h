#pragma once
// The settings dialogs of the two maximum-entropy deconvolutions:
// TMaximumEntropyDeconvolutionDialog edits a MEMRecord (blurring function,
// noise estimate, iteration settings, display options),
// TWPOMaximumEntropyDeconvolutionDialog a WPO_MEMRecord (the microscope of
// the transfer function, chosen from the current or a stored microscope,
// noise estimate, iteration settings, display options). The combo boxes list
// the given image windows by their titles. OK copies the controls into the
// record; a field that holds no number, an integer beyond 16 bits and a half
// width of 0 or below are refused with a message naming the field, and the
// dialog stays open. Cancel leaves the record as it was.

#include <QDialog>
#include <QList>

#include "gui/ImageChoiceDialogs.h"

struct MEMRecord;
struct WPO_MEMRecord;

class TMaximumEntropyDeconvolutionDialog : public QDialog {
  Q_OBJECT

public:
  TMaximumEntropyDeconvolutionDialog(MEMRecord* record, const QList<ListedImageWindow>& windows, QWidget* parent);
  void accept() override;

public Q_SLOTS:
  void guassianSigmaEdited(const QString& text);
  void noisePercentageEdited(const QString& text);

private:
  QList<ListedImageWindow> windows;
  MEMRecord* record;  // not owned
};

class TWPOMaximumEntropyDeconvolutionDialog : public QDialog {
  Q_OBJECT

public:
  TWPOMaximumEntropyDeconvolutionDialog(WPO_MEMRecord* record, const QList<ListedImageWindow>& windows,
                                        QWidget* parent);
  void accept() override;
  // "Current", a separator and the stored microscopes.
  void populateMicroscopeSelector();

public Q_SLOTS:
  // 0: the current microscope; from 2 on: stored microscope index − 2 (the
  // defocus keeps its text).
  void selectMicroscope(int index);
  void noisePercentageEdited(const QString& text);

private:
  QList<ListedImageWindow> windows;
  WPO_MEMRecord* record;  // not owned
};
