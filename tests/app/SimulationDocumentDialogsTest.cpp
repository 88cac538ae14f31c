// The application's answers to the structure document run the simulation's
// slice-method, absorption and phase-plate dialogs, and its Save As names
// the file that is written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "app/StructureDocumentFileDialogs.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/specimen/AbsorptionControl.h"
#include "simulation/ui/setup/TAbsorptionParametersDialog.h"
#include "simulation/ui/transfer/TPhasePlateEditDialog.h"
#include "simulation/ui/setup/TSliceMethodDialog.h"
#include "gui/SaveFileDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/app/TestFiles.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

void PressOk(QDialog* d) {
  d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
}

TEST(ApplicationDocumentDialogs, RunTheSimulationsDialogs) {
  InstallStructureDocumentFileDialogs();
  StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
  ASSERT_NE(dialogs, nullptr);

  bool threeD = false;
  WhenDialogShows([](QDialog* d) {
    ASSERT_NE(qobject_cast<TSliceMethodDialog*>(d), nullptr);
    d->findChild<QRadioButton*>("threeD")->click();
    PressOk(d);
  });
  EXPECT_TRUE(dialogs->SliceMethod(false, &threeD));
  EXPECT_TRUE(threeD);

  AbsorptionControl settings;
  WhenDialogShows([](QDialog* d) {
    ASSERT_NE(qobject_cast<TAbsorptionParametersDialog*>(d), nullptr);
    d->findChild<QRadioButton*>("inelastic")->click();
    PressOk(d);
  });
  EXPECT_TRUE(dialogs->Absorption(&settings));
  EXPECT_EQ(settings.model, kCalculatedAbsorption);

  std::unique_ptr<TQuorixDataObject> document(
      new TQuorixDataObject(SourceTreePath("tests/simulation/ui/display/fixtures/NaCl.at")));
  WhenDialogShows([](QDialog* d) {
    ASSERT_NE(qobject_cast<TPhasePlateEditDialog*>(d), nullptr);
    d->findChild<QPushButton*>("createPhasePlate")->click();
    PressOk(d);
  });
  const DialogAnswer answer = dialogs->PhasePlate(document.get());
  EXPECT_TRUE(answer.accepted && answer.changed);
  EXPECT_NE(document->mMicroscope->phasePlate, nullptr);
}

QByteArray ReadWholeFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document read from Si.cif is saved as a structure text file: the dialog
// proposes Si.at, a name typed as Si.cif becomes Si.at, and the replace
// question names Si.at, the file that is written. Si.cif is never touched.
TEST(ApplicationDocumentDialogs, SaveAsNamesTheFileItWrites) {
  InstallStructureDocumentFileDialogs();
  // The document asks through the program's save-file dialog.
  InstallSaveFileDialog();
  const QString folder = TestTemporaryFolder() + "/save-as-names";
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString cif = folder + "/Si.cif";
  const QString at = folder + "/Si.at";
  ASSERT_TRUE(QFile::copy(SourceTreePath("tests/crystal/fixtures/cif/fd3m_origin2_symbol_gemmi.cif"), cif));
  WriteFile(at, "kept\n");
  const QByteArray cifBytes = ReadWholeFile(cif);

  std::unique_ptr<TQuorixDataObject> document(new TQuorixDataObject(cif));

  struct Case {
    const char* typed;  // the name selected in the dialog; empty keeps the proposal
    bool replace;       // the answer to the replace question
  };
  const Case cases[] = {{"", false}, {"Si.cif", false}, {"Si.cif", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("typed '%1', replace %2").arg(c.typed).arg(c.replace).toStdString());
    QString proposed;
    QString question;
    const QString typed = QString::fromLatin1(c.typed);
    const bool replace = c.replace;
    WhenDialogShows([&proposed, &question, folder, typed, replace](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      ASSERT_FALSE(dialog->selectedFiles().isEmpty());
      proposed = QFileInfo(dialog->selectedFiles().first()).fileName();
      if (!typed.isEmpty()) ASSERT_TRUE(TypeFileName(dialog, folder + "/" + typed));
      WhenDialogShows([&question, replace](QDialog* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        question = message->text();
        message->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
      });
      static_cast<QDialog*>(dialog)->accept();
    });
    const bool saved = document->SaveAs();
    EXPECT_EQ(proposed, "Si.at");
    EXPECT_TRUE(question.contains("Si.at")) << question.toStdString();
    // The name typed is said to be written under another.
    if (typed.isEmpty()) EXPECT_FALSE(question.contains("Si.cif")) << question.toStdString();
    else EXPECT_TRUE(question.startsWith("The structure is saved as " + at + ", not as Si.cif.\n")) << question.toStdString();
    EXPECT_EQ(saved, c.replace);
    EXPECT_EQ(ReadWholeFile(cif), cifBytes);
    if (c.replace) {
      EXPECT_EQ(document->mFilePath, at);
      EXPECT_TRUE(ReadWholeFile(at).startsWith("Quorin Structure File"));
    } else {
      EXPECT_EQ(ReadWholeFile(at), "kept\n");
    }
  }
  // A new name typed as si_copy.cif: the message names the file written.
  WhenDialogShows([folder](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(TypeFileName(dialog, folder + "/si_copy.cif"));
    static_cast<QDialog*>(dialog)->accept();
  });
  CapturingMessageSink sink;
  ASSERT_TRUE(document->SaveAs());
  EXPECT_EQ(sink.messages(), QStringList{"The structure is saved as " + folder + "/si_copy.at, not as si_copy.cif."});
  EXPECT_EQ(document->mFilePath, folder + "/si_copy.at");
  EXPECT_FALSE(QFile::exists(folder + "/si_copy.cif"));
  TQuorixDataRec back;
  EXPECT_TRUE(ReadStructureText(ReadWholeFile(folder + "/si_copy.at").constData(), back, StructureTextReader::Document));
}

}  // namespace
