// The search window's structure data: the selected result, its preview
// request and the requests of the three data buttons, and what is done with
// their replies (saved as a CIF file, shown as text, opened as a structure,
// or read for the crystal preview).

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include "gui/GuiMessageSink.h"
#include "core/numeric/Messages.h"
#include "crystal/ui/database/DatabaseLogging.h"
#include "crystal/CrystalStructureData.h"
#include "crystal/OpenStructureFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/ui/database/DatabaseEndpoints.h"
#include "crystal/ui/database/StructureJsonToCif.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "crystal/ui/TCrystalDisplayWidget.h"
#include "gui/TTextWindow.h"
#include "gui/TToolWindow.h"
#include "gui/QuestionBoxes.h"

namespace {

DatabaseStructureOpeners gOpeners;

const char kAcceptCif[] = "text/plain, application/x-cif, */*";

QString EntryTitle(const DatabaseEntry& entry) { return entry.name.isEmpty() ? entry.formula : entry.name; }

bool IsMaterialsProjectEntry(const DatabaseEntry& entry) {
  return entry.database == "Materials Project" || entry.database == "Materials Project (OPTIMADE)";
}

void Box(QWidget* parent, bool critical, const char* title, const QString& text) {
  if (critical)
    ShowMessageBox(parent, QMessageBox::Critical, title, text);
  else
    ShowMessageBox(parent, QMessageBox::Warning, title, text);
}

}  // namespace

void SetDatabaseStructureOpeners(DatabaseStructureOpeners openers) { gOpeners = std::move(openers); }

TCrystallographicDatabaseSearchWindow::SavePathQuestion TCrystallographicDatabaseSearchWindow::sSavePathQuestion =
    [](QWidget* parent, const QString& caption, const QString& proposed, const QString& filter) {
      return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
    };

QString ProposedCifFileName(const DatabaseEntry& entry) {
  QString base = !entry.name.isEmpty() ? entry.name : !entry.formula.isEmpty() ? entry.formula : "structure";
  static const QRegularExpression forbidden(R"([<>:"/\\|?*])");
  static const QRegularExpression blanks(R"(\s+)");
  base.replace(forbidden, "_");
  base.replace(blanks, "_");
  return QString("%1_%2.cif").arg(base, entry.id);
}

bool DataRequestUrlAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == "https") return true;
  return url.scheme() == "http" && UrlAtService(url, DatabaseService::Aflow);
}

// ---- selection and requests ---------------------------------------------------------------------

void TCrystallographicDatabaseSearchWindow::resultSelectionChanged() {
  const QModelIndexList rows = resultsTableView->selectionModel()->selectedRows();
  for (QPushButton* button : {downloadCIFButton, viewCIFTextButton, loadStructureButton})
    button->setEnabled(!rows.isEmpty());
  if (rows.isEmpty()) {
    selectedEntry = {};
    clearCrystalPreview();
  } else {
    // The row keeps the index of its entry when the table is sorted.
    const int index = rows.first().data(Qt::UserRole + 1).toInt();
    if (index >= 0 && index < searchResults.size()) {
      selectedEntry = searchResults[index];
      updateStructureInfo(selectedEntry);
      loadCIFForPreview();
    }
  }
  setRotateIcon();
}

void TCrystallographicDatabaseSearchWindow::updateStructureInfo(const DatabaseEntry& entry) {
  statusLabel->setText(QString("%1\n%2\n%3\nSpace Group: %4")
                           .arg(entry.name.isEmpty() ? QString("Unknown compound") : entry.name, entry.formula,
                                entry.database, entry.spaceGroup));
}

QNetworkReply* TCrystallographicDatabaseSearchWindow::sendDataRequest(const DatabaseEntry& entry, DataRequest kind) {
  const QUrl url(entry.cifUrl);
  if (!DataRequestUrlAllowed(url)) {
    qCDebug(lcDatabaseSearch).noquote() << "Refused data URL:" << entry.cifUrl;
    statusLabel->setText(QString("Refused to download from %1: only HTTPS addresses are used")
                             .arg(url.scheme().isEmpty() ? entry.cifUrl : url.scheme() + ':'));
    return nullptr;
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, "Quorin/3.0");
  if (kind != DataRequest::Save) request.setRawHeader("Accept", kAcceptCif);
  // The API key goes only with Materials Project rows, and sendGet only to
  // its own HTTPS hosts; the e-mail address never goes with a data request.
  QNetworkReply* reply = sendGet(request, IsMaterialsProjectEntry(entry), false);
  qCDebug(lcDatabaseSearch) << "Network request started, waiting for response...";
  return reply;
}

