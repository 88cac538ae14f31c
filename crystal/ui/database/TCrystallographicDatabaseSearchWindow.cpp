#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "gui/ButtonGate.h"
#include "crystal/ui/database/DatabaseLogging.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QSslConfiguration>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/drawing/CurrentTool.h"
#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/database/DatabaseEndpoints.h"
#include "crystal/ui/database/MaterialsProjectCredentials.h"
#include "crystal/ui/TCrystalDisplayWidget.h"
#include "gui/TToolWindow.h"
#include "gui/TWindowApplication.h"
#include "gui/QuestionBoxes.h"

Q_LOGGING_CATEGORY(lcDatabaseSearch, "quorin.database", QtInfoMsg)

namespace {

const QByteArray kKeyHeader = "X-API-KEY";
const QByteArray kEmailHeader = "X-USER-EMAIL";
// Error bodies go to the log and standard output only this far.
constexpr int kBodyExcerpt = 500;
const char* kCapProperty = "quorinReplyTooLarge";

// The credentials prompt: Return confirms only while "Set" is enabled and
// otherwise does nothing (it would press the default "Cancel").
class LicenseKeyDialog : public QDialog {
public:
  QPushButton* set = nullptr;

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (set && set->isEnabled()) accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

// A reply over the cap is refused even when it arrived whole before the
// progress check could stop it.
bool TooLarge(QNetworkReply* reply) {
  if (reply->bytesAvailable() > DatabaseReplyCapBytes()) reply->setProperty(kCapProperty, true);
  return reply->property(kCapProperty).toBool();
}

QString Excerpt(const QString& text) { return text.left(kBodyExcerpt); }

// Header lines for the trace; the credentials show as hidden.
void TraceHeaders(const QNetworkRequest& request) {
  qCDebug(lcDatabaseSearch) << "Request headers:";
  for (const QByteArray& name : request.rawHeaderList()) {
    const bool secret = name.compare(kKeyHeader, Qt::CaseInsensitive) == 0 ||
                        name.compare(kEmailHeader, Qt::CaseInsensitive) == 0;
    qCDebug(lcDatabaseSearch).noquote() << "  " + QString::fromLatin1(name) + ":" +
                              (secret ? QString("(hidden)") : QString::fromUtf8(request.rawHeader(name)));
  }
}

// The name of the service a URL belongs to, for status texts.
QString ServiceLabel(const QUrl& url) {
  for (DatabaseService service :
       {DatabaseService::CodSearch, DatabaseService::CodFiles, DatabaseService::CodOptimade, DatabaseService::Nomad,
        DatabaseService::MaterialsProjectOptimade, DatabaseService::MaterialsProjectRest,
        DatabaseService::MaterialsCloudOptimade, DatabaseService::MaterialsCloudDownload, DatabaseService::Aflow})
    if (UrlAtService(url, service)) return Endpoint(service).label;
  return url.host();
}

bool IsCodUrl(const QUrl& url) {
  return UrlAtService(url, DatabaseService::CodSearch) || UrlAtService(url, DatabaseService::CodFiles);
}

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

QLabel* Label(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QLineEdit* LineEdit(const char* name, const char* placeholder, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(placeholder);
  return edit;
}

QSpacerItem* Spacer() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

void FixedHeight(QWidget* widget) { widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

} // namespace

QNetworkReply* DatabaseNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& original,
                                                           QIODevice* data) {
  QNetworkRequest request = original;
  if (!IsMaterialsProjectOrigin(request.url())) {
    request.setRawHeader(kKeyHeader, QByteArray());
    request.setRawHeader(kEmailHeader, QByteArray());
  }
  if (LocalEndpointsActive() && request.url().host() != "127.0.0.1") {
    CountRefusedRequest(request.url());
    QUrl refused = request.url();
    refused.setScheme("refused");
    request.setUrl(refused);
  }
  return QNetworkAccessManager::createRequest(op, request, data);
}

QStringList setLicenseKey(const QString& prompt, bool askEmail) {
  LicenseKeyDialog dialog;
  dialog.setWindowTitle("License Key Entry");
  dialog.resize(400, askEmail ? 200 : 150);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(prompt, &dialog);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* key = LineEdit("licenseKeyLineEdit", "Enter license key...", &dialog);
  layout->addWidget(key);
  QLineEdit* email = nullptr;
  if (askEmail) {
    email = LineEdit("emailLineEdit", "Enter email address...", &dialog);
    layout->addWidget(email);
  }
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = Button("cancelButton", "Cancel", &dialog);
  auto* set = Button("setButton", "Set", &dialog);
  row->addWidget(cancel);
  row->addWidget(set);
  layout->addLayout(row);
  cancel->setDefault(true);
  set->setEnabled(false);
  const auto validate = [=] {
    const bool valid = !key->text().trimmed().isEmpty() && (!email || !email->text().trimmed().isEmpty());
    set->setEnabled(valid);
    set->setDefault(valid);
    cancel->setDefault(!valid);
  };
  QObject::connect(key, &QLineEdit::textChanged, &dialog, validate);
  if (email) QObject::connect(email, &QLineEdit::textChanged, &dialog, validate);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(set, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.set = set;
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList result{key->text().trimmed()};
  if (email) result << email->text().trimmed();
  return result;
}

TCrystallographicDatabaseSearchWindow::TCrystallographicDatabaseSearchWindow(QWidget*) : TWindow(nullptr) {
  setObjectName("TCrystallographicDatabaseSearchWindow");
  buildForm();
  searchButton->setDefault(true);
  resize(943, 822);
  setMinimumSize(640, 540);
  maxResultsSpinBox->setRange(0, 99999);
  maxResultsSpinBox->setValue(0);
  maxResultsSpinBox->setSpecialValueText("All Results");
  maxResultsSpinBox->setToolTip("Set to 0 for all results, or enter a number to limit results");
  setUpResultsTable();

  auto* previewLayout = new QVBoxLayout(crystalDisplayContainer);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  crystalDisplayWidget = new TCrystalDisplayWidget(crystalDisplayContainer);
  previewLayout->addWidget(crystalDisplayWidget);
  resultsSplitter->setSizes({400, 300});
  resultsSplitter->setStretchFactor(0, 1);
  resultsSplitter->setStretchFactor(1, 1);
  clearCrystalPreview();

  networkManager = new DatabaseNetworkAccessManager(this);

  ConnectClick(searchButton, this, &TCrystallographicDatabaseSearchWindow::searchButtonClicked);
  ConnectClick(clearButton, this, &TCrystallographicDatabaseSearchWindow::clearSearchClicked);
  ConnectClick(cancelButton, this, &TCrystallographicDatabaseSearchWindow::closeButtonClicked);
  ConnectClick(downloadCIFButton, this, &TCrystallographicDatabaseSearchWindow::downloadCIFClicked);
  ConnectClick(viewCIFTextButton, this, &TCrystallographicDatabaseSearchWindow::viewCIFTextClicked);
  ConnectClick(loadStructureButton, this,
          &TCrystallographicDatabaseSearchWindow::loadStructureClicked);
  for (QLineEdit* edit : {elementsLineEdit, codIdLineEdit, authorLineEdit})
    connect(edit, &QLineEdit::textChanged, this, &TCrystallographicDatabaseSearchWindow::validateSearchForm);
  // Return searches only when the button would: an empty form would ask COD
  // for its whole catalogue.
  for (QLineEdit* edit : {elementsLineEdit, excludeLineEdit, authorLineEdit, codIdLineEdit})
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (searchButton->isEnabled()) searchButtonClicked();
    });
  connect(allResultsCheckBox, &QCheckBox::toggled, this,
          &TCrystallographicDatabaseSearchWindow::allResultsCheckboxChanged);
  connect(maxResultsSpinBox, &QSpinBox::valueChanged, this,
          &TCrystallographicDatabaseSearchWindow::maxResultsValueChanged);
  for (QRadioButton* radio : {codRadioButton, materialsProjectRadioButton, optimadeRadioButton})
    connect(radio, &QRadioButton::clicked, this, &TCrystallographicDatabaseSearchWindow::databaseChanged);
  maxResultsSpinBox->setValue(100);
  allResultsCheckBox->setChecked(false);
  maxResultsSpinBox->setEnabled(true);
  databaseChanged();
  validateSearchForm();

