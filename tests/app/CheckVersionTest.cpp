// The update check against an HTTP server of the test on 127.0.0.1: what is
// asked, which answers bring the notice (once per run), and what its buttons
// open (the browser is intercepted).

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "app/TUpdateApplicationDialog.h"
#include "app/UpdateCheck.h"
#include "app/VersionChecker.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/RecordingHttpServer.h"

// Stands in for the web browser.
class BrowserStandIn : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public Q_SLOTS:
  void openUrl(const QUrl& url) { opened << url; }
};

namespace {

// The update document server: answers every request with the body as plain
// text, or never answers while silent.
class LocalServer {
public:
  LocalServer() {
    mServer.handler = [this](const RecordedRequest&) {
      if (silent) return CannedReply::Stalled();
      return CannedReply{CannedReply::Answer, 200, "text/plain", body, {}};
    };
  }
  QUrl address() const { return mServer.origin(); }
  QList<QByteArray> requests() const {
    QList<QByteArray> raw;
    for (const RecordedRequest& r : mServer.requests) raw << r.raw;
    return raw;
  }

  QByteArray body;
  bool silent = false;

private:
  RecordingHttpServer mServer;
};

struct Outcome {
  bool finished = false;
  bool ok = false;
  QStringList notices;  // "installed -> newest" of each notice shown
};

// Runs one check of the application against the server; a notice is
// answered by pressing the button of that role.
Outcome RunCheck(const QUrl& server, QDialogButtonBox::StandardButton press, int timeoutMs = 3000) {
  Outcome outcome;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* notice = qobject_cast<TUpdateApplicationDialog*>(QApplication::activeModalWidget());
    if (!notice) return;
    outcome.notices << notice->findChild<QLabel*>("versionNumber")->text() + " -> " +
                           notice->findChild<QLabel*>("newVersionNumber")->text();
    EXPECT_EQ(notice->buttonBox()->button(QDialogButtonBox::Ok)->text(), " Go to Update Page ");
    EXPECT_EQ(notice->buttonBox()->button(QDialogButtonBox::Cancel)->text(), "Not Now");
    SaveScreenshot(notice, "update_notice");
    notice->buttonBox()->button(press)->click();
  });
  answer.start(10);
  QUrl document = server;
  document.setPath("/download/quorin.txt");
  TQuorinApplication* app = TestApplication();
  app->startUpdateCheck(document, timeoutMs);
  QEventLoop loop;
  QObject::connect(static_cast<VersionChecker*>(app->versionChecker()), &VersionChecker::finished, &loop,
                   [&](bool ok) {
                     outcome.finished = true;
                     outcome.ok = ok;
                     loop.quit();
                   });
  QTimer::singleShot(timeoutMs + 2000, &loop, &QEventLoop::quit);
  loop.exec();
  return outcome;
}

} // namespace

TEST(UpdateCheck, AnswersAnnounceOnlyLaterVersionsOfTheSameMajorVersion) {
  ASSERT_EQ(gOurVersionNumberMajor, 3);
  ASSERT_EQ(gOurVersionNumberMinor, 2);
  ASSERT_EQ(gOurVersionNumberIncremental, 10);
  LocalServer server;
  struct Case {
    const char* answer;
    const char* notice;  // null: none
  };
  const Case cases[] = {
      {"3\n2\n11\n", "3.2.10 -> 3.2.11"},
      {"3\n3\n0\n", "3.2.10 -> 3.3.0"},
      {"\n\n   3\r\n  2\r\n11\r\n", "3.2.10 -> 3.2.11"},  // blank lines, blanks, CR LF
      {"3\n2\n11 beta\n", "3.2.10 -> 3.2.11"},           // the rest of a line is ignored
      {"4\n0\n0\n", nullptr},  // a new major version is never offered here
      {"3\n2\n10\n", nullptr},
      {"3\n1\n99\n", nullptr},
      {"2\n9\n99\n", nullptr},
      {"5\n", nullptr},
      {"3.2.11\n", nullptr},  // one line: a major number alone
      {"3\n", nullptr},
      {"", nullptr},
      {"<!DOCTYPE html>\n<html><body>3\n2\n11</body></html>\n", nullptr},
  };
  for (const Case& c : cases) {
    gHasNotifiedVersionUpdate = false;
    server.body = c.answer;
    const Outcome outcome = RunCheck(server.address(), QDialogButtonBox::Cancel);
    EXPECT_TRUE(outcome.finished && outcome.ok) << c.answer;
    EXPECT_EQ(outcome.notices, c.notice ? QStringList{c.notice} : QStringList()) << c.answer;
  }
  // The server saw the fixed path and the request headers.
  ASSERT_FALSE(server.requests().isEmpty());
  const QByteArray request = server.requests().first();
  EXPECT_TRUE(request.startsWith("GET /download/quorin.txt HTTP/1.1\r\n")) << request.toStdString();
  EXPECT_TRUE(request.contains("\r\nAccept: text/plain,text/html,*/*\r\n")) << request.toStdString();
  EXPECT_TRUE(request.contains("\r\nUser-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 "
                               "(KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36\r\n"))
      << request.toStdString();
}