void TCrystallographicDatabaseSearchWindow::loadCIFForPreview() {
  qCDebug(lcDatabaseSearch) << "=== loadCIFForPreview() called ===";
  qCDebug(lcDatabaseSearch).noquote() << "Selected entry CIF URL:" << selectedEntry.cifUrl;
  qCDebug(lcDatabaseSearch).noquote() << "Selected entry database:" << selectedEntry.database;
  if (selectedEntry.cifUrl.isEmpty()) {
    qCDebug(lcDatabaseSearch) << "CIF URL is empty, clearing preview";
    clearCrystalPreview();
    return;
  }
  if (previewReply) {
    // Released on the event loop: it may be the reply whose signal runs now.
    QNetworkReply* old = previewReply;
    previewReply = nullptr;
    QTimer::singleShot(0, this, [old] {
      QNetworkReply* reply = old;
      stopReply(reply);
    });
  }
  statusLabel->setText("Loading structure...");
  qCDebug(lcDatabaseSearch).noquote() << "Making network request to:" << selectedEntry.cifUrl;
  previewReply = sendDataRequest(selectedEntry, DataRequest::Preview);
  if (!previewReply) return;
  previewRequestEntry = selectedEntry;
  connect(previewReply, &QNetworkReply::finished, this,
          &TCrystallographicDatabaseSearchWindow::handlePreviewCIFDownload);
  connect(previewReply, &QNetworkReply::errorOccurred, this,
          &TCrystallographicDatabaseSearchWindow::handleNetworkError);
}

void TCrystallographicDatabaseSearchWindow::startDataRequest(DataRequest kind, const char* status,
                                                             void (TCrystallographicDatabaseSearchWindow::*done)()) {
  if (currentReply) return;  // one data request at a time
  statusLabel->setText(status);
  QNetworkReply* reply = sendDataRequest(selectedEntry, kind);
  if (!reply) return;
  currentReply = reply;
  currentRequestEntry = selectedEntry;
  searchProgressBar->setRange(0, 0);
  searchProgressBar->show();
  connect(reply, &QNetworkReply::finished, this, done);
  connect(reply, &QNetworkReply::errorOccurred, this, &TCrystallographicDatabaseSearchWindow::handleNetworkError);
}

void TCrystallographicDatabaseSearchWindow::downloadCIFClicked() {
  if (selectedEntry.cifUrl.isEmpty()) return;
  startDataRequest(DataRequest::Save, "Downloading CIF file...", &TCrystallographicDatabaseSearchWindow::handleCIFDownload);
}

void TCrystallographicDatabaseSearchWindow::viewCIFTextClicked() {
  if (selectedEntry.cifUrl.isEmpty()) return;
  startDataRequest(DataRequest::View, "Downloading data file...",
                   &TCrystallographicDatabaseSearchWindow::handleViewCIFTextDownload);
}

void TCrystallographicDatabaseSearchWindow::loadStructureClicked() {
  if (selectedEntry.id.isEmpty()) {
    ShowMessageBox(this, QMessageBox::Information, "No Selection", "Please select a structure from the results table.");
    return;
  }
  if (previewCrystal) {
    loadStructureFileFromCrystal(previewCrystal);
    statusLabel->setText("Crystal structure loaded successfully");
    return;
  }
  startDataRequest(DataRequest::Load, "Loading crystal structure...",
                   &TCrystallographicDatabaseSearchWindow::handleLoadCIFDownload);
}

// ---- replies ------------------------------------------------------------------------------------

std::unique_ptr<QTemporaryFile> TCrystallographicDatabaseSearchWindow::temporaryFile(const QString& suffix) {
  if (!temporaryFolder || !temporaryFolder->isValid())
    temporaryFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quorin_database_XXXXXX");
  if (!temporaryFolder->isValid()) return nullptr;
  auto file = std::make_unique<QTemporaryFile>(temporaryFolder->filePath("quorin_XXXXXX." + suffix));
  if (!file->open()) return nullptr;
  return file;
}

std::optional<QByteArray> TCrystallographicDatabaseSearchWindow::takeDataReply(const char* failureStatus,
                                                                                const char* boxTitle,
                                                                                const char* boxText, bool critical) {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply || reply != currentReply) return std::nullopt;  // the error handler took it
  searchProgressBar->hide();
  reply->disconnect();
  currentReply = nullptr;
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError || reply->property("quorinReplyTooLarge").toBool()) {
    statusLabel->setText(failureStatus);
    if (boxTitle) Box(this, critical, boxTitle, QString(boxText).arg(reply->errorString()));
    return std::nullopt;
  }
  return reply->readAll();
}

QByteArray TCrystallographicDatabaseSearchWindow::convertJsonToCIF(const QByteArray& json,
                                                                  const DatabaseEntry& entry) {
  return ConvertJsonToCif(json, entry.id, entry.formula).cif;
}

