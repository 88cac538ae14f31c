// The structure-database search window against servers of the test on
// 127.0.0.1: the form and its database states, the credentials prompt, the
// COD, OPTIMADE and Materials Project requests, failures, cancelling, and
// where the Materials Project credentials may and may not go.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "app/TQuorinApplication.h"
#include "crystal/ui/database/DatabaseEndpoints.h"
#include "crystal/ui/database/MaterialsProjectCredentials.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "crystal/TCrystal.h"
#include "gui/TTextWindow.h"
#include "gui/TWindowApplication.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingHttpServer.h"
#include "tests/support/TestPaths.h"

namespace {

const char* kKey = "test-key-7f3a9c";
const char* kEmail = "tester@example.invalid";

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QTest::qWait(10);
  return done();
}

// Answers each modal dialog that opens with the given function.
class ModalAnswers {
public:
  explicit ModalAnswers(std::function<void(QWidget*)> answer) : mAnswer(std::move(answer)) {
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        seen << modal->windowTitle();
        mAnswer(modal);
      }
    });
    mTimer.start(20);
  }
  QStringList seen;

private:
  std::function<void(QWidget*)> mAnswer;
  QTimer mTimer;
};

// Presses the button with that text in a modal dialog.
void Press(QWidget* dialog, const char* text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text().remove('&') == text && button->isEnabled()) return button->click();
}

QByteArray NomadPage(const char* id, const char* formula) {
  return QString(R"({"data":[{"id":"%1","attributes":{"chemical_formula_reduced":"%2"}}],"meta":{}})")
      .arg(id, formula)
      .toUtf8();
}

class DatabaseSearchWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    if (LocalTestCertificate().isNull()) GTEST_SKIP() << "openssl could not make the test certificate";
    SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    useEndpoints();
    window = new TCrystallographicDatabaseSearchWindow(nullptr);
  }
  void TearDown() override {
    delete window;
    QTest::qWait(20);
    EXPECT_EQ(RefusedRequestCount(), 0) << "a request went to a host that is not local";
    ClearLocalEndpointsForTests();
  }
  void useEndpoints(int timeoutMs = 1500, const QUrl& mp = {}) {
    LocalEndpoints endpoints;
    endpoints.fallback = cod.origin();
    endpoints.overrides = {{DatabaseService::Nomad, nomad.origin()},
                           {DatabaseService::MaterialsProjectOptimade, mp.isEmpty() ? mpServer.origin() : mp},
                           {DatabaseService::MaterialsProjectRest, mp.isEmpty() ? mpServer.origin() : mp}};
    endpoints.timeoutMs = timeoutMs;
    endpoints.trusted = {LocalTestCertificate().certificate};
    SetLocalEndpointsForTests(endpoints);
  }
  template <class T> T* child(const char* name) { return window->findChild<T*>(name); }
  QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
  QPushButton* button(const char* name) { return child<QPushButton>(name); }
  QString status() { return child<QLabel>("statusLabel")->text(); }
  void choose(const char* radio) { child<QRadioButton>(radio)->click(); }
  bool searchDone() {
    return WaitFor([this] { return !window->searching(); }, 8000);
  }
  void storeCredentials() { storeMaterialsProjectCredentials(kKey, kEmail); }

  RecordingHttpServer cod{RecordingHttpServer::Https};
  RecordingHttpServer nomad{RecordingHttpServer::Https};
  RecordingHttpServer mpServer{RecordingHttpServer::Https};
  TCrystallographicDatabaseSearchWindow* window = nullptr;
};

} // namespace