TEST(UpdateCheck, NoticeShowsOncePerRunAndOnlyItsOkOpensTheUpdatePage) {
  LocalServer server;
  server.body = "3\n2\n11\n";
  BrowserStandIn browser;
  QDesktopServices::setUrlHandler("http", &browser, "openUrl");
  QDesktopServices::setUrlHandler("https", &browser, "openUrl");

  gHasNotifiedVersionUpdate = false;
  Outcome outcome = RunCheck(server.address(), QDialogButtonBox::Cancel);
  EXPECT_EQ(outcome.notices.size(), 1);
  EXPECT_TRUE(browser.opened.isEmpty());  // "Not Now" opens nothing
  // Not again in this run.
  outcome = RunCheck(server.address(), QDialogButtonBox::Ok);
  EXPECT_TRUE(outcome.notices.isEmpty());
  EXPECT_TRUE(gHasLaterVersion);

  // OK opens the update page of the configured server.
  gHasNotifiedVersionUpdate = false;
  QSettings().setValue("updates/server", server.address().toString());
  outcome = RunCheck(server.address(), QDialogButtonBox::Ok);
  EXPECT_EQ(outcome.notices.size(), 1);
  ASSERT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(browser.opened[0], QUrl(server.address().toString() + "/updates.htm"));
  QDesktopServices::unsetUrlHandler("http");
  QDesktopServices::unsetUrlHandler("https");
  QSettings().setValue("updates/server", "http://127.0.0.1:9");
}

TEST(UpdateCheck, DeadOrSilentServersGiveNothingAndNeverBlock) {
  gHasNotifiedVersionUpdate = false;
  // Nothing listens: the check fails at once, without a notice.
  quint16 deadPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    deadPort = probe.serverPort();
  }
  Outcome outcome = RunCheck(QUrl(QString("http://127.0.0.1:%1").arg(deadPort)), QDialogButtonBox::Ok);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.notices.isEmpty());

  // A server that never answers: the request returns at once and counts as
  // failed when its time is up (here a short one).
  LocalServer silent;
  silent.silent = true;
  QElapsedTimer clock;
  clock.start();
  outcome = RunCheck(silent.address(), QDialogButtonBox::Ok, 300);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.notices.isEmpty());
  EXPECT_EQ(silent.requests().size(), 1);
  EXPECT_EQ(static_cast<VersionChecker*>(TestApplication()->versionChecker())->versionText(), "");
}

TEST(UpdateCheck, ServerAddressComesFromTheSettings) {
  QSettings settings;
  const QVariant kept = settings.value("updates/server");
  settings.remove("updates/server");
  EXPECT_EQ(UpdateDocumentUrl(), QUrl("https://www.veltroimaging.com/download/quorin.txt"));
  EXPECT_EQ(UpdatePageUrl(), QUrl("https://www.veltroimaging.com/updates.htm"));
  // Only an http(s) address with a host serves; only its scheme, host and
  // port are used.
  settings.setValue("updates/server", "http://127.0.0.1:8123/some/path?x=1");
  EXPECT_EQ(UpdateDocumentUrl(), QUrl("http://127.0.0.1:8123/download/quorin.txt"));
  for (const char* refused : {"file:///etc/passwd", "ftp://example.org", "not an address", ""}) {
    settings.setValue("updates/server", refused);
    EXPECT_EQ(UpdateServer(), QUrl("https://www.veltroimaging.com")) << refused;
  }
  settings.setValue("updates/server", kept);
}

#include "CheckVersionTest.moc"
