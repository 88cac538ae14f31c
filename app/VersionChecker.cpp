#include "app/VersionChecker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

QUrl UpdateServer() {
  const QUrl stored(QSettings().value("updates/server").toString());
  const bool usable = (stored.scheme() == "https" || stored.scheme() == "http") && !stored.host().isEmpty();
  QUrl server = usable ? stored : QUrl(kDefaultUpdateServer);
  // Only the scheme, host and port count; the paths are fixed.
  server.setPath({});
  server.setQuery(QString());
  server.setFragment({});
  server.setUserInfo({});
  return server;
}

QUrl UpdateDocumentUrl() {
  QUrl url = UpdateServer();
  url.setPath("/download/quorin.txt");
  return url;
}

QUrl UpdatePageUrl() {
  QUrl url = UpdateServer();
  url.setPath("/updates.htm");
  return url;
}

VersionChecker::VersionChecker(const QUrl& url, int timeoutMs) {
  mManager = new QNetworkAccessManager(this);
  connect(mManager, &QNetworkAccessManager::finished, this, &VersionChecker::onReplyFinished);
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "text/plain,text/html,*/*");
  request.setRawHeader("User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, "
                                     "like Gecko) Chrome/120.0.0.0 Safari/537.36");
  request.setTransferTimeout(timeoutMs);
  mManager->get(request);
}

void VersionChecker::onReplyFinished(QNetworkReply* reply) {
  const bool ok = reply->error() == QNetworkReply::NoError;
  if (ok) mVersionText = QString::fromUtf8(reply->readAll());
  Q_EMIT finished(ok);
  reply->deleteLater();
}