TEST_F(DatabaseSearchWindowTest, ANewWindowOffersCodWithAllResultsAndNothingToSearch) {
  EXPECT_EQ(window->objectName(), "TCrystallographicDatabaseSearchWindow");
  EXPECT_EQ(window->windowTitle(), "Crystallographic Database Search");
  // 943 x 822 at (200, 200) where the screen has room; on a smaller one it
  // moves up and shrinks to stay on it.
  const QRect area = window->screen()->availableGeometry();
  if (area.width() >= 1143 && area.height() >= 1052) {
    EXPECT_EQ(window->size(), QSize(943, 822));
    EXPECT_EQ(window->pos(), QPoint(200, 200));
  } else {
    EXPECT_TRUE(area.contains(window->pos())) << area.width() << "x" << area.height();
    EXPECT_LE(window->width(), std::max(640, area.width()));
  }
  EXPECT_TRUE(child<QRadioButton>("codRadioButton")->isChecked());
  auto* spin = child<QSpinBox>("maxResultsSpinBox");
  EXPECT_EQ(spin->text(), "All Results");
  EXPECT_FALSE(spin->isEnabled());
  EXPECT_TRUE(child<QCheckBox>("allResultsCheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>("allResultsCheckBox")->isEnabled());
  EXPECT_FALSE(button("searchButton")->isEnabled());
  EXPECT_EQ(status(), "Select a structure to preview");
  EXPECT_EQ(child<QLabel>("resultCountLabel")->text(), "0 results found");
  for (const char* name : {"previousPageButton", "nextPageButton", "goToPageButton", "goToPageSpinBox"})
    EXPECT_TRUE(child<QWidget>(name)->isHidden()) << name;
  for (const char* name : {"downloadCIFButton", "viewCIFTextButton", "loadStructureButton"})
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  // The tab order of the form.
  const char* order[] = {"codRadioButton", "materialsProjectRadioButton", "optimadeRadioButton",
                         "elementsLineEdit", "excludeLineEdit", "formulaLineEdit", "authorLineEdit",
                         "codIdLineEdit", "maxResultsSpinBox", "allResultsCheckBox", "searchButton",
                         "clearButton", "resultsTableView", "downloadCIFButton", "viewCIFTextButton",
                         "loadStructureButton", "cancelButton"};
  QWidget* w = child<QWidget>(order[0]);
  for (std::size_t i = 1; i < std::size(order); ++i) {
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() || w->objectName().startsWith("qt_"));
    EXPECT_EQ(w->objectName(), order[i]);
  }
}

TEST_F(DatabaseSearchWindowTest, OnlyElementsIdOrAuthorEnableTheSearchAndReturnInAnEmptyFormSendsNothing) {
  struct Case {
    const char* field;
    bool enables;
  };
  for (const Case& c : {Case{"elementsLineEdit", true}, Case{"codIdLineEdit", true}, Case{"authorLineEdit", true},
                        Case{"excludeLineEdit", false}, Case{"formulaLineEdit", false}}) {
    edit(c.field)->setText("Si");
    EXPECT_EQ(button("searchButton")->isEnabled(), c.enables) << c.field;
    edit(c.field)->clear();
    EXPECT_FALSE(button("searchButton")->isEnabled()) << c.field;
  }
  for (const char* field : {"elementsLineEdit", "excludeLineEdit", "authorLineEdit", "codIdLineEdit"})
    QTest::keyClick(edit(field), Qt::Key_Return);
  QTest::qWait(100);
  EXPECT_FALSE(window->searching());
  EXPECT_TRUE(cod.requests.isEmpty());
}

TEST_F(DatabaseSearchWindowTest, TheThreeDatabaseStates) {
  storeCredentials();
  ModalAnswers none([](QWidget*) { ADD_FAILURE() << "no dialog expected"; });
  choose("materialsProjectRadioButton");
  EXPECT_EQ(child<QLabel>("codIdLabel")->text(), "MP ID:");
  EXPECT_EQ(edit("codIdLineEdit")->placeholderText(), "e.g., mp-1234");
  EXPECT_TRUE(child<QCheckBox>("allResultsCheckBox")->isEnabled());
  EXPECT_TRUE(child<QCheckBox>("allResultsCheckBox")->isChecked());
  EXPECT_EQ(child<QSpinBox>("maxResultsSpinBox")->text(), "All Results(500)");
  EXPECT_FALSE(child<QSpinBox>("maxResultsSpinBox")->isEnabled());
  EXPECT_EQ(child<QCheckBox>("allResultsCheckBox")->toolTip(), "Routing request through OPTIMADE (no limit)");

  child<QCheckBox>("allResultsCheckBox")->setChecked(false);
  choose("optimadeRadioButton");
  EXPECT_EQ(child<QLabel>("codIdLabel")->text(), "Structure ID:");
  EXPECT_EQ(edit("codIdLineEdit")->placeholderText(), "Database-specific ID");
  EXPECT_EQ(child<QSpinBox>("maxResultsSpinBox")->value(), 100);
  EXPECT_TRUE(child<QSpinBox>("maxResultsSpinBox")->isEnabled());

  choose("codRadioButton");
  EXPECT_EQ(child<QLabel>("codIdLabel")->text(), "COD ID:");
  EXPECT_EQ(child<QSpinBox>("maxResultsSpinBox")->text(), "All Results");
  EXPECT_FALSE(child<QSpinBox>("maxResultsSpinBox")->isEnabled());
  EXPECT_TRUE(child<QCheckBox>("allResultsCheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>("allResultsCheckBox")->isEnabled());
}

TEST_F(DatabaseSearchWindowTest, ThePromptAcceptsOnlyAKeyAndAnEmailAndStoresThemTrimmed) {
  bool checkedBlank = false;
  ModalAnswers answers([&](QWidget* modal) {
    if (modal->windowTitle() == "Message") return Press(modal, "Yes");
    if (modal->windowTitle() != "License Key Entry") return;
    auto* key = modal->findChild<QLineEdit*>("licenseKeyLineEdit");
    auto* email = modal->findChild<QLineEdit*>("emailLineEdit");
    auto* set = modal->findChild<QPushButton*>("setButton");
    if (!checkedBlank) {
      key->setText("   ");
      email->setText(" ");
      EXPECT_FALSE(set->isEnabled());
      QTest::keyClick(key, Qt::Key_Return);  // does nothing
      EXPECT_TRUE(modal->isVisible());
      checkedBlank = true;
    }
    key->setText(QString("  %1 ").arg(kKey));
    email->setText(QString(" %1  ").arg(kEmail));
    EXPECT_TRUE(set->isEnabled());
    EXPECT_TRUE(set->isDefault());
    QTest::keyClick(email, Qt::Key_Return);
  });
  choose("materialsProjectRadioButton");
  EXPECT_EQ(answers.seen.mid(0, 2), (QStringList{"Message", "License Key Entry"}));
  EXPECT_EQ(readMaterialsProjectCredentials().apiKey, kKey);
  EXPECT_EQ(readMaterialsProjectCredentials().email, kEmail);
  EXPECT_EQ(child<QLabel>("codIdLabel")->text(), "MP ID:");
}

TEST_F(DatabaseSearchWindowTest, AnsweringNoKeepsThePreviousFormAndStoresNothing) {
  ModalAnswers answers([](QWidget* modal) { Press(modal, "No"); });
  choose("materialsProjectRadioButton");
  EXPECT_EQ(answers.seen.value(0), "Message");
  EXPECT_EQ(child<QLabel>("codIdLabel")->text(), "COD ID:");
  EXPECT_TRUE(button("searchButton")->isEnabled());
  EXPECT_FALSE(readMaterialsProjectCredentials().present());
}

// A keyring that never answers.
class DeadKeyring : public CredentialStore {
public:
  bool read(const QString&, QString& text) override {
    text.clear();
    return false;
  }
  bool write(const QString&, const QString&) override { return false; }
  bool clear(const QString&) override { return false; }
};

TEST_F(DatabaseSearchWindowTest, WithoutAKeyringTheCredentialsServeThisRunOnlyAndTheUserIsTold) {
  SetCredentialStore(std::make_unique<DeadKeyring>());
  ModalAnswers answers([](QWidget* modal) {
    if (modal->windowTitle() == "Message") return Press(modal, "Yes");
    modal->findChild<QLineEdit*>("licenseKeyLineEdit")->setText(kKey);
    modal->findChild<QLineEdit*>("emailLineEdit")->setText(kEmail);
    Press(modal, "Set");
  });
  choose("materialsProjectRadioButton");
  EXPECT_TRUE(status().startsWith("No keyring answered")) << status().toStdString();
  EXPECT_TRUE(CredentialsKeptForThisRunOnly());
  EXPECT_EQ(readMaterialsProjectCredentials().apiKey, kKey);  // for this run
  QSettings().sync();
  QFile settings(QSettings().fileName());
  if (settings.open(QIODevice::ReadOnly)) EXPECT_FALSE(settings.readAll().contains(kKey));
}

TEST_F(DatabaseSearchWindowTest, AMaterialsProjectSearchWithoutCredentialsAsksAndSendsNothingWithout) {
  ModalAnswers answers([](QWidget* modal) { Press(modal, "No"); });
  choose("materialsProjectRadioButton");  // No: the radio button stays chosen
  ASSERT_TRUE(child<QRadioButton>("materialsProjectRadioButton")->isChecked());
  edit("elementsLineEdit")->setText("Si");
  window->searchButtonClicked();
  EXPECT_EQ(answers.seen.size(), 2);  // asked again at the search
  EXPECT_FALSE(window->searching());
  EXPECT_EQ(status(), "The Materials Project needs an API key and e-mail address");
  QTest::qWait(100);
  EXPECT_TRUE(mpServer.requests.isEmpty());
}

TEST_F(DatabaseSearchWindowTest, CodRequestsCarryTheQueryAndHeadersAndTheirRepliesFillTheTable) {
  struct Case {
    const char* elements;
    const char* exclude;
    bool limit;
    QStringList items;
  };
  const Case cases[] = {
      {"Fe, O,,Si", "", false, {"el1=Fe", "el2=O", "el3=Si"}},
      {"H,He,Li,Be,B,C,N,O,F", "", false, {"el1=H", "el2=He", "el3=Li", "el4=Be", "el5=B", "el6=C", "el7=N", "el8=O"}},
      {"Si", "H,C,N,O,S", false, {"el1=Si", "nel1=H", "nel2=C", "nel3=N", "nel4=O"}},
      {"Si", "", true, {"el1=Si", "limit=100"}},
  };
  cod.handler = [](const RecordedRequest&) {
    return CannedReply::Json(R"([{"file":"1000041","formula":"O2 Si","sg":"P 32 2 1"}])");
  };
  for (const Case& c : cases) {
    window->clearSearchClicked();  // unticks "All Results": the limit is 100
    if (!c.limit) child<QCheckBox>("allResultsCheckBox")->setChecked(true);
    edit("formulaLineEdit")->setText("SiO2");  // never sent
    edit("elementsLineEdit")->setText(c.elements);
    edit("excludeLineEdit")->setText(c.exclude);
    const int before = cod.requests.size();
    QTest::keyClick(edit("elementsLineEdit"), Qt::Key_Return);
    ASSERT_TRUE(searchDone());
    ASSERT_EQ(cod.requests.size(), before + 1);
    const RecordedRequest& r = cod.requests.last();
    EXPECT_EQ(r.path, "/cod/result");
    QStringList items;
    for (const auto& [k, v] : r.query.queryItems(QUrl::FullyDecoded)) items << k + "=" + v;
    EXPECT_EQ(items, c.items) << c.elements;
    EXPECT_EQ(r.header("User-Agent"), "Quorin/3.0");
    EXPECT_EQ(r.header("Accept"), "application/x-cif,text/plain");
  }
  EXPECT_EQ(status(), "Found 1 results");

  struct Reply {
    CannedReply reply;
    QStringList ids;
  };
  const Reply replies[] = {
      {CannedReply::Json(R"([{"file":"1000041"},{"id":"9008568"}])"), {"1000041", "9008568"}},
      {CannedReply::Html(R"(<tr><td><a href="/cod/9000000.cif">x</a></td><td>Fe2 O3</td></tr>)"), {"9000000"}},
      {CannedReply::Html("<p>9000001.cif 9000001.cif</p>"), {"9000001", "9000001"}},
      {CannedReply::Html("<p>nothing</p>"), {}},
  };
  for (const Reply& c : replies) {
    cod.handler = [&](const RecordedRequest&) { return c.reply; };
    window->searchButtonClicked();
    ASSERT_TRUE(searchDone());
    QStringList ids;
    for (const DatabaseEntry& e : window->results()) ids << e.id;
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(child<QTableView>("resultsTableView")->model()->rowCount(), c.ids.size());
  }
  EXPECT_EQ(status(), "Found 0 results");
}

TEST_F(DatabaseSearchWindowTest, FailedCodSearchesSayWhatHappened) {
  CapturingMessageSink log;
  edit("elementsLineEdit")->setText("Si");
  // Nothing listens.
  quint16 deadPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    deadPort = probe.serverPort();
  }
  LocalEndpoints dead;
  dead.fallback = QUrl(QString("https://127.0.0.1:%1").arg(deadPort));
  dead.trusted = {LocalTestCertificate().certificate};
  SetLocalEndpointsForTests(dead);
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  EXPECT_EQ(status(), "COD server refused connection. Server may be down for maintenance.");

  useEndpoints(300);
  cod.handler = [](const RecordedRequest&) { return CannedReply::Stalled(); };
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  EXPECT_EQ(status(), "COD server is not responding (timeout). Please try again later.");

  const QByteArray longBody = "boom " + QByteArray(2000, 'x') + "TAIL";
  cod.handler = [&](const RecordedRequest&) { return CannedReply::Status(500, longBody); };
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  EXPECT_TRUE(status().startsWith("Network Error: ")) << status().toStdString();
  EXPECT_TRUE(log.log().contains("(HTTP 500)")) << log.log().toStdString();
  EXPECT_TRUE(log.log().contains("Server response: boom"));
  EXPECT_FALSE(log.log().contains("TAIL"));  // the body is cut
  EXPECT_TRUE(button("searchButton")->isEnabled());
  EXPECT_EQ(button("searchButton")->text(), "Search Database");

  // A reply over the size cap is stopped and said so.
  LocalEndpoints small;
  small.fallback = cod.origin();
  small.capBytes = 1000;
  small.trusted = {LocalTestCertificate().certificate};
  SetLocalEndpointsForTests(small);
  cod.handler = [](const RecordedRequest&) { return CannedReply::Json("[" + QByteArray(200000, ' ') + "]"); };
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  EXPECT_TRUE(status().contains("was larger than")) << status().toStdString();
}

TEST_F(DatabaseSearchWindowTest, OptimadeFiltersAndPageLimits) {
  storeCredentials();
  choose("optimadeRadioButton");
  struct Case {
    const char* elements;
    const char* exclude;
    bool all;
    const char* filter;
    const char* nomadLimit;
    const char* mpLimit;
  };
  const Case cases[] = {
      {"", "H", false, R"((NOT elements HAS "H"))", "50", "100"},
      {"Si,O", "", true, R"((elements HAS "Si" AND elements HAS "O"))", "50", "500"},
  };
  for (const Case& c : cases) {
    edit("elementsLineEdit")->setText(c.elements);
    edit("excludeLineEdit")->setText(c.exclude);
    edit("codIdLineEdit")->setText("x");  // enables the search with no elements
    child<QCheckBox>("allResultsCheckBox")->setChecked(c.all);
    if (!c.all) child<QSpinBox>("maxResultsSpinBox")->setValue(100);
    window->searchButtonClicked();
    ASSERT_TRUE(searchDone());
    ASSERT_FALSE(nomad.requests.isEmpty());
    ASSERT_FALSE(mpServer.requests.isEmpty());
    EXPECT_EQ(nomad.requests.last().query.queryItemValue("filter", QUrl::FullyDecoded), c.filter);
    EXPECT_EQ(nomad.requests.last().query.queryItemValue("page_limit"), c.nomadLimit);
    EXPECT_EQ(mpServer.requests.last().query.queryItemValue("page_limit"), c.mpLimit);
    EXPECT_EQ(nomad.requests.last().path, "/prod/rae/optimade/v1/structures");
    EXPECT_EQ(mpServer.requests.last().path, "/v1/structures");
    EXPECT_EQ(nomad.requests.last().header("User-Agent"), "Quorin/3.0 OPTIMADE Client");
  }
  // An empty element form asks for small structures.
  edit("elementsLineEdit")->clear();
  edit("excludeLineEdit")->clear();
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  EXPECT_EQ(nomad.requests.last().query.queryItemValue("filter", QUrl::FullyDecoded), "nelements<=5");

  choose("materialsProjectRadioButton");
  child<QCheckBox>("allResultsCheckBox")->setChecked(false);
  child<QSpinBox>("maxResultsSpinBox")->setValue(20);
  const int nomadBefore = nomad.requests.size();
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  EXPECT_EQ(mpServer.requests.last().query.queryItemValue("page_limit"), "20");
  EXPECT_EQ(nomad.requests.size(), nomadBefore);
  EXPECT_EQ(status(), "Found 0 unique structures in Materials Project");
}

TEST_F(DatabaseSearchWindowTest, WithoutCredentialsOnlyNomadIsAskedAndTheStatusSaysSo) {
  nomad.handler = [](const RecordedRequest&) { return CannedReply::Stalled(); };
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Si");
  window->searchButtonClicked();
  EXPECT_EQ(status(), "Searching 1 OPTIMADE databases (NOMAD)...");
  EXPECT_EQ(button("searchButton")->text(), "Searching...");
  window->searchButtonClicked();  // cancels
  EXPECT_EQ(status(), "Search cancelled");
  EXPECT_TRUE(mpServer.requests.isEmpty());
}

TEST_F(DatabaseSearchWindowTest, CredentialsReachOnlyTheMaterialsProjectsHttpsOrigin) {
  storeCredentials();
  const QByteArray key(kKey), email(kEmail);
  // The Materials Project redirects to NOMAD's port: another origin.
  const QString elsewhere = nomad.origin().toString() + "/prod/rae/optimade/v1/structures?stolen=1";
  mpServer.handler = [&](const RecordedRequest&) { return CannedReply::RedirectTo(elsewhere); };
  nomad.handler = [](const RecordedRequest&) { return CannedReply::Json(NomadPage("n-1", "Si")); };
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Si");
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  ASSERT_EQ(mpServer.requests.size(), 1);
  EXPECT_EQ(mpServer.requests[0].header("X-API-KEY"), key);
  EXPECT_EQ(mpServer.requests[0].header("X-USER-EMAIL"), email);
  for (const RecordedRequest& r : nomad.requests) EXPECT_FALSE(r.query.hasQueryItem("stolen"));  // not followed
  EXPECT_FALSE(nomad.allRequestBytes().contains(key));
  EXPECT_FALSE(nomad.allRequestBytes().contains(email));
  EXPECT_EQ(window->results().size(), 1);  // NOMAD's

  // The Materials Project on plain HTTP gets nothing secret.
  RecordingHttpServer plain(RecordingHttpServer::Http);
  useEndpoints(1500, plain.origin());
  choose("materialsProjectRadioButton");
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  ASSERT_EQ(plain.requests.size(), 1);
  EXPECT_FALSE(plain.allRequestBytes().contains(key));
  EXPECT_FALSE(plain.allRequestBytes().contains(email));
  EXPECT_FALSE(cod.allRequestBytes().contains(key));
}

TEST_F(DatabaseSearchWindowTest, ARefusedKeyKeepsNomadsResultsAndIsAskedForAgain) {
  storeCredentials();
  mpServer.handler = [](const RecordedRequest&) { return CannedReply::Status(401, R"({"detail":"bad key"})"); };
  nomad.handler = [](const RecordedRequest&) { return CannedReply::Json(NomadPage("n-1", "SiO2")); };
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Si");
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  ASSERT_EQ(window->results().size(), 1);
  EXPECT_EQ(window->results()[0].database, "OPTIMADE (NOMAD)");
  EXPECT_TRUE(status().contains("refused the API key (HTTP 401)")) << status().toStdString();

  ModalAnswers answers([](QWidget* modal) { Press(modal, "No"); });
  choose("materialsProjectRadioButton");
  EXPECT_EQ(answers.seen.value(0), "Message");
}

// With every provider failing, each is named, in the status line and the
// log; the requests and replies are traced only when the trace is asked for.
TEST_F(DatabaseSearchWindowTest, EveryFailedProviderIsNamedAndNothingIsTracedUnasked) {
  storeCredentials();
  mpServer.handler = [](const RecordedRequest&) { return CannedReply::Status(500, "down"); };
  nomad.handler = [](const RecordedRequest&) { return CannedReply::Json(R"({"errors":[]})"); };
  static QStringList traced;
  traced.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                             const QString& text) {
    if (type == QtDebugMsg) traced << text;
  });
  CapturingMessageSink sink;
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Si");
  window->searchButtonClicked();
  const bool done = searchDone();
  qInstallMessageHandler(previous);
  ASSERT_TRUE(done);
  EXPECT_TRUE(window->results().isEmpty());
  for (const char* failure : {"Materials Project failed (HTTP 500)", "NOMAD failed (no OPTIMADE data in its answer)"}) {
    EXPECT_TRUE(status().contains(failure)) << failure << ": " << status().toStdString();
    EXPECT_TRUE(sink.log().contains(failure)) << failure << ": " << sink.log().toStdString();
  }
  for (const QString& line : traced) {
    EXPECT_FALSE(line.contains("http")) << line.toStdString();
    EXPECT_FALSE(line.contains("NETWORK ERROR HANDLER")) << line.toStdString();
  }
}

