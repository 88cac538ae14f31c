#pragma once
// The log window of a finished reconstruction: a text window showing the
// reconstruction's parameter text, which keeps its own copy of the record
// and of the image shifts the reconstruction found and saves the parameter
// text from them (never from the editor), so that the file can be read back
// as the input of a new reconstruction.

#include <QMessageBox>
#include <QString>

#include <span>
#include <vector>

#include "analysis/TIERecord.h"
#include "gui/TTextWindow.h"

class TReconstructionLogWindow : public TTextWindow {
  Q_OBJECT

public:
  // A window on the path (its title the file-name part) with copies of the
  // record and the shifts (one per image of the record; zeros where none is
  // given).
  TReconstructionLogWindow(const QString& path, const TIERecord& record, std::span<const TIEImageShift> shifts);
  ~TReconstructionLogWindow() override;

  const TIERecord& Record() const { return mRecord; }

  // The question before a modified log window closes, and the name Save
  // As chooses (empty: cancelled); tests replace them.
  using LogSaveQuestion = QMessageBox::StandardButton (*)(TReconstructionLogWindow* window);
  using SaveNameChooser = QString (*)(TReconstructionLogWindow* window);
  static LogSaveQuestion sLogSaveQuestion;
  static SaveNameChooser sChooseSaveName;

  bool AttemptClose() override;
  bool SaveForClose() override { return chooseNameAndSave(); }

public Q_SLOTS:
  // Writes the parameter text to the file name (".txt" added to a name
  // without suffix; the title keeps the name as stored). False after
  // "Error writing ..." when the file cannot be written: the window then
  // stays modified.
  bool fileSave() override;
  // Asks for a name (".txt" added unless it ends so in any case) and saves.
  bool fileSaveAs() override;

private:
  bool chooseNameAndSave();

  TIERecord mRecord;
  std::vector<TIEImageShift> mShifts;
};

// Opens a log window on the record's directory, "/" and name, writes the
// record's parameter text into it, gives it 800 by 400 pixels and shows it.
// The window deletes itself when closed, as every window.
TReconstructionLogWindow* WriteReconstructionParametersToTextWindow(const QString& name, const TIERecord& record,
                                                                    std::span<const TIEImageShift> shifts);
