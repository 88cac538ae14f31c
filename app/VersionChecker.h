#pragma once
// The update check: one GET of the plain-text document "/download/quorin.txt"
// (the newest version as three integers, one per line) on the maker's
// server, whose address (scheme and host) is the setting "updates/server".
// The reply arrives through the event loop, so a slow or dead server never
// holds up the start; a request that takes longer than its time limit
// counts as failed.

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The maker's site, when the setting is missing or is no http(s) address.
inline constexpr const char* kDefaultUpdateServer = "https://www.veltroimaging.com";
// How long the update document may take before the check counts as failed.
inline constexpr int kUpdateCheckTimeoutMs = 10000;

// The server of the update check: the setting "updates/server" when it is an
// http or https address with a host, else the default.
QUrl UpdateServer();
// The update document and the update page on the server.
QUrl UpdateDocumentUrl();
QUrl UpdatePageUrl();

class VersionChecker : public QObject {
  Q_OBJECT
public:
  // Sends the request at once.
  explicit VersionChecker(const QUrl& url, int timeoutMs = kUpdateCheckTimeoutMs);

  // The body of the reply, decoded as UTF-8; empty until a reply without
  // error arrived.
  const QString& versionText() const { return mVersionText; }

Q_SIGNALS:
  // Once per check: ok when the reply arrived without error.
  void finished(bool ok);

private Q_SLOTS:
  void onReplyFinished(QNetworkReply* reply);

private:
  QNetworkAccessManager* mManager = nullptr;
  QString mVersionText;
};