TEST_F(DatabaseSearchWindowTest, AStalledProviderEndsAtTheTimeoutAndCancelStopsEveryReply) {
  storeCredentials();
  useEndpoints(400);
  mpServer.handler = [](const RecordedRequest&) { return CannedReply::Stalled(); };
  nomad.handler = [](const RecordedRequest&) { return CannedReply::Json(NomadPage("n-1", "Si")); };
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Si");
  // The stalled reply ends at the 0.4 s time-out set here, well within the
  // time searchDone waits (a time-out left at the program's default would
  // not).
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  EXPECT_EQ(window->results().size(), 1);
  EXPECT_TRUE(status().contains("Materials Project failed (timeout)")) << status().toStdString();

  // Both stall; Cancel ends the search and no handler runs afterwards.
  nomad.handler = mpServer.handler;
  useEndpoints(30000);
  window->searchButtonClicked();
  ASSERT_TRUE(WaitFor([&] { return nomad.requests.size() == 2 && mpServer.requests.size() == 2; }));
  window->searchButtonClicked();
  EXPECT_FALSE(window->searching());
  EXPECT_EQ(status(), "Search cancelled");
  QTest::qWait(300);
  EXPECT_EQ(status(), "Search cancelled");
  EXPECT_EQ(button("searchButton")->text(), "Search Database");
}

