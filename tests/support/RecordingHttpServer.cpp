#include "tests/support/RecordingHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

const TestCertificate& LocalTestCertificate() {
  static const TestCertificate made = [] {
    TestCertificate result;
    QTemporaryDir folder;
    const QString key = folder.filePath("key.pem");
    const QString certificate = folder.filePath("certificate.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate,
                              "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-addext", "basicConstraints=critical,CA:TRUE"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return result;
    QFile keyFile(key), certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) return result;
    result.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    result.certificate = QSslCertificate(certificateFile.readAll());
    return result;
  }();
  return made;
}

RecordingHttpServer::RecordingHttpServer(Scheme scheme) : mScheme(scheme) {
  handler = [](const RecordedRequest&) { return CannedReply::Json(R"({"data":[]})"); };
  if (scheme == Https) {
    auto ssl = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(LocalTestCertificate().certificate);
    configuration.setPrivateKey(LocalTestCertificate().key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl->setSslConfiguration(configuration);
    mServer = std::move(ssl);
  } else {
    mServer = std::make_unique<QTcpServer>();
  }
  mServer->listen(QHostAddress::LocalHost);
  QObject::connect(mServer.get(), &QTcpServer::pendingConnectionAvailable, [this] {
    while (QTcpSocket* socket = mServer->nextPendingConnection()) serve(socket);
  });
}

RecordingHttpServer::~RecordingHttpServer() { mServer->close(); }

bool RecordingHttpServer::listening() const { return mServer->isListening(); }

quint16 RecordingHttpServer::port() const { return mServer->serverPort(); }

QUrl RecordingHttpServer::origin() const {
  return QUrl(QString("%1://127.0.0.1:%2").arg(mScheme == Https ? "https" : "http").arg(port()));
}

QByteArray RecordingHttpServer::allRequestBytes() const {
  QByteArray all;
  for (const RecordedRequest& r : requests) all += r.raw;
  return all;
}

void RecordingHttpServer::serve(QTcpSocket* socket) {
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  const auto read = [this, socket] {
    mPending[socket] += socket->readAll();
    const qsizetype end = mPending[socket].indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray raw = mPending.take(socket);
    RecordedRequest request;
    request.raw = raw;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QUrl target(QString::fromLatin1(first.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target);
    for (int i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    requests << request;
    const CannedReply reply = handler(request);
    if (reply.kind == CannedReply::Stall) return;
    if (reply.kind == CannedReply::Close) {
      socket->abort();
      return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status < 400 ? " OK" : " Error") +
                      "\r\nConnection: close\r\nContent-Type: " + reply.contentType +
                      "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (reply.kind == CannedReply::Redirect) head += "Location: " + reply.location.toUtf8() + "\r\n";
    socket->write(head + "\r\n" + reply.body);
    socket->disconnectFromHost();
  };
  QObject::connect(socket, &QTcpSocket::readyRead, socket, read);
  if (socket->bytesAvailable() > 0) read();
}
