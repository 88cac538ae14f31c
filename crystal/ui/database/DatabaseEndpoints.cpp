#include "crystal/ui/database/DatabaseEndpoints.h"

#include <QDebug>

namespace {

const QList<DatabaseEndpoint>& PublishedEndpoints() {
  static const QList<DatabaseEndpoint> rows = {
      {DatabaseService::CodSearch, "COD", "https", "www.crystallography.net", -1, "/cod/result", "crystallography.net"},
      {DatabaseService::CodFiles, "COD", "https", "www.crystallography.net", -1, "/cod/", "crystallography.net"},
      {DatabaseService::CodOptimade, "COD", "https", "www.crystallography.net", -1, "/cod/optimade/v1/structures/",
       "crystallography.net"},
      {DatabaseService::Nomad, "NOMAD", "https", "nomad-lab.eu", -1, "/prod/rae/optimade/v1/structures", "nomad-lab.eu"},
      {DatabaseService::MaterialsProjectOptimade, "Materials Project", "https", "optimade.materialsproject.org", -1,
       "/v1/structures", "materialsproject.org"},
      {DatabaseService::MaterialsProjectRest, "Materials Project", "https", "api.materialsproject.org", -1,
       "/materials/summary/", "materialsproject.org"},
      {DatabaseService::MaterialsCloudOptimade, "Materials Cloud", "https", "optimade.materialscloud.org", -1,
       "/v1/structures/", "materialscloud.org"},
      {DatabaseService::MaterialsCloudDownload, "Materials Cloud", "https", "optimade.materialscloud.org", -1,
       "/optimade/v1/structures/", "materialscloud.org"},
      {DatabaseService::Aflow, "AFLOW", "http", "aflow.org", -1, "/API/aflux/", "aflow.org"},
  };
  return rows;
}

struct LocalState {
  bool active = false;
  LocalEndpoints endpoints;
  QList<DatabaseEndpoint> rows;
  int refused = 0;
};

LocalState& Local() {
  static LocalState state;
  return state;
}

int EffectivePort(const QUrl& url) { return url.port(url.scheme() == "https" ? 443 : 80); }

} // namespace

const DatabaseEndpoint& Endpoint(DatabaseService service) {
  const QList<DatabaseEndpoint>& rows = Local().active ? Local().rows : PublishedEndpoints();
  for (const DatabaseEndpoint& row : rows)
    if (row.service == service) return row;
  return rows.front();
}

QUrl EndpointUrl(DatabaseService service, const QString& path, const QString& query) {
  const DatabaseEndpoint& row = Endpoint(service);
  QUrl url;
  url.setScheme(row.scheme);
  url.setHost(row.host);
  if (row.port > 0) url.setPort(row.port);
  url.setPath(path.isEmpty() ? row.path : path);
  if (!query.isEmpty()) url.setQuery(query);
  return url;
}

bool HostInDomain(const QString& host, const QString& domain) {
  if (host.isEmpty() || domain.isEmpty()) return false;
  const QString h = host.toLower();
  const QString d = domain.toLower();
  return h == d || h.endsWith("." + d);
}

bool UrlAtService(const QUrl& url, DatabaseService service) {
  const DatabaseEndpoint& row = Endpoint(service);
  if (url.scheme() == row.scheme && url.host() == row.host &&
      EffectivePort(url) == (row.port > 0 ? row.port : (row.scheme == "https" ? 443 : 80)))
    return true;
  return HostInDomain(url.host(), row.domain);
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         EffectivePort(a) == EffectivePort(b);
}

bool IsMaterialsProjectOrigin(const QUrl& url) {
  if (url.scheme() != "https") return false;
  for (DatabaseService service : {DatabaseService::MaterialsProjectOptimade, DatabaseService::MaterialsProjectRest})
    if (SameOrigin(url, EndpointUrl(service))) return true;
  return false;
}

QString MaterialsProjectWebSite() { return "https://next-gen.materialsproject.org"; }

int DatabaseRequestTimeoutMs() { return Local().active ? Local().endpoints.timeoutMs : 30000; }

qint64 DatabaseReplyCapBytes() { return Local().active ? Local().endpoints.capBytes : (64ll << 20); }

void SetLocalEndpointsForTests(const LocalEndpoints& endpoints) {
  LocalState& state = Local();
  state.active = true;
  state.endpoints = endpoints;
  state.refused = 0;
  state.rows.clear();
  for (DatabaseEndpoint row : PublishedEndpoints()) {
    QUrl origin = endpoints.fallback;
    for (const auto& [service, url] : endpoints.overrides)
      if (service == row.service) origin = url;
    row.scheme = origin.scheme();
    row.host = origin.host();
    row.port = origin.port();
    row.domain.clear();  // every local row is told apart by its port alone
    state.rows << row;
  }
}

void ClearLocalEndpointsForTests() {
  Local().active = false;
  Local().rows.clear();
}

bool LocalEndpointsActive() { return Local().active; }

const QList<QSslCertificate>& TrustedTestCertificates() { return Local().endpoints.trusted; }

int RefusedRequestCount() { return Local().refused; }

void CountRefusedRequest(const QUrl& url) {
  ++Local().refused;
  qWarning().noquote() << "Refused a request to a host that is not local:" << url.host();
}