TEST_F(DatabaseSearchWindowTest, ClosingTheWindowStopsItsRequests) {
  storeCredentials();
  nomad.handler = [](const RecordedRequest&) { return CannedReply::Stalled(); };
  mpServer.handler = nomad.handler;
  useEndpoints(30000);
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Si");
  window->searchButtonClicked();
  ASSERT_TRUE(WaitFor([&] { return !nomad.requests.isEmpty() && !mpServer.requests.isEmpty(); }));
  QPointer<TCrystallographicDatabaseSearchWindow> closing = window;
  window->close();  // deleted on close
  window = nullptr;
  ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }));
  QTest::qWait(200);  // no slot of the deleted window runs (the sanitizer build checks)
}

TEST_F(DatabaseSearchWindowTest, ACrossOriginNextLinkOfAPageIsNotFollowed) {
  choose("optimadeRadioButton");
  nomad.handler = [this](const RecordedRequest&) {
    return CannedReply::Json(QString(R"({"data":[{"id":"a"}],"links":{"next":"%1/v1?page_offset=10"}})")
                                 .arg(cod.origin().toString())
                                 .toUtf8());
  };
  window->performOptimadeSearchWithUrl(nomad.origin().toString() + "/v1/structures?page_offset=20");
  EXPECT_EQ(window->page(), 3);
  ASSERT_TRUE(searchDone());
  EXPECT_EQ(window->results().size(), 1);
  EXPECT_TRUE(window->nextPage().isEmpty());
}

