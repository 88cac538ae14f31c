#pragma once
// The drift correction's scan-sequence editor: one row per scan image with
// its position, file name and scan angle. Add appends a file, Delete removes
// the clicked row, and the angles are edited in place.
//
// The editor works on its own copy of the list: OK writes the rows back
// into the record (and, when the files changed, makes the input a list of
// individual files, dropping a stack or series chosen before); Cancel leaves
// the record as it was. A row keeps the path it was made from, so edits of
// the "#" and "File Path" texts are ignored. An angle that is not a number is
// refused at OK, naming its row.
//
// The rows of a stack chosen as input stand for its images, not for files
// of their own: their angles can be edited, but they cannot be deleted, and
// the first file added starts a new list of files in their place.

#include <QDialog>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <vector>

#include "analysis/drift/STEMdriftCorrectionRecord.h"

class QPushButton;

// The class of the editor's tree of scans.
class TScanDisplayWidget : public QTreeWidget {
  Q_OBJECT
public:
  explicit TScanDisplayWidget(QWidget* parent) : QTreeWidget(parent) {}
};

// One row: the entry it was made from besides its three texts.
class TScanDisplayWidgetItem : public QTreeWidgetItem {
public:
  // The row of the entry at position (from 0) of the list.
  TScanDisplayWidgetItem(const ScanFileEntry& entry, int position);
  ~TScanDisplayWidgetItem() override = default;

  std::string fileName;  // the full path
  double scanAngle = 0.0;
};

class TDefineSTEMScanSequence : public QDialog {
  Q_OBJECT
public:
  TDefineSTEMScanSequence(STEMdriftCorrectionRecord* record, QWidget* parent);

  // Appends the file as a new entry and row (what Add does with the chosen
  // file): 90° when the list held one entry, else 0°.
  void addScanFile(const QString& path);
  // The editor's list as it stands (the record's list is written at OK).
  const std::vector<ScanFileEntry>& ScanList() const { return scanList; }
  TScanDisplayWidget* Scans() const { return scans; }

public Q_SLOTS:
  void itemClicked(QTreeWidgetItem* item, int column);
  void addScanFile();
  void deleteScanFile();
  void showScanFile() {}
  void updateScanList();
  void accept() override;

private:
  void buildForm();
  void renumberRows();
  // The calibration of the first listed file that has one, while the
  // record has none.
  void calibrateFromFiles();

  STEMdriftCorrectionRecord* record;
  std::vector<ScanFileEntry> scanList;
  bool filesChanged = false;
  bool stackRows = false;  // the rows are the images of the record's stack
  TScanDisplayWidget* scans = nullptr;
  QPushButton* deleteButton = nullptr;
};