std::optional<QByteArray> TCrystallographicDatabaseSearchWindow::cifOfDownload(const QByteArray& body,
                                                                                const DatabaseEntry& entry,
                                                                                bool loading) {
  if (body.trimmed().isEmpty()) {
    statusLabel->setText("Empty CIF file received");
    Box(this, loading, "Download Error", "Empty CIF file received from database.");
    return std::nullopt;
  }
  if (!LooksLikeJson(body)) return body;
  const QByteArray cif = convertJsonToCIF(body, entry);
  if (cif.isEmpty()) {
    statusLabel->setText("Failed to convert JSON structure data to CIF");
    if (loading) Box(this, true, "Conversion Error", "Failed to convert structure data to CIF format.");
    return std::nullopt;
  }
  return cif;
}

void TCrystallographicDatabaseSearchWindow::handleCIFDownload() {
  const auto body = takeDataReply("CIF download failed", nullptr, nullptr, false);
  if (!body) return;
  const DatabaseEntry entry = currentRequestEntry;
  const auto converted = cifOfDownload(*body, entry, false);
  if (!converted) return;
  const QByteArray& cif = *converted;
  QString folder = QSettings().value("simulation/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString proposed = QDir(folder).filePath(ProposedCifFileName(entry));
  const QString path = sSavePathQuestion(this, "Save CIF File", proposed, "CIF Files (*.cif);;All Files (*)");
  if (path.isEmpty()) {
    statusLabel->setText("CIF download cancelled");
    return;
  }
  // Written beside the target and renamed over it only when complete.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    statusLabel->setText("Could not create CIF file");
    ShowMessageBox(this, QMessageBox::Warning, "Save Error", "Could not create the CIF file.");
    return;
  }
  if (file.write(cif) != cif.size() || !file.commit()) {
    statusLabel->setText("Error writing CIF file");
    ShowMessageBox(this, QMessageBox::Warning, "Save Error", "Error writing CIF file to disk.");
    return;
  }
  statusLabel->setText(QString("CIF file saved to: %1").arg(path));
  ShowMessageBox(this, QMessageBox::Information, "File Saved", QString("CIF file successfully saved to:\n%1").arg(path));
}

void TCrystallographicDatabaseSearchWindow::handleViewCIFTextDownload() {
  const auto body = takeDataReply("Data file download failed", "Download Error", "Failed to download data file: %1",
                                  false);
  if (!body) return;
  const DatabaseEntry entry = currentRequestEntry;
  if (body->isEmpty()) {
    statusLabel->setText("Empty data file received");
    ShowMessageBox(this, QMessageBox::Warning, "Download Error", "Empty data file received from database.");
    return;
  }
  QByteArray text = *body;
  QString kind = "cif", titlePart = "CIF";
  if (LooksLikeJson(text, 50)) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
      text = document.toJson(QJsonDocument::Indented);
      kind = "json";
      titlePart = "JSON";
    } else {
      kind = "txt";
      titlePart = "Structure Data";
    }
  }
  std::unique_ptr<QTemporaryFile> file = temporaryFile(kind);
  if (!file || file->write(text) != text.size() || !file->flush()) {
    statusLabel->setText("Error creating temporary file");
    ShowMessageBox(this, QMessageBox::Warning, "File Error", "Could not create temporary file for data.");
    return;
  }
  file->close();
  auto* window = new TTextWindow(file->fileName());
  window->SetWindowTitle(QString("%1_%2").arg(titlePart, EntryTitle(entry)));
  window->show();
  // The file lives as long as the window showing it.
  QTemporaryFile* kept = file.release();
  kept->setParent(window);
  statusLabel->setText("Data file displayed successfully");
}

void TCrystallographicDatabaseSearchWindow::handleLoadCIFDownload() {
  const auto body = takeDataReply("Failed to download structure", "Download Error", "Failed to download CIF file: %1",
                                  true);
  if (!body) return;
  const auto converted = cifOfDownload(*body, currentRequestEntry, true);
  if (!converted) return;
  const QByteArray& cif = *converted;
  std::unique_ptr<QTemporaryFile> file = temporaryFile("cif");
  if (!file || file->write(cif) != cif.size() || !file->flush()) {
    statusLabel->setText("Error creating temporary file");
    ShowMessageBox(this, QMessageBox::Critical, "File Error", "Could not create temporary file for CIF data.");
    return;
  }
  file->close();
  loadStructureFileFromCIFFile(file->fileName());
}

void TCrystallographicDatabaseSearchWindow::loadStructureFileFromCIFFile(const QString& path) {
  if (!gOpeners.fromFile) {
    PutMessage("No structure window can open the structure");
    return;
  }
  gOpeners.fromFile(path);
}