  SetupMenuCallBacks();
  SetWindowTitle("Crystallographic Database Search");
  setRotateIcon();
  SetCurrentTool(9);
  move(200, 200);
  keepOnScreen();
  show();
}

void TCrystallographicDatabaseSearchWindow::keepOnScreen() {
  // At (200, 200) the window reaches 1022 pixels down: on a smaller screen
  // it moves up and, if need be, shrinks, so its buttons stay reachable.
  const QScreen* display = screen();
  if (!display) return;
  const QRect area = display->availableGeometry().adjusted(0, 30, 0, 0);  // room for the title bar
  QRect placed(pos(), size());
  placed.setWidth(std::max(minimumWidth(), std::min(placed.width(), area.width())));
  placed.setHeight(std::max(minimumHeight(), std::min(placed.height(), area.height())));
  if (placed.right() > area.right()) placed.moveRight(area.right());
  if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
  if (placed.left() < area.left()) placed.moveLeft(area.left());
  if (placed.top() < area.top()) placed.moveTop(area.top());
  resize(placed.size());
  move(placed.topLeft());
}

TCrystallographicDatabaseSearchWindow::~TCrystallographicDatabaseSearchWindow() {
  stopReply(currentReply);
  stopReply(previewReply);
  for (QNetworkReply*& reply : pendingReplies) stopReply(reply);
  pendingReplies.clear();
  // The preview widget is destroyed after this body: it must not look at
  // the deleted crystal.
  if (crystalDisplayWidget) crystalDisplayWidget->setCrystal(nullptr);
  delete previewCrystal;
  previewCrystal = nullptr;
}

void TCrystallographicDatabaseSearchWindow::buildForm() {
  auto* centralwidget = new QWidget(this);
  centralwidget->setObjectName("centralwidget");
  auto* verticalLayout = new QVBoxLayout(centralwidget);
  verticalLayout->setObjectName("verticalLayout");

  auto* databaseGroupBox = new QGroupBox("Database Selection", centralwidget);
  databaseGroupBox->setObjectName("databaseGroupBox");
  FixedHeight(databaseGroupBox);
  auto* databaseLayout = new QHBoxLayout(databaseGroupBox);
  databaseLayout->setObjectName("databaseLayout");
  codRadioButton = new QRadioButton("Crystallography Open Database (COD)", databaseGroupBox);
  codRadioButton->setObjectName("codRadioButton");
  codRadioButton->setChecked(true);
  materialsProjectRadioButton = new QRadioButton("Materials Project (uses OPTIMADE)", databaseGroupBox);
  materialsProjectRadioButton->setObjectName("materialsProjectRadioButton");
  optimadeRadioButton = new QRadioButton("OPTIMADE (Multiple DBs)", databaseGroupBox);
  optimadeRadioButton->setObjectName("optimadeRadioButton");
  databaseLayout->addWidget(codRadioButton);
  databaseLayout->addWidget(materialsProjectRadioButton);
  databaseLayout->addWidget(optimadeRadioButton);
  databaseLayout->addItem(Spacer());
  verticalLayout->addWidget(databaseGroupBox);

  auto* criteriaBox = new QGroupBox("Search Criteria", centralwidget);
  criteriaBox->setObjectName("searchCriteriaGroupBox");
  FixedHeight(criteriaBox);
  auto* grid = new QGridLayout(criteriaBox);
  grid->setObjectName("searchGridLayout");
  elementsLineEdit = LineEdit("elementsLineEdit", "e.g., Si, O (comma separated)", criteriaBox);
  excludeLineEdit = LineEdit("excludeLineEdit", "e.g., H, C (comma separated)", criteriaBox);
  formulaLineEdit = LineEdit("formulaLineEdit", "e.g., SiO2, C8H10N4O2", criteriaBox);
  authorLineEdit = LineEdit("authorLineEdit", "Author surname", criteriaBox);
  codIdLineEdit = LineEdit("codIdLineEdit", "e.g., 1000000, 100000*", criteriaBox);
  codIdLabel = Label("codIdLabel", "Database ID:", criteriaBox);
  grid->addWidget(Label("elementsLabel", "Required Elements:", criteriaBox), 1, 0);
  grid->addWidget(elementsLineEdit, 1, 1);
  grid->addWidget(Label("excludeLabel", "Exclude Elements:", criteriaBox), 1, 2);
  grid->addWidget(excludeLineEdit, 1, 3);
  grid->addWidget(Label("formulaLabel", "Chemical Formula:", criteriaBox), 2, 0);
  grid->addWidget(formulaLineEdit, 2, 1);
  grid->addWidget(Label("authorLabel", "Author:", criteriaBox), 2, 2);
  grid->addWidget(authorLineEdit, 2, 3);
  grid->addWidget(codIdLabel, 4, 0);
  grid->addWidget(codIdLineEdit, 4, 1);
  grid->addWidget(Label("maxResultsLabel", "Max Results:", criteriaBox), 4, 2);
  auto* maxResultsLayout = new QHBoxLayout;
  maxResultsLayout->setObjectName("maxResultsLayout");
  maxResultsSpinBox = new QSpinBox(criteriaBox);
  maxResultsSpinBox->setObjectName("maxResultsSpinBox");
  maxResultsSpinBox->setRange(10, 500);
  maxResultsSpinBox->setValue(100);
  allResultsCheckBox = new QCheckBox("All Results", criteriaBox);
  allResultsCheckBox->setObjectName("allResultsCheckBox");
  maxResultsLayout->addWidget(maxResultsSpinBox);
  maxResultsLayout->addWidget(allResultsCheckBox);
  grid->addLayout(maxResultsLayout, 4, 3);
  verticalLayout->addWidget(criteriaBox);

  auto* searchButtonWidget = new QWidget(centralwidget);
  searchButtonWidget->setObjectName("searchButtonWidget");
  FixedHeight(searchButtonWidget);
  auto* searchButtonLayout = new QHBoxLayout(searchButtonWidget);
  searchButtonLayout->setObjectName("searchButtonLayout");
  searchButtonLayout->setContentsMargins(0, 0, 0, 0);
  searchButton = Button("searchButton", "Search Database", searchButtonWidget);
  clearButton = Button("clearButton", "Clear", searchButtonWidget);
  searchProgressBar = new QProgressBar(searchButtonWidget);
  searchProgressBar->setObjectName("searchProgressBar");
  searchProgressBar->hide();
  statusLabel = Label("statusLabel", "Ready to search", searchButtonWidget);
  searchButtonLayout->addWidget(searchButton);
  searchButtonLayout->addWidget(clearButton);
  searchButtonLayout->addItem(Spacer());
  searchButtonLayout->addWidget(searchProgressBar);
  searchButtonLayout->addWidget(statusLabel);
  verticalLayout->addWidget(searchButtonWidget);

  auto* resultsGroupBox = new QGroupBox("Search Results", centralwidget);
  resultsGroupBox->setObjectName("resultsGroupBox");
  QSizePolicy expanding(QSizePolicy::Preferred, QSizePolicy::Expanding);
  expanding.setVerticalStretch(1);
  resultsGroupBox->setSizePolicy(expanding);
  auto* resultsLayout = new QVBoxLayout(resultsGroupBox);
  resultsLayout->setObjectName("resultsLayout");
  resultsSplitter = new QSplitter(Qt::Horizontal, resultsGroupBox);
  resultsSplitter->setObjectName("resultsSplitter");
  auto* resultsListWidget = new QWidget(resultsSplitter);
  resultsListWidget->setObjectName("resultsListWidget");
  auto* resultsListLayout = new QVBoxLayout(resultsListWidget);
  resultsListLayout->setObjectName("resultsListLayout");
  resultsListLayout->setContentsMargins(0, 0, 0, 0);
  QFont bold;
  bold.setWeight(QFont::Bold);
  auto* listLabel = Label("resultsListLabel", "Found Structures:", resultsListWidget);
  listLabel->setFont(bold);
  resultsTableView = new QTableView(resultsListWidget);
  resultsTableView->setObjectName("resultsTableView");
  resultsTableView->setAlternatingRowColors(true);
  resultsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  resultsTableView->setSortingEnabled(true);
  resultsListLayout->addWidget(listLabel);
  resultsListLayout->addWidget(resultsTableView);
  auto* crystalPreviewWidget = new QWidget(resultsSplitter);
  crystalPreviewWidget->setObjectName("crystalPreviewWidget");
  auto* crystalPreviewLayout = new QVBoxLayout(crystalPreviewWidget);
  crystalPreviewLayout->setObjectName("crystalPreviewLayout");
  crystalPreviewLayout->setContentsMargins(0, 0, 0, 0);
  auto* previewLabel = Label("crystalPreviewLabel", "Structure Preview:", crystalPreviewWidget);
  previewLabel->setFont(bold);
  crystalDisplayContainer = new QWidget(crystalPreviewWidget);
  crystalDisplayContainer->setObjectName("crystalDisplayContainer");
  QSizePolicy both(QSizePolicy::Expanding, QSizePolicy::Expanding);
  both.setVerticalStretch(1);
  crystalDisplayContainer->setSizePolicy(both);
  crystalDisplayContainer->setMinimumSize(300, 200);
  crystalDisplayContainer->setStyleSheet(
      "QWidget#crystalDisplayContainer { border: 1px solid gray; background-color: #f0f0f0; }");
  crystalPreviewLayout->addWidget(previewLabel);
  crystalPreviewLayout->addWidget(crystalDisplayContainer);
  resultsLayout->addWidget(resultsSplitter);

  auto* actions = new QHBoxLayout;
  actions->setObjectName("resultActionsLayout");
  resultCountLabel = Label("resultCountLabel", "0 results found", resultsGroupBox);
  actions->addWidget(resultCountLabel);
  auto* previous = Button("previousPageButton", "Previous", resultsGroupBox);
  previous->setEnabled(false);
  auto* pageInfo = Label("pageInfoLabel", "", resultsGroupBox);
  auto* next = Button("nextPageButton", "Next", resultsGroupBox);
  next->setEnabled(false);
  auto* goToLabel = Label("goToPageLabel", "Go to:", resultsGroupBox);
  auto* goToSpin = new QSpinBox(resultsGroupBox);
  goToSpin->setObjectName("goToPageSpinBox");
  goToSpin->setRange(1, 1);
  auto* goTo = Button("goToPageButton", "Go", resultsGroupBox);
  pagingControls = {previous, pageInfo, next, goToLabel, goToSpin, goTo};
  for (QWidget* control : pagingControls) {
    control->hide();
    actions->addWidget(control);
  }
  actions->addItem(Spacer());
  downloadCIFButton = Button("downloadCIFButton", "Download CIF", resultsGroupBox);
  viewCIFTextButton = Button("viewCIFTextButton", "View Data File", resultsGroupBox);
  downloadCIFButton->setEnabled(false);
  viewCIFTextButton->setEnabled(false);
  actions->addWidget(downloadCIFButton);
  actions->addWidget(viewCIFTextButton);
  resultsLayout->addLayout(actions);
  verticalLayout->addWidget(resultsGroupBox);

  auto* dialogButtonWidget = new QWidget(centralwidget);
  dialogButtonWidget->setObjectName("dialogButtonWidget");
  FixedHeight(dialogButtonWidget);
  auto* dialogButtonLayout = new QHBoxLayout(dialogButtonWidget);
  dialogButtonLayout->setObjectName("dialogButtonLayout");
  dialogButtonLayout->setContentsMargins(0, 0, 0, 0);
  dialogButtonLayout->addItem(Spacer());
  loadStructureButton = Button("loadStructureButton", "Load Selected Structure", dialogButtonWidget);
  loadStructureButton->setEnabled(false);
  cancelButton = Button("cancelButton", "Close", dialogButtonWidget);
  dialogButtonLayout->addWidget(loadStructureButton);
  dialogButtonLayout->addWidget(cancelButton);
  verticalLayout->addWidget(dialogButtonWidget);
  setCentralWidget(centralwidget);

  QWidget* order[] = {codRadioButton, materialsProjectRadioButton, optimadeRadioButton, elementsLineEdit,
                      excludeLineEdit, formulaLineEdit, authorLineEdit, codIdLineEdit, maxResultsSpinBox,
                      allResultsCheckBox, searchButton, clearButton, resultsTableView, downloadCIFButton,
                      viewCIFTextButton, loadStructureButton, cancelButton};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TCrystallographicDatabaseSearchWindow::activateWindow() {
  setRotateIcon();
  TWindow::activateWindow();
}

void TCrystallographicDatabaseSearchWindow::enterEvent(QEnterEvent* event) {
  setRotateIcon();
  QMainWindow::enterEvent(event);
}

void TCrystallographicDatabaseSearchWindow::setUpResultsTable() {
  if (!resultsModel) resultsModel = new QStandardItemModel(this);
  resultsModel->clear();
  resultsModel->setColumnCount(7);
  resultsModel->setHorizontalHeaderLabels({"ID", "Formula", "Name", "Space Group", "System", "Authors", "Database"});
  resultsTableView->setModel(resultsModel);
  resultsTableView->horizontalHeader()->setStretchLastSection(true);
  resultsTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  resultsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
  const int widths[] = {80, 120, 150, 80, 80, 150};
  for (int i = 0; i < 6; ++i) resultsTableView->setColumnWidth(i, widths[i]);
  connect(resultsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TCrystallographicDatabaseSearchWindow::resultSelectionChanged, Qt::UniqueConnection);
}

void TCrystallographicDatabaseSearchWindow::populateResultsTable() {
  resultsTableView->setSortingEnabled(false);
  resultsModel->setRowCount(searchResults.size());
  for (int i = 0; i < searchResults.size(); ++i) {
    const DatabaseEntry& e = searchResults[i];
    const QString texts[] = {e.id, e.formula, e.name, e.spaceGroup, e.crystalSystem, e.authors, e.database};
    for (int c = 0; c < 7; ++c) {
      auto* item = new QStandardItem(texts[c]);
      // Sorting moves rows; each keeps the index of its entry.
      item->setData(i, Qt::UserRole + 1);
      resultsModel->setItem(i, c, item);
    }
    resultsModel->setVerticalHeaderItem(
        i, new QStandardItem(QString::number((currentPage - 1) * resultsPerPage + 1 + i)));
  }
  resultsTableView->setSortingEnabled(true);
}


void TCrystallographicDatabaseSearchWindow::enableSearchControls(bool enabled) {
  searchButton->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{elementsLineEdit, excludeLineEdit, authorLineEdit, codIdLineEdit,
                                                    codRadioButton, materialsProjectRadioButton, optimadeRadioButton})
    w->setEnabled(enabled);
}

void TCrystallographicDatabaseSearchWindow::validateSearchForm() {
  const bool usable =
      !elementsLineEdit->text().isEmpty() || !codIdLineEdit->text().isEmpty() || !authorLineEdit->text().isEmpty();
  searchButton->setEnabled(usable && !isSearching);
}

void TCrystallographicDatabaseSearchWindow::allResultsCheckboxChanged() {
  const bool checked = allResultsCheckBox->isChecked();
  maxResultsSpinBox->setEnabled(!checked);
  {
    const QSignalBlocker block(maxResultsSpinBox);
    if (checked) {
      maxResultsSpinBox->setValue(0);
      maxResultsSpinBox->setSpecialValueText("All Results");
    } else {
      maxResultsSpinBox->setValue(100);
    }
  }
  searchButton->setDefault(true);
  clearButton->setDefault(false);
  searchButton->setFocus();
}

void TCrystallographicDatabaseSearchWindow::maxResultsValueChanged() {
  if (!allResultsCheckBox->isChecked()) return;
  const QSignalBlocker block(allResultsCheckBox);
  allResultsCheckBox->setChecked(false);
  maxResultsSpinBox->setEnabled(true);
}

void TCrystallographicDatabaseSearchWindow::hidePagingControls() {
  for (QWidget* control : pagingControls) control->hide();
}

bool TCrystallographicDatabaseSearchWindow::askForMaterialsProjectCredentials() {
  const QString question = QString("Materials Project requires API key and email address\nRegister for Free at %1\n"
                                   "In case you have registered, enter these now")
                               .arg(MaterialsProjectWebSite());
  if (!YesNoDialog(question.toUtf8().constData(), this)) return false;
  const QStringList entered = setLicenseKey("Enter your Materials Project credentials:", true);
  if (entered.size() < 2) return false;
  
  if (!storeMaterialsProjectCredentials(entered[0], entered[1]))
    statusLabel->setText("No keyring answered: the Materials Project credentials are kept until Quorin quits");
  return true;
}

void TCrystallographicDatabaseSearchWindow::databaseChanged() {
  validateSearchForm();
  searchButton->setDefault(true);
  clearButton->setDefault(false);
  searchButton->setFocus();
  hidePagingControls();
  const auto limits = [this](const char* allText) {
    const QSignalBlocker block(maxResultsSpinBox);
    if (allResultsCheckBox->isChecked()) {
      maxResultsSpinBox->setValue(0);
      maxResultsSpinBox->setSpecialValueText(allText);
    } else {
      maxResultsSpinBox->setValue(100);
    }
    allResultsCheckBox->setEnabled(true);
    maxResultsSpinBox->setEnabled(!allResultsCheckBox->isChecked());
  };
  if (codRadioButton->isChecked()) {
    codIdLabel->setText("COD ID:");
    codIdLineEdit->setPlaceholderText("e.g., 1000000, 100000*");
    {
      const QSignalBlocker block(maxResultsSpinBox);
      maxResultsSpinBox->setValue(0);
      maxResultsSpinBox->setSpecialValueText("All Results");
    }
    {
      const QSignalBlocker block(allResultsCheckBox);
      allResultsCheckBox->setChecked(true);
    }
    allResultsCheckBox->setEnabled(false);
    maxResultsSpinBox->setEnabled(false);
    allResultsCheckBox->setToolTip("Return all available results (no limit)");
  } else if (materialsProjectRadioButton->isChecked()) {
    if ((!readMaterialsProjectCredentials().present() || MaterialsProjectCredentialsRefused()) &&
        !askForMaterialsProjectCredentials()) {
      enableSearchControls(true);
      return;
    }
    codIdLabel->setText("MP ID:");
    codIdLineEdit->setPlaceholderText("e.g., mp-1234");
    limits("All Results(500)");
    allResultsCheckBox->setToolTip("Routing request through OPTIMADE (no limit)");
  } else if (optimadeRadioButton->isChecked()) {
    codIdLabel->setText("Structure ID:");
    codIdLineEdit->setPlaceholderText("Database-specific ID");
    limits("All Results(500)");
    allResultsCheckBox->setToolTip("Return all available results (no limit)");
  }
}

void TCrystallographicDatabaseSearchWindow::clearCrystalPreview() {
  crystalDisplayWidget->setCrystal(nullptr);
  delete previewCrystal;
  previewCrystal = nullptr;
  crystalDisplayWidget->update();
  statusLabel->setText("Select a structure to preview");
}

void TCrystallographicDatabaseSearchWindow::clearSearchClicked() {
  for (QLineEdit* edit : {elementsLineEdit, excludeLineEdit, authorLineEdit, codIdLineEdit}) edit->clear();
  allResultsCheckBox->setChecked(false);
  searchResults.clear();
  setUpResultsTable();
  clearCrystalPreview();
  resultCountLabel->setText("0 results found");
  statusLabel->setText("Ready to search");
}

void TCrystallographicDatabaseSearchWindow::closeButtonClicked() { close(); }

void TCrystallographicDatabaseSearchWindow::stopReply(QNetworkReply*& reply) {
  if (!reply) return;
  reply->disconnect();
  if (reply->isRunning()) reply->abort();
  reply->deleteLater();
  reply = nullptr;
}

void TCrystallographicDatabaseSearchWindow::searchButtonClicked() {
  if (isSearching) {
    qCDebug(lcDatabaseSearch) << "Cancelling search...";
    stopReply(currentReply);
    for (QNetworkReply*& reply : pendingReplies) stopReply(reply);
    pendingReplies.clear();
    pendingRequests = 0;
    isSearching = false;
    enableSearchControls(true);
    searchButton->setText("Search Database");
    searchProgressBar->hide();
    statusLabel->setText("Search cancelled");
    return;
  }
  searchResults.clear();
  setUpResultsTable();
  crystalDisplayWidget->setCrystal(nullptr);
  delete previewCrystal;
  previewCrystal = nullptr;
  downloadCIFButton->setEnabled(false);
  viewCIFTextButton->setEnabled(false);
  loadStructureButton->setEnabled(false);
  currentPage = totalPages = 1;
  nextPageUrl.clear();
  previousPageUrl.clear();
  if (codRadioButton->isChecked())
    performCODSearch();
  else if (materialsProjectRadioButton->isChecked())
    performMaterialsProjectSearch();
  else if (optimadeRadioButton->isChecked())
    performOptimadeSearch();
}

DatabaseCriteria TCrystallographicDatabaseSearchWindow::criteria() const {
  DatabaseCriteria c;
  c.elements = elementsLineEdit->text();
  c.exclude = excludeLineEdit->text();
  c.id = codIdLineEdit->text();
  c.author = authorLineEdit->text();
  if (!allResultsCheckBox->isChecked()) c.limit = maxResultsSpinBox->value();
  return c;
}

QNetworkReply* TCrystallographicDatabaseSearchWindow::sendGet(QNetworkRequest request, bool withCredentials,
                                                              bool withEmail) {
  request.setTransferTimeout(DatabaseRequestTimeoutMs());
  // Credentials never follow a redirect to another origin.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  if (LocalEndpointsActive() && !TrustedTestCertificates().isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(TrustedTestCertificates());
    request.setSslConfiguration(ssl);
  }
  if (withCredentials && IsMaterialsProjectOrigin(request.url())) {
    const MaterialsProjectCredentials credentials = readMaterialsProjectCredentials();
    if (!credentials.apiKey.isEmpty()) request.setRawHeader(kKeyHeader, credentials.apiKey.toUtf8());
    if (withEmail && !credentials.apiKey.isEmpty() && !credentials.email.isEmpty())
      request.setRawHeader(kEmailHeader, credentials.email.toUtf8());
  }
  qCDebug(lcDatabaseSearch).noquote() << "Request:" << request.url().toString();
  TraceHeaders(request);
  QNetworkReply* reply = networkManager->get(request);
  const qint64 cap = DatabaseReplyCapBytes();
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap) {
      reply->setProperty(kCapProperty, true);
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64 total) {
    if (received > cap || total > cap) {
      reply->setProperty(kCapProperty, true);
      reply->abort();
    }
  });
  return reply;
}