TEST_F(DatabaseSearchWindowTest, NoOutputLogOrSettingsFileHoldsTheCredentials) {
  // Everything the process writes in a full round: debug trace, log window,
  // standard output and error.
  QTemporaryFile output;
  ASSERT_TRUE(output.open());
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1), savedErr = dup(2);
  dup2(output.handle(), 1);
  dup2(output.handle(), 2);
  static QString trace;
  trace.clear();
  // The request trace asked for, as a user chasing a failure would.
  QLoggingCategory::setFilterRules("quorin.database.debug=true");
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { trace += text + "\n"; });
  CapturingMessageSink log;

  storeCredentials();
  mpServer.handler = [](const RecordedRequest&) { return CannedReply::Status(403, "denied"); };
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Si");
  window->searchButtonClicked();
  const bool done = searchDone();
  ModalAnswers answers([](QWidget* modal) { Press(modal, "No"); });
  choose("materialsProjectRadioButton");  // asks again
  window->performOptimadeSearchWithUrl(mpServer.origin().toString() + "/v1/structures");
  const bool pageDone = searchDone();

  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules("quorin.database.debug=false");
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  EXPECT_TRUE(done && pageDone);
  EXPECT_TRUE(trace.contains("(hidden)")) << trace.toStdString();
  output.seek(0);
  QSettings().sync();
  QFile settings(QSettings().fileName());
  settings.open(QIODevice::ReadOnly);
  const QByteArray everything = output.readAll() + trace.toUtf8() + log.log().toUtf8() + settings.readAll();
  EXPECT_FALSE(everything.contains(kKey));
  EXPECT_FALSE(everything.contains(kEmail));
  EXPECT_EQ(mpServer.requests.last().header("X-API-KEY"), kKey);  // it was sent where it belongs
}

