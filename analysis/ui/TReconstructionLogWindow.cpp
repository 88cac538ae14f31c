#include "analysis/ui/TReconstructionLogWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QPlainTextEdit>

#include "analysis/reconstruction/ReconstructionParameterFile.h"

namespace {

QMessageBox::StandardButton AskToSaveTheLog(TReconstructionLogWindow* window) {
  QMessageBox box(QMessageBox::Information, QString(),
                  TReconstructionLogWindow::tr("This content can be saved and used as input for a new reconstruction\n"
                                               "Do you want to save the content?"),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
  box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorin48.png")));
  return QMessageBox::StandardButton(box.exec());
}

QString ChooseLogFileName(TReconstructionLogWindow* window) {
  return QFileDialog::getSaveFileName(window, TReconstructionLogWindow::tr("Save as..."), window->DocumentPath(),
                                      TReconstructionLogWindow::tr("Text File (*.txt)"));
}

QString LogTitleOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

} // namespace

TReconstructionLogWindow::LogSaveQuestion TReconstructionLogWindow::sLogSaveQuestion = &AskToSaveTheLog;
TReconstructionLogWindow::SaveNameChooser TReconstructionLogWindow::sChooseSaveName = &ChooseLogFileName;

TReconstructionLogWindow::TReconstructionLogWindow(const QString& path, const TIERecord& record,
                                                   std::span<const TIEImageShift> shifts)
    : TTextWindow(path.toUtf8().constData()) {
  mRecord = record;  // a deep copy, with the input-ready flag
  mDocumentPath = path;
  mShifts.assign(size_t(std::max(record.numImages, 0)), TIEImageShift{});
  for (size_t i = 0; i < mShifts.size() && i < shifts.size(); ++i) mShifts[i] = shifts[i];
}

TReconstructionLogWindow::~TReconstructionLogWindow() = default;

bool TReconstructionLogWindow::chooseNameAndSave() {
  QString name = sChooseSaveName(this);
  if (name.isEmpty()) return false;
  if (!name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) name += QStringLiteral(".txt");
  mDocumentPath = name;
  return fileSave();
}

bool TReconstructionLogWindow::AttemptClose() {
  if (!mTextEdit->document()->isModified() || mDocumentPath.startsWith(QStringLiteral(":/"))) return true;
  switch (sLogSaveQuestion(this)) {
  case QMessageBox::Cancel: return false;
  case QMessageBox::Save: return AnswerSave();
  default: setModified(false); return true;
  }
}

bool TReconstructionLogWindow::fileSaveAs() { return chooseNameAndSave(); }

bool TReconstructionLogWindow::fileSave() {
  if (mDocumentPath.isEmpty()) return fileSaveAs();
  QString path = mDocumentPath;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
  if (!WriteReconstructionParameterFile(path, mRecord, mShifts)) return false;
  mTextEdit->document()->setModified(false);
  setModified(false);
  SetWindowTitle(LogTitleOf(mDocumentPath));
  return true;
}

TReconstructionLogWindow* WriteReconstructionParametersToTextWindow(const QString& name, const TIERecord& record,
                                                                    std::span<const TIEImageShift> shifts) {
  auto* window = new TReconstructionLogWindow(record.directory + QLatin1Char('/') + name, record, shifts);
  window->PrintText(ReconstructionParameterText(record, shifts).toUtf8().constData());
  window->resize(800, 400);
  window->show();
  return window;
}