QString TCrystallographicDatabaseSearchWindow::failureText(QNetworkReply* reply,
                                                           QNetworkReply::NetworkError code) const {
  const QUrl url = reply ? reply->url() : QUrl();
  if (reply && reply->property(kCapProperty).toBool())
    return QString("The reply of %1 was larger than %2 MiB and was stopped.")
        .arg(ServiceLabel(url))
        .arg(DatabaseReplyCapBytes() >> 20);
  const QString server = IsCodUrl(url) ? QString("COD") : ServiceLabel(url);
  switch (code) {
  case QNetworkReply::ConnectionRefusedError:
    return QString("%1 server refused connection. Server may be down for maintenance.").arg(server);
  case QNetworkReply::HostNotFoundError:
    return QString("Cannot reach %1 server. Please check your internet connection.").arg(server);
  case QNetworkReply::TimeoutError:
  case QNetworkReply::OperationCanceledError:  // the transfer timeout
    return QString("%1 server is not responding (timeout). Please try again later.").arg(server);
  default: return QString("Network Error: %1").arg(reply ? reply->errorString() : QString());
  }
}

void TCrystallographicDatabaseSearchWindow::performCODSearch() {
  QUrl url = EndpointUrl(DatabaseService::CodSearch);
  const QUrlQuery query = CodSearchQuery(criteria());
  url.setQuery(query);
  qCDebug(lcDatabaseSearch) << "=== COD REQUEST DEBUG ===";
  qCDebug(lcDatabaseSearch).noquote() << "COD URL:" << url.toString();
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, "Quorin/3.0");
  request.setRawHeader("Accept", "application/x-cif,text/plain");
  currentReply = sendGet(request, false);
  connect(currentReply, &QNetworkReply::finished, this, &TCrystallographicDatabaseSearchWindow::handleSearchResponse);
  connect(currentReply, &QNetworkReply::errorOccurred, this,
          &TCrystallographicDatabaseSearchWindow::handleNetworkError);
  isSearching = true;
  enableSearchControls(false);
  statusLabel->setText("Searching COD database...");
  searchProgressBar->setRange(0, 0);
  searchProgressBar->show();
  searchButton->setText("Cancel");
}