TEST_F(DatabaseSearchWindowTest, FileMenuOpensANewSearchWindow) {
  InstallDatabaseSearch();
  QAction* action = TestApplication()->FindAction("actionSearch_Structure_Database");
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isEnabled());
  const auto visibleWindows = [] {
    QList<TCrystallographicDatabaseSearchWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = qobject_cast<TCrystallographicDatabaseSearchWindow*>(w); s && s->isVisible()) found << s;
    return found;
  };
  const int before = int(visibleWindows().size());
  ASSERT_NE(DatabaseSearchOpener(), nullptr);
  action->trigger();
  TCrystallographicDatabaseSearchWindow* opened = nullptr;
  for (TCrystallographicDatabaseSearchWindow* s : visibleWindows())
    if (s != window) opened = s;
  const int after = int(visibleWindows().size());
  EXPECT_EQ(after, before + 1);
  ASSERT_NE(opened, nullptr);
  delete opened;
}

// Runs inside a session bus with an unlocked gnome-keyring (started by the
// test below): the credentials go to the keyring and come back.
TEST(KeychainCredentials, WrittenAndReadThroughTheDesktopKeyring) {
  if (qEnvironmentVariableIsSet("QUORIN_KEYRING_CHILD")) {
    TestApplication();
    auto store = std::make_unique<KeychainCredentialStore>("Quorin-test");
    KeychainCredentialStore* keyring = store.get();
    SetCredentialStore(std::move(store));
    ASSERT_TRUE(storeMaterialsProjectCredentials(kKey, kEmail)) << "the keyring refused the credentials";
    QString text;
    ASSERT_TRUE(keyring->read("MaterialsProject/apiKey", text));
    EXPECT_EQ(text, kKey);
    ASSERT_TRUE(keyring->read("MaterialsProject/email", text));
    EXPECT_EQ(text, kEmail);
    SetCredentialStore(std::make_unique<KeychainCredentialStore>("Quorin-test"));
    EXPECT_EQ(readMaterialsProjectCredentials().apiKey, kKey);  // a fresh read
    clearMaterialsProjectCredentials();
    SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    return;
  }
  const QString session = QStandardPaths::findExecutable("dbus-run-session");
  const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
  if (session.isEmpty() || daemon.isEmpty()) GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QUORIN_KEYRING_CHILD", "1");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const QString script = QString("echo test | %1 --unlock --components=secrets >/dev/null 2>&1 || exit 77; "
                                 "exec '%2' --gtest_filter=KeychainCredentials.*")
                             .arg(daemon, QCoreApplication::applicationFilePath());
  child.start(session, {"--", "sh", "-c", script});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(child.readAll());
  if (child.exitCode() == 77) GTEST_SKIP() << "gnome-keyring could not start: " << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// ---- the selected result: preview, save, view and load ----

namespace {

// A halite CIF file, shared with the structure display's tests.
QByteArray HaliteCif() {
  QFile file(SourceTreePath("tests/crystal/ui/fixtures/halite.cif"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
const QByteArray kNaClCif = HaliteCif();

const char kMaterialsProjectSummary[] = R"({"data":[{"structure":{
  "lattice":{"a":3.98911,"b":3.98911,"c":3.98911,"alpha":60.0,"beta":60.0,"gamma":60.0},
  "sites":[{"species":[{"element":"Na"}],"abc":[0,0,0]},{"species":[{"element":"Cl"}],"abc":[0.5,0.5,0.5]}]}}]})";

