#pragma once
// An HTTP or HTTPS server of the test process on 127.0.0.1, on a port the
// system picks: it records every request (method, path, query and headers)
// and answers with what the test's handler returns: a status and body, a 302
// redirect, a stall (no answer at all) or a closed connection. A second origin
// is a second server.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

struct RecordedRequest {
  QByteArray method;
  QString path;
  QUrlQuery query;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray raw;
  QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
  bool hasHeader(const char* name) const { return headers.contains(QByteArray(name).toLower()); }
};

struct CannedReply {
  enum Kind { Answer, Redirect, Stall, Close };
  Kind kind = Answer;
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  QString location;  // of a redirect
  static CannedReply Json(const QByteArray& body) { return {Answer, 200, "application/json", body, {}}; }
  static CannedReply Html(const QByteArray& body) { return {Answer, 200, "text/html", body, {}}; }
  static CannedReply Status(int status, const QByteArray& body = {}) {
    return {Answer, status, "application/json", body, {}};
  }
  static CannedReply RedirectTo(const QString& location) { return {Redirect, 302, "text/plain", {}, location}; }
  static CannedReply Stalled() { return {Stall, 0, {}, {}, {}}; }
  static CannedReply Closed() { return {Close, 0, {}, {}, {}}; }
};

// A self-signed certificate for 127.0.0.1 made once per test program with
// openssl; null when openssl cannot make one.
struct TestCertificate {
  QSslCertificate certificate;
  QSslKey key;
  bool isNull() const { return certificate.isNull() || key.isNull(); }
};
const TestCertificate& LocalTestCertificate();

class RecordingHttpServer {
public:
  enum Scheme { Http, Https };
  explicit RecordingHttpServer(Scheme scheme = Http);
  ~RecordingHttpServer();

  bool listening() const;
  // "http://127.0.0.1:port" or "https://127.0.0.1:port".
  QUrl origin() const;
  quint16 port() const;

  // Answers every request; the default answers 200 with an empty JSON page.
  std::function<CannedReply(const RecordedRequest&)> handler;
  QList<RecordedRequest> requests;
  // Every byte any request carried, for leak checks.
  QByteArray allRequestBytes() const;

private:
  void serve(class QTcpSocket* socket);
  Scheme mScheme;
  std::unique_ptr<QTcpServer> mServer;
  QHash<QTcpSocket*, QByteArray> mPending;
};