void TCrystallographicDatabaseSearchWindow::endSearch() {
  isSearching = false;
  enableSearchControls(true);
  searchProgressBar->hide();
  searchButton->setText("Search Database");
}

void TCrystallographicDatabaseSearchWindow::handleSearchResponse() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply || reply != currentReply) return;
  endSearch();
  reply->disconnect();
  currentReply = nullptr;
  reply->deleteLater();
  if (TooLarge(reply)) {
    statusLabel->setText(failureText(reply, reply->error()));
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    statusLabel->setText(QString("Search failed: %1").arg(reply->errorString()));
    return;
  }
  const QByteArray body = reply->readAll();
  if (codRadioButton->isChecked()) {
    searchResults = ParseCodResults(body);
  } else {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
      statusLabel->setText(QString("Parse error: %1").arg(error.errorString()));
      return;
    }
    if (materialsProjectRadioButton->isChecked()) {
      searchResults = ParseMaterialsProjectResults(document);
    } else if (optimadeRadioButton->isChecked()) {
      const OptimadePage page = ParseOptimadeResults(document, reply->url(), currentPage, resultsPerPage);
      searchResults = page.entries;
      nextPageUrl = page.nextPageUrl;
      previousPageUrl = page.previousPageUrl;
      totalPages = page.totalPages;
      hidePagingControls();
    }
  }
  populateResultsTable();
  statusLabel->setText(QString("Found %1 results").arg(searchResults.size()));
  resultCountLabel->setText(QString("%1 results found").arg(searchResults.size()));
}

