#pragma once
// The online services the structure-database search talks to, in one table:
// for each service its scheme, host, port and path, and the domain whose host
// or dot-bounded subdomains mark a reply as coming from that provider.
//
// Tests point every row at servers on 127.0.0.1 (SetLocalEndpointsForTests);
// while they do, requests to any other host are refused and counted, the
// timeouts are short and the tests' own certificate is trusted.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

enum class DatabaseService {
  CodSearch,              // COD result service, "/cod/result"
  CodFiles,               // COD CIF files, "/cod/<id>.cif"
  CodOptimade,            // COD's OPTIMADE entries
  Nomad,                  // NOMAD OPTIMADE structures
  MaterialsProjectOptimade,
  MaterialsProjectRest,   // Materials Project summary documents
  MaterialsCloudOptimade,
  MaterialsCloudDownload,
  Aflow,
};

struct DatabaseEndpoint {
  DatabaseService service;
  const char* label;  // the service's name in status texts
  QString scheme;
  QString host;
  int port;  // -1: the scheme's default
  QString path;
  QString domain;  // empty: recognised by its exact origin only
};

// The row of a service (the local one while tests set them).
const DatabaseEndpoint& Endpoint(DatabaseService service);
// The service's URL with the given path (the row's own path when empty) and
// query.
QUrl EndpointUrl(DatabaseService service, const QString& path = {}, const QString& query = {});

// True when the host is the domain itself or a subdomain of it ("x.domain");
// "evil-domain" and "domain.evil" are not.
bool HostInDomain(const QString& host, const QString& domain);
// True when the URL lies at the service: the same scheme, host and port as
// its row, or (for rows with a domain) a host in its domain.
bool UrlAtService(const QUrl& url, DatabaseService service);
// True only for the exact HTTPS origins (scheme, host, port) of the
// Materials Project's OPTIMADE and REST rows: the only places credentials go.
bool IsMaterialsProjectOrigin(const QUrl& url);
// True when both URLs share scheme, host and port.
bool SameOrigin(const QUrl& a, const QUrl& b);
// The Materials Project's web site, for the registration hint.
QString MaterialsProjectWebSite();

// Every request waits this long for data before it counts as timed out.
int DatabaseRequestTimeoutMs();
// Replies longer than this are aborted.
qint64 DatabaseReplyCapBytes();

// Test hooks. The origins are "scheme://127.0.0.1:port"; every row not named
// in overrides goes to the fallback origin.
struct LocalEndpoints {
  QUrl fallback;
  QList<QPair<DatabaseService, QUrl>> overrides;
  int timeoutMs = 1500;
  qint64 capBytes = 64ll << 20;
  QList<QSslCertificate> trusted;
};
void SetLocalEndpointsForTests(const LocalEndpoints& endpoints);
void ClearLocalEndpointsForTests();
bool LocalEndpointsActive();
const QList<QSslCertificate>& TrustedTestCertificates();
// Requests refused since the hook was set because their host was not local.
int RefusedRequestCount();
void CountRefusedRequest(const QUrl& url);