void TCrystallographicDatabaseSearchWindow::loadStructureFileFromCrystal(TCrystal* crystal) {
  if (!gOpeners.fromCrystal) {
    PutMessage("No structure window can open the structure");
    return;
  }
  gOpeners.fromCrystal(crystal);
}

void TCrystallographicDatabaseSearchWindow::handlePreviewCIFDownload() {
  qCDebug(lcDatabaseSearch) << "=== handlePreviewCIFDownload() called ===";
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply || reply != previewReply) {
    if (!previewReply) qCDebug(lcDatabaseSearch) << "ERROR: No preview reply available";
    return;  // a superseded reply
  }
  const DatabaseEntry entry = previewRequestEntry;
  reply->disconnect();
  previewReply = nullptr;
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError || reply->property("quorinReplyTooLarge").toBool()) {
    statusLabel->setText(QString("Error loading structure: %1").arg(reply->errorString()));
    return;
  }
  QByteArray cif = reply->readAll();
  if (cif.trimmed().isEmpty()) {
    statusLabel->setText("Empty response received");
    return;
  }
  if (LooksLikeJson(cif)) {
    cif = convertJsonToCIF(cif, entry);
    if (cif.isEmpty()) {
      statusLabel->setText("Failed to convert JSON structure data to CIF");
      return;
    }
  }
  qCDebug(lcDatabaseSearch) << "About to call loadCIFFromData() with" << cif.size() << "bytes";
  loadCIFFromData(cif, entry);
  qCDebug(lcDatabaseSearch) << "loadCIFFromData() completed";
}

void TCrystallographicDatabaseSearchWindow::showPreview(TCrystal* crystal, const DatabaseEntry& entry) {
  QString name = EntryTitle(entry);
  if (!name.isEmpty()) crystal->SetName(name);
  previewCrystal = crystal;
  crystalDisplayWidget->setCrystal(previewCrystal);
  crystalDisplayWidget->update();
}

void TCrystallographicDatabaseSearchWindow::loadCIFFromData(const QByteArray& cif, const DatabaseEntry& entry) {
  if (previewCrystal) {
    crystalDisplayWidget->setCrystal(nullptr);
    delete previewCrystal;
    previewCrystal = nullptr;
  }
  crystalDisplayWidget->update();
  // Removed when this call ends, on every path.
  std::unique_ptr<QTemporaryFile> file = temporaryFile("cif");
  if (!file || file->write(cif) != cif.size() || !file->flush()) {
    qCDebug(lcDatabaseSearch) << "Failed to create temporary file";
    statusLabel->setText("Error creating temporary CIF file");
    return;
  }
  file->close();
  const QString path = file->fileName();
  try {
    QList<AtomSite> atoms;
    QList<SymmetryOperation> operations;
    UnitCell cell;
    if (!parseCIFFile(path, atoms, operations, cell)) {
      qCDebug(lcDatabaseSearch) << "Failed to parse CIF file";
      statusLabel->setText("Error parsing CIF file");
      return;
    }
    const std::unique_ptr<CrystalStructureData> record(createCrystalStructureData(path, atoms, operations, cell));
    const UnitCell& c = record->unitCell;
    const bool complete = c.a > 0 && c.b > 0 && c.c > 0 && c.alpha > 0 && c.beta > 0 && c.gamma > 0 &&
                          record->hasAtoms() && record->hasSymmetryOperations();
    if (complete) {
      if (TCrystal* crystal = record->createCrystal()) {
        const qsizetype attached = record->attachedAtoms.size();
        statusLabel->setText(attached > 0 ? QString("Structure loaded with %1 attached atoms").arg(attached)
                                          : QString("Structure loaded successfully"));
        showPreview(crystal, entry);
        return;
      }
    }
    statusLabel->setText("Error parsing CIF data");
    statusLabel->setText("Will try to set the crystal using CIF library");
    if (TCrystal* crystal = fromCIFfile(path)) {
      showPreview(crystal, entry);
      return;
    }
    // The question runs a local event loop: other replies may finish meanwhile;
    // this call touches the preview no more.
    if (YesNoDialog("Unable to find all needed information in the CIF FIle. Do you want to display the file?",
                    this)) {
      auto* window = new TTextWindow(path);
      window->SetWindowTitle(QString("CIF File: %1").arg(EntryTitle(entry)));
      window->show();
    }
  } catch (...) {
    statusLabel->setText("Error loading crystal structure");
    crystalDisplayWidget->setCrystal(nullptr);
    delete previewCrystal;
    previewCrystal = nullptr;
    crystalDisplayWidget->update();
  }
}