void TCrystallographicDatabaseSearchWindow::handleNetworkError(QNetworkReply::NetworkError code) {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply || reply != currentReply) return;  // a reply this handler does not own
  qCDebug(lcDatabaseSearch) << "=== NETWORK ERROR HANDLER ===";
  qCDebug(lcDatabaseSearch) << "Network error code:" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
  endSearch();
  const QString errorText = reply->errorString();
  const QString body = QString::fromUtf8(reply->readAll());
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  statusLabel->setText(failureText(reply, code));
  reply->disconnect();
  currentReply = nullptr;
  reply->deleteLater();
  QString log = QString("Network error: %1").arg(errorText);
  if (status > 0) log += QString(" (HTTP %1)").arg(status);
  if (!body.isEmpty()) log += QString("\nServer response: %1").arg(Excerpt(body));
  Report(log);
}

void TCrystallographicDatabaseSearchWindow::performOptimadeSearch() {
  QList<QUrl> endpoints{EndpointUrl(DatabaseService::Nomad)};
  const MaterialsProjectCredentials credentials = readMaterialsProjectCredentials();
  const bool withMp = credentials.present() && !MaterialsProjectCredentialsRefused();
  if (withMp) endpoints << EndpointUrl(DatabaseService::MaterialsProjectOptimade);
  const int limit = allResultsCheckBox->isChecked() ? 500 : maxResultsSpinBox->value();
  sendProviderRequests(endpoints, limit, false);
  searchButton->setText("Searching...");
  statusLabel->setText(QString("Searching %1 OPTIMADE databases (%2)...")
                           .arg(endpoints.size())
                           .arg(withMp ? "NOMAD, Materials Project" : "NOMAD"));
}

