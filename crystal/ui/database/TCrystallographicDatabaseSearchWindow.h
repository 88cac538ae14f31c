#pragma once
// The structure-database search window: the user picks a database (COD, the
// Materials Project or several OPTIMADE providers), types the elements that
// must and must not occur, an author or a database id, and searches; the
// results fill a table beside a crystal preview. Every request goes through
// the window's one network manager and finishes in a slot; each request keeps
// its own reply, and a handler works only on the reply that signalled.

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <optional>
#include <functional>
#include <memory>

#include "crystal/CrystalStructureRecords.h"
#include "crystal/ui/database/DatabaseResults.h"
#include "gui/TWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStandardItemModel;
class QTableView;
class QWidget;
class CrystalStructureData;
class TCrystal;
class TCrystalDisplayWidget;

// The window's network manager: it refuses hosts that are not local while the
// tests' endpoints are set, and strips the Materials Project credentials from
// every request that is not for the Materials Project's exact HTTPS origins.
class DatabaseNetworkAccessManager : public QNetworkAccessManager {
  Q_OBJECT
public:
  using QNetworkAccessManager::QNetworkAccessManager;

protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;
};

// Where a downloaded structure opens: a structure window on the CIF file,
// or on a copy of the crystal (the caller keeps its own). The structure
// display installs them; until then loading says it cannot.
struct DatabaseStructureOpeners {
  std::function<void(const QString& path)> fromFile;
  std::function<void(TCrystal* crystal)> fromCrystal;
};
void SetDatabaseStructureOpeners(DatabaseStructureOpeners openers);

// The file name proposed for saving an entry's structure: its name, else its
// formula, else "structure", with characters a file name cannot hold and
// runs of white space made "_", then "_" and the id, ".cif".
QString ProposedCifFileName(const DatabaseEntry& entry);
// Whether a data request may go to the URL: HTTPS, or plain HTTP to the
// AFLOW service whose rows the table builds itself.
bool DataRequestUrlAllowed(const QUrl& url);

// The credentials prompt: returns the trimmed key (and, with askEmail, the
// trimmed e-mail address), or nothing when cancelled.
QStringList setLicenseKey(const QString& prompt, bool askEmail);

class TCrystallographicDatabaseSearchWindow : public TWindow {
  Q_OBJECT

public:
  explicit TCrystallographicDatabaseSearchWindow(QWidget* parent = nullptr);
  ~TCrystallographicDatabaseSearchWindow() override;

  void activateWindow() override;

  const QList<DatabaseEntry>& results() const { return searchResults; }
  bool searching() const { return isSearching; }
  int page() const { return currentPage; }
  int pages() const { return totalPages; }
  const QString& nextPage() const { return nextPageUrl; }
  bool hasSelection() const { return !selectedEntry.id.isEmpty(); }
  DatabaseEntry getSelectedEntry() const { return selectedEntry; }
  TCrystal* previewedCrystal() const { return previewCrystal; }

  // ---- the window's CIF reading (through the structure reader) ----
  // The cell, sites and operators of the file; false when it gives no usable
  // structure (cifIncomplete tells whether a site row held "?" only).
  bool parseCIFFile(const QString& path, QList<AtomSite>& atoms, QList<SymmetryOperation>& operations,
                    UnitCell& cell);
  AtomSite parseAtomSite(const QStringList& headers, const QStringList& values);
  static QString extractElementSymbol(const QString& label);
  void parseSpaceGroupFromCIF(const QString& path);
  void parseSpaceGroupFromCIF(const QString& path, CrystalStructureData& record);
  void parseChemicalFormulaFromCIF(const QString& path, CrystalStructureData& record);
  QString parseSymmetryFromLoop(const QStringList& headers, const QStringList& values) const;
  static bool isValidSymmetryOperation(const QString& text);
  static SymmetryOperation parseSymmetryOperation(const QString& text);
  static double parseFraction(const QString& text);
  // A new record owned by the caller; the path-only form is null (with a
  // line in the log) when the file cannot be parsed.
  CrystalStructureData* createCrystalStructureData(const QString& path, const QList<AtomSite>& atoms,
                                                   const QList<SymmetryOperation>& operations, const UnitCell& cell);
  CrystalStructureData* createCrystalStructureData(const QString& path);
  QList<AtomSite> findAllAttachedAtoms(const QString& path, const QList<AtomSite>& atoms,
                                       const QList<SymmetryOperation>& operations, const UnitCell& cell);
  QList<AtomSite> findAllAttachedAtoms(const QString& path);
  QList<AtomSite> calculateAttachedHydrogens(const QList<AtomSite>& atoms,
                                             const QList<SymmetryOperation>& operations, const UnitCell& cell);
  static bool shouldCalculateHydrogens(const QByteArray& cif);
  static bool shouldCalculateAttachedAtoms(const QByteArray& cif);
  bool cifIncomplete = false;
  bool cartesianCoordinates = false;
  int spaceGroupNumber = 1;
  QString spaceGroupSymbol;