// The files the windows keep in the temporary folder.
QStringList QuorinTemporaryFiles() {
  return QDir(QDir::tempPath()).entryList({"quorin_*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Captures what the load button opens.
struct OpenedStructures {
  OpenedStructures() {
    SetDatabaseStructureOpeners({[this](const QString& path) {
                                   paths << path;
                                   QFile file(path);
                                   if (file.open(QIODevice::ReadOnly)) texts << file.readAll();
                                 },
                                 [this](TCrystal* crystal) { crystals << crystal; }});
  }
  ~OpenedStructures() { SetDatabaseStructureOpeners({}); }
  QStringList paths;
  QList<QByteArray> texts;
  QList<TCrystal*> crystals;
};

}  // namespace

class DatabaseResultDataTest : public DatabaseSearchWindowTest {
protected:
  void SetUp() override {
    DatabaseSearchWindowTest::SetUp();
    if (IsSkipped()) return;
    // A temporary folder of this test's own, so that the other test programs
    // running at once leave nothing in what it looks at.
    savedTemp = qgetenv("TMPDIR");
    privateTemp = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(privateTemp->isValid());
    qputenv("TMPDIR", QFile::encodeName(privateTemp->path()));
    before = QuorinTemporaryFiles();
    cod.handler = [this](const RecordedRequest& r) {
      if (r.path == "/cod/result")
        return CannedReply::Json(R"([{"file":"1000041","formula":"Na Cl","mineral":"halite"},
                                     {"file":"9000001","formula":"Cl Na","mineral":"a/b: c?"}])");
      return codFile(r);
    };
  }
  void TearDown() override {
    if (!IsSkipped()) {
      delete window;
      window = nullptr;
      QTest::qWait(20);
      EXPECT_EQ(QuorinTemporaryFiles(), before) << "a temporary file was left behind";
      if (savedTemp.isEmpty())
        qunsetenv("TMPDIR");
      else
        qputenv("TMPDIR", savedTemp);
      privateTemp.reset();
    }
    DatabaseSearchWindowTest::TearDown();
  }
  void searchCod() {
    edit("elementsLineEdit")->setText("Na");
    window->searchButtonClicked();
    ASSERT_TRUE(searchDone());
    ASSERT_EQ(window->results().size(), 2);
  }
  QTableView* table() { return child<QTableView>("resultsTableView"); }
  void selectRow(int row) { table()->selectRow(row); }
  bool previewed() {
    return WaitFor([this] { return window->previewedCrystal() != nullptr; });
  }
  std::function<CannedReply(const RecordedRequest&)> codFile = [](const RecordedRequest&) {
    CannedReply reply = CannedReply::Json(kNaClCif);
    reply.contentType = "chemical/x-cif";
    return reply;
  };
  QStringList before;
  QByteArray savedTemp;
  std::unique_ptr<QTemporaryDir> privateTemp;
};

TEST_F(DatabaseResultDataTest, SelectingARowPreviewsTheEntryItShowsWithOneRequest) {
  searchCod();
  selectRow(0);
  ASSERT_TRUE(previewed()) << status().toStdString();
  EXPECT_EQ(status(), "Structure loaded successfully");
  EXPECT_EQ(QString(window->previewedCrystal()->mName), "halite");
  for (const char* name : {"downloadCIFButton", "viewCIFTextButton", "loadStructureButton"})
    EXPECT_TRUE(button(name)->isEnabled()) << name;
  ASSERT_EQ(cod.requests.size(), 2);
  const RecordedRequest& preview = cod.requests.last();
  EXPECT_EQ(preview.path, "/cod/1000041.cif");
  EXPECT_EQ(preview.header("User-Agent"), "Quorin/3.0");
  EXPECT_EQ(preview.header("Accept"), "text/plain, application/x-cif, */*");
  EXPECT_FALSE(preview.hasHeader("X-API-KEY"));

  // Sorted by formula (descending), the first row shows the other entry.
  table()->sortByColumn(1, Qt::AscendingOrder);
  table()->clearSelection();
  EXPECT_EQ(window->previewedCrystal(), nullptr);
  EXPECT_EQ(status(), "Select a structure to preview");
  for (const char* name : {"downloadCIFButton", "viewCIFTextButton", "loadStructureButton"})
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  selectRow(0);
  ASSERT_TRUE(previewed());
  EXPECT_EQ(window->getSelectedEntry().id, "9000001");
  EXPECT_EQ(cod.requests.last().path, "/cod/9000001.cif");
}

TEST_F(DatabaseResultDataTest, ANewSelectionReleasesThePreviewStillDownloading) {
  searchCod();
  codFile = [](const RecordedRequest& r) {
    return r.path == "/cod/1000041.cif" ? CannedReply::Stalled() : CannedReply::Json(kNaClCif);
  };
  useEndpoints(30000);
  selectRow(0);
  ASSERT_TRUE(WaitFor([&] { return cod.requests.size() == 2; }));
  selectRow(1);
  ASSERT_TRUE(previewed());
  EXPECT_EQ(window->getSelectedEntry().id, "9000001");
  QTest::qWait(100);  // the stalled reply was aborted: nothing more arrives
  EXPECT_EQ(QString(window->previewedCrystal()->mName), "a/b: c?");
}

TEST_F(DatabaseResultDataTest, PreviewFailuresClearThePreviewAndSayWhy) {
  searchCod();
  struct Case {
    CannedReply reply;
    const char* status;
  };
  const Case cases[] = {
      {CannedReply::Status(404, "gone"), "Error loading structure:"},
      {CannedReply::Json(""), "Empty response received"},
      {CannedReply::Json(R"({"meta":{}})"), "Failed to convert JSON structure data to CIF"},
  };
  int row = 0;
  for (const Case& c : cases) {
    codFile = [&](const RecordedRequest&) { return c.reply; };
    selectRow(row);
    ASSERT_TRUE(WaitFor([&] { return status().startsWith(c.status); })) << status().toStdString();
    EXPECT_EQ(window->previewedCrystal(), nullptr);
    row = 1 - row;
  }
}

TEST_F(DatabaseResultDataTest, SavingWritesTheDownloadThroughAFileThatReplacesTheTargetWhenComplete) {
  searchCod();
  QTemporaryDir folder;
  QSettings().setValue("simulation/opendirectory", folder.path());
  QString proposed, chosen = folder.filePath("saved.cif");
  static QString* sProposed = nullptr;
  static QString* sChosen = nullptr;
  sProposed = &proposed;
  sChosen = &chosen;
  struct Restore {
    TCrystallographicDatabaseSearchWindow::SavePathQuestion previous = TCrystallographicDatabaseSearchWindow::sSavePathQuestion;
    ~Restore() {
      TCrystallographicDatabaseSearchWindow::sSavePathQuestion = previous;
      QSettings().remove("simulation/opendirectory");
    }
  } restore;
  TCrystallographicDatabaseSearchWindow::sSavePathQuestion = [](QWidget*, const QString&, const QString& p,
                                                                const QString&) {
    *sProposed = p;
    return *sChosen;
  };
  ModalAnswers ok([](QWidget* dialog) { Press(dialog, "OK"); });
  selectRow(1);
  ASSERT_TRUE(previewed());
  button("downloadCIFButton")->click();
  ASSERT_TRUE(WaitFor([&] { return status().startsWith("CIF file saved to:"); })) << status().toStdString();
  EXPECT_EQ(proposed, folder.filePath("a_b__c__9000001.cif"));
  QFile saved(chosen);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray(kNaClCif));
  saved.close();
  const RecordedRequest& request = cod.requests.last();
  EXPECT_EQ(request.path, "/cod/9000001.cif");
  EXPECT_FALSE(request.hasHeader("Accept"));

  // A cut download (reported by the network error handler) and an empty one
  // leave the saved file as it was.
  for (const CannedReply& reply : {CannedReply::Closed(), CannedReply::Json("")}) {
    codFile = [&](const RecordedRequest&) { return reply; };
    button("downloadCIFButton")->click();
    ASSERT_EQ(status(), "Downloading CIF file...");
    ASSERT_TRUE(WaitFor([&] { return status() != "Downloading CIF file..."; }));
    EXPECT_TRUE(status().startsWith("Network Error") || status() == "Empty CIF file received")
        << status().toStdString();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(kNaClCif));
    saved.close();
  }

  // A folder that cannot be written: the message, and no file.
  codFile = [](const RecordedRequest&) { return CannedReply::Json(kNaClCif); };
  chosen = folder.filePath("missing/folder/x.cif");
  button("downloadCIFButton")->click();
  ASSERT_TRUE(WaitFor([&] { return status() == "Could not create CIF file"; })) << status().toStdString();
  EXPECT_TRUE(ok.seen.contains("Save Error"));
  EXPECT_FALSE(QFile::exists(chosen));
  if (geteuid() != 0) {  // root writes into read-only folders
    QDir(folder.path()).mkdir("locked");
    QFile::setPermissions(folder.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    chosen = folder.filePath("locked/x.cif");
    button("downloadCIFButton")->click();
    ASSERT_TRUE(WaitFor([&] { return status() == "Could not create CIF file"; }));
    EXPECT_TRUE(QDir(folder.filePath("locked")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

TEST_F(DatabaseResultDataTest, ViewingShowsTheDataAsTextUntilItsWindowCloses) {
  searchCod();
  selectRow(0);
  ASSERT_TRUE(previewed());
  struct Case {
    QByteArray body;
    const char* title;
    const char* starts;
  };
  const Case cases[] = {
      {kNaClCif, "CIF_halite", "data_halite"},
      {R"({"data":[1,2]})", "JSON_halite", "{\n    \"data\": ["},
      {"{not json", "Structure Data_halite", "{not json"},
  };
  for (const Case& c : cases) {
    codFile = [&](const RecordedRequest&) { return CannedReply::Json(c.body); };
    button("viewCIFTextButton")->click();
    ASSERT_TRUE(WaitFor([&] { return status() == "Data file displayed successfully"; })) << c.title;
    QPointer<TTextWindow> text;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<TTextWindow*>(w); t && t->windowTitle() == c.title) text = t;
    ASSERT_TRUE(text) << c.title;
    EXPECT_TRUE(text->GetText().startsWith(c.starts)) << text->GetText().toStdString();
    EXPECT_NE(QuorinTemporaryFiles(), before);
    text->close();
    ASSERT_TRUE(WaitFor([&] { return text.isNull(); }));
    child<QLabel>("statusLabel")->setText("");
  }
  EXPECT_EQ(cod.requests.last().header("Accept"), "text/plain, application/x-cif, */*");
}

TEST_F(DatabaseResultDataTest, LoadingOpensThePreviewedCrystalOrTheDownloadedFile) {
  OpenedStructures opened;
  ModalAnswers answers([](QWidget* dialog) {
    Press(dialog, "OK");
    Press(dialog, "No");  // the offer to show a file that gives no crystal
  });
  button("loadStructureButton")->setEnabled(true);
  button("loadStructureButton")->click();
  ASSERT_TRUE(WaitFor([&] { return answers.seen.contains("No Selection"); }));

  searchCod();
  selectRow(0);
  ASSERT_TRUE(previewed());
  const int requests = cod.requests.size();
  button("loadStructureButton")->click();
  ASSERT_EQ(opened.crystals.size(), 1);
  EXPECT_EQ(opened.crystals[0], window->previewedCrystal());  // the window keeps its own
  EXPECT_EQ(status(), "Crystal structure loaded successfully");
  EXPECT_EQ(cod.requests.size(), requests);

  // Without a preview the data is requested and opened from a file.
  codFile = [](const RecordedRequest& r) {
    return CannedReply::Json(r.path == "/cod/9000001.cif" ? QByteArray("data_x\n") : QByteArray(kNaClCif));
  };
  selectRow(1);
  ASSERT_TRUE(WaitFor([&] { return status() == "Error parsing CIF file"; })) << status().toStdString();
  QTest::qWait(200);  // the question is answered
  ASSERT_EQ(window->previewedCrystal(), nullptr);
  button("loadStructureButton")->click();
  ASSERT_TRUE(WaitFor([&] { return opened.paths.size() == 1; }));
  EXPECT_EQ(opened.texts[0], "data_x\n");
  EXPECT_FALSE(QFile::exists(opened.paths[0]));  // removed after reading
  EXPECT_EQ(cod.requests.last().path, "/cod/9000001.cif");
}

TEST_F(DatabaseResultDataTest, MaterialsProjectDataCarriesTheKeyButNeverTheEmail) {
  storeCredentials();
  const QByteArray key(kKey), email(kEmail);
  mpServer.handler = [](const RecordedRequest& r) {
    if (r.path.contains("summary")) return CannedReply::Json(kMaterialsProjectSummary);
    return CannedReply::Json(R"({"data":[{"id":"mp-22862","attributes":{"chemical_formula_reduced":"NaCl"}}]})");
  };
  nomad.handler = [](const RecordedRequest&) { return CannedReply::Json(R"({"data":[]})"); };
  choose("optimadeRadioButton");
  edit("elementsLineEdit")->setText("Na");
  window->searchButtonClicked();
  ASSERT_TRUE(searchDone());
  ASSERT_EQ(window->results().size(), 1);
  EXPECT_EQ(window->results()[0].database, "Materials Project (OPTIMADE)");
  const int searchRequests = mpServer.requests.size();
  selectRow(0);
  ASSERT_TRUE(previewed()) << status().toStdString();
  EXPECT_EQ(window->previewedCrystal()->mNumAtoms > 0, true);
  ModalAnswers ok([](QWidget* dialog) { Press(dialog, "OK"); });
  button("viewCIFTextButton")->click();
  ASSERT_TRUE(WaitFor([&] { return status() == "Data file displayed successfully"; }));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<TTextWindow*>(w)) t->close();
  QTest::qWait(20);
  ASSERT_GE(mpServer.requests.size(), searchRequests + 2);
  for (int i = searchRequests; i < mpServer.requests.size(); ++i) {
    const RecordedRequest& r = mpServer.requests[i];
    EXPECT_EQ(r.header("X-API-KEY"), key) << r.path.toStdString();
    EXPECT_EQ(r.header("User-Agent"), "Quorin/3.0");
    EXPECT_FALSE(r.raw.contains(email)) << r.path.toStdString();
  }
}