void TCrystallographicDatabaseSearchWindow::performMaterialsProjectSearch() {
  if (!readMaterialsProjectCredentials().present() || MaterialsProjectCredentialsRefused()) {
    if (!askForMaterialsProjectCredentials() || !readMaterialsProjectCredentials().present()) {
      statusLabel->setText("The Materials Project needs an API key and e-mail address");
      return;
    }
  }
  const int limit = allResultsCheckBox->isChecked() ? 500 : maxResultsSpinBox->value();
  sendProviderRequests({EndpointUrl(DatabaseService::MaterialsProjectOptimade)}, limit, true);
  searchButton->setText("Cancel");
  statusLabel->setText("Searching Materials Project database");
}

void TCrystallographicDatabaseSearchWindow::sendProviderRequests(const QList<QUrl>& endpoints, int limit,
                                                                 bool materialsProjectOnly) {
  const QString filter = OptimadeFilter(elementsLineEdit->text(), excludeLineEdit->text());
  multiDatabaseResults.clear();
  pendingReplies.clear();
  providerFailures.clear();
  pendingRequests = 0;
  answeredRequests = 0;
  for (QUrl url : endpoints) {
    const bool mp = UrlAtService(url, DatabaseService::MaterialsProjectOptimade);
    QUrlQuery query;
    query.addQueryItem("filter", filter);
    query.addQueryItem("page_limit", QString::number(mp || materialsProjectOnly ? limit : std::min(limit, 50)));
    query.addQueryItem("response_fields",
                       mp ? "id,chemical_formula_reduced,chemical_formula_descriptive,elements,last_modified,"
                            "lattice_vectors,cartesian_site_positions,species_at_sites"
                          : "id,chemical_formula_reduced,chemical_formula_descriptive,elements,space_group_symbol,"
                            "last_modified,immutable_id,structure_features,lattice_vectors,cartesian_site_positions,"
                            "species_at_sites,fractional_site_positions,space_group_symmetry_operations_xyz");
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Quorin/3.0 OPTIMADE Client");
    request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = sendGet(request, mp);
    connect(reply, &QNetworkReply::finished, this, &TCrystallographicDatabaseSearchWindow::handleMultiDatabaseResponse);
    pendingReplies << reply;
    ++pendingRequests;
  }
  isSearching = true;
  enableSearchControls(false);
  searchProgressBar->setRange(0, 0);
  searchProgressBar->show();
}