  // Asks where a downloaded CIF file goes (a save-file dialog); tests
  // replace it.
  using SavePathQuestion = QString (*)(QWidget* parent, const QString& caption, const QString& proposed,
                                       const QString& filter);
  static SavePathQuestion sSavePathQuestion;

public Q_SLOTS:
  void searchButtonClicked();
  void clearSearchClicked();
  void validateSearchForm();
  void allResultsCheckboxChanged();
  void maxResultsValueChanged();
  void databaseChanged();
  void resultSelectionChanged();
  void closeButtonClicked();
  // Requests one result page by its full URL (paging stays hidden).
  void performOptimadeSearchWithUrl(const QString& url);
  void loadCIFForPreview();
  void downloadCIFClicked();
  void viewCIFTextClicked();
  void loadStructureClicked();

private Q_SLOTS:
  void handleSearchResponse();
  void handleNetworkError(QNetworkReply::NetworkError code);
  void handleMultiDatabaseResponse();
  void handleCIFDownload();
  void handleViewCIFTextDownload();
  void handleLoadCIFDownload();
  void handlePreviewCIFDownload();

protected:
  void enterEvent(QEnterEvent* event) override;

private:
  void buildForm();
  void keepOnScreen();
  void setUpResultsTable();
  void populateResultsTable();
  void enableSearchControls(bool enabled);
  void clearCrystalPreview();
  void hidePagingControls();
  DatabaseCriteria criteria() const;
  // Asks for the credentials; true once both are present.
  bool askForMaterialsProjectCredentials();

  void performCODSearch();
  void performOptimadeSearch();
  void performMaterialsProjectSearch();
  void sendProviderRequests(const QList<QUrl>& endpoints, int limit, bool materialsProjectOnly);
  void processMultiDatabaseResults();
  void parseSearchPage(const QByteArray& body, const QUrl& pageUrl);
  void endSearch();

  // Sends a GET with the common settings (timeout, same-origin redirects,
  // size cap) and the credentials where they belong.
  QNetworkReply* sendGet(QNetworkRequest request, bool withCredentials, bool withEmail = true);
  // The structure data of an entry: a GET of its cifUrl with the headers of
  // its kind of request; null (with a status text) when the URL is refused.
  enum class DataRequest { Preview, Save, View, Load };
  QNetworkReply* sendDataRequest(const DatabaseEntry& entry, DataRequest kind);
  // Save, view and load: the window's current reply, finished by done.
  void startDataRequest(DataRequest kind, const char* status, void (TCrystallographicDatabaseSearchWindow::*done)());
  // Common start of the save, view and load handlers: the body of the
  // window's current reply, or none after the failure texts.
  std::optional<QByteArray> takeDataReply(const char* failureStatus, const char* boxTitle, const char* boxText,
                                          bool critical);
  QByteArray convertJsonToCIF(const QByteArray& json, const DatabaseEntry& entry);
  // The CIF text of a downloaded body for saving or loading: an empty body
  // and a failed conversion are refused with their texts.
  std::optional<QByteArray> cifOfDownload(const QByteArray& body, const DatabaseEntry& entry, bool loading);
  void loadCIFFromData(const QByteArray& cif, const DatabaseEntry& entry);
  void loadStructureFileFromCIFFile(const QString& path);
  void loadStructureFileFromCrystal(TCrystal* crystal);
  void updateStructureInfo(const DatabaseEntry& entry);
  void showPreview(TCrystal* crystal, const DatabaseEntry& entry);
  // A new file in the window's private temporary folder; null when none can
  // be made.
  std::unique_ptr<QTemporaryFile> temporaryFile(const QString& suffix);
  static void stopReply(QNetworkReply*& reply);
  QString failureText(QNetworkReply* reply, QNetworkReply::NetworkError code) const;

  // The form.
  QRadioButton* codRadioButton = nullptr;
  QRadioButton* materialsProjectRadioButton = nullptr;
  QRadioButton* optimadeRadioButton = nullptr;
  QLineEdit* elementsLineEdit = nullptr;
  QLineEdit* excludeLineEdit = nullptr;
  QLineEdit* formulaLineEdit = nullptr;
  QLineEdit* authorLineEdit = nullptr;
  QLineEdit* codIdLineEdit = nullptr;
  QLabel* codIdLabel = nullptr;
  QSpinBox* maxResultsSpinBox = nullptr;
  QCheckBox* allResultsCheckBox = nullptr;
  QPushButton* searchButton = nullptr;
  QPushButton* clearButton = nullptr;
  QProgressBar* searchProgressBar = nullptr;
  QLabel* statusLabel = nullptr;
  QTableView* resultsTableView = nullptr;
  QSplitter* resultsSplitter = nullptr;
  QWidget* crystalDisplayContainer = nullptr;
  QLabel* resultCountLabel = nullptr;
  QList<QWidget*> pagingControls;
  QPushButton* downloadCIFButton = nullptr;
  QPushButton* viewCIFTextButton = nullptr;
  QPushButton* loadStructureButton = nullptr;
  QPushButton* cancelButton = nullptr;

  DatabaseNetworkAccessManager* networkManager = nullptr;
  QNetworkReply* currentReply = nullptr;
  QNetworkReply* previewReply = nullptr;
  QList<QNetworkReply*> pendingReplies;
  QList<DatabaseEntry> multiDatabaseResults;
  QStringList providerFailures;
  int pendingRequests = 0;
  int answeredRequests = 0;
  QStandardItemModel* resultsModel = nullptr;
  QList<DatabaseEntry> searchResults;
  bool isSearching = false;
  DatabaseEntry selectedEntry;
  QString nextPageUrl;
  QString previousPageUrl;
  int currentPage = 1;
  int totalPages = 1;
  QString baseSearchUrl;
  QString currentFilter;
  int resultsPerPage = 10;
  TCrystalDisplayWidget* crystalDisplayWidget = nullptr;
  TCrystal* previewCrystal = nullptr;
  // The entries the data requests in flight were sent for.
  DatabaseEntry currentRequestEntry;
  DatabaseEntry previewRequestEntry;
  // The window's private folder of temporary files, made on first use.
  std::unique_ptr<QTemporaryDir> temporaryFolder;
};

// Opens a new search window (File > Search Structure Database...).
void doCommandSearchDatabase();
// Makes the command above the application's opener of the database search.
void InstallDatabaseSearch();