void TCrystallographicDatabaseSearchWindow::handleMultiDatabaseResponse() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply || !pendingReplies.contains(reply)) return;
  --pendingRequests;
  ++answeredRequests;
  const QUrl url = reply->url();
  const QString provider = ServiceLabel(url);
  if (TooLarge(reply)) {
    providerFailures << QString("%1 sent more than %2 MiB").arg(provider).arg(DatabaseReplyCapBytes() >> 20);
  } else if (reply->error() != QNetworkReply::NoError) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = QString::fromUtf8(reply->readAll());
    qCDebug(lcDatabaseSearch).noquote() << "Database request failed:" << provider << "Error:" << reply->errorString()
                       << "HTTP Status Code:" << status;
    if (!body.isEmpty()) qCDebug(lcDatabaseSearch).noquote() << "Response body:" << Excerpt(body);
    const bool mp = UrlAtService(url, DatabaseService::MaterialsProjectOptimade);
    if (mp && (status == 401 || status == 403)) {
      MarkMaterialsProjectCredentialsRefused();
      providerFailures << QString("the Materials Project refused the API key (HTTP %1)").arg(status);
    } else {
      QString why = status > 0 ? QString("HTTP %1").arg(status) : reply->errorString();
      if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        why = "timeout";
      providerFailures << QString("%1 failed (%2)").arg(provider, why);
    }
  } else {
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonValue data = document.object().value("data");
    if (document.isObject() && data.isArray()) {
      for (const QJsonValue& value : data.toArray()) {
        const DatabaseEntry entry = ParseOptimadeEntry(value.toObject(), url);
        if (!entry.id.isEmpty()) multiDatabaseResults << entry;
      }
    } else {
      // An answer that holds no OPTIMADE data is a failure of that provider too.
      providerFailures << QString("%1 failed (no OPTIMADE data in its answer)").arg(provider);
    }
  }
  reply->disconnect();
  reply->deleteLater();
  pendingReplies.removeAll(reply);
  statusLabel->setText(QString("Received responses from %1 database(s)...").arg(answeredRequests));
  if (pendingRequests <= 0) processMultiDatabaseResults();
}

void TCrystallographicDatabaseSearchWindow::processMultiDatabaseResults() {
  searchResults = MergeDatabaseEntries(multiDatabaseResults);
  endSearch();
  populateResultsTable();
  QString status = materialsProjectRadioButton->isChecked()
                       ? QString("Found %1 unique structures in Materials Project").arg(searchResults.size())
                       : QString("Found %1 unique structures across multiple databases").arg(searchResults.size());
  if (!providerFailures.isEmpty()) {
    status += "; " + providerFailures.join("; ");
    // Every failed provider by name in the log as well, where a long status
    // line cannot cut any of them off.
    Report(QString("Database search: %1 of %2 providers failed:\n  %3\n")
               .arg(providerFailures.size())
               .arg(answeredRequests)
               .arg(providerFailures.join("\n  ")));
  }
  statusLabel->setText(status);
  statusLabel->setToolTip(providerFailures.join("\n"));
  resultCountLabel->setText(QString("%1 Unique results found").arg(searchResults.size()));
  multiDatabaseResults.clear();
  pendingReplies.clear();
  hidePagingControls();
}

void TCrystallographicDatabaseSearchWindow::performOptimadeSearchWithUrl(const QString& pageUrl) {
  if (isSearching) return;
  currentPage = PageFromUrl(pageUrl, resultsPerPage);
  isSearching = true;
  enableSearchControls(false);
  searchProgressBar->setRange(0, 0);
  searchProgressBar->show();
  statusLabel->setText("Searching OPTIMADE databases...");
  QNetworkRequest request{QUrl(pageUrl)};
  request.setRawHeader("User-Agent", "Quorin/1.0");
  request.setRawHeader("Accept", "application/json");
  stopReply(currentReply);
  currentReply = sendGet(request, true);
  connect(currentReply, &QNetworkReply::finished, this, &TCrystallographicDatabaseSearchWindow::handleSearchResponse);
  connect(currentReply, &QNetworkReply::errorOccurred, this,
          &TCrystallographicDatabaseSearchWindow::handleNetworkError);
}

void doCommandSearchDatabase() {
  auto* window = new TCrystallographicDatabaseSearchWindow(nullptr);
  window->show();
  window->raise();
  setRotateIcon();
  SetCurrentTool(9);
}

void InstallDatabaseSearch() { SetDatabaseSearchOpener(&doCommandSearchDatabase); }
