#include "crystal/ui/database/DatabaseResults.h"
#include "crystal/ui/database/DatabaseLogging.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>

#include "crystal/ui/database/DatabaseEndpoints.h"

namespace {

QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString Text(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  return value.isString() ? value.toString() : QString();
}

// The first non-empty text of the keys.
QString FirstText(const QJsonObject& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = Text(object, key);
    if (!text.isEmpty()) return text;
  }
  return {};
}

QStringList Parts(const QString& text) {
  QStringList parts = text.split(',', Qt::SkipEmptyParts);
  for (QString& part : parts) part = part.trimmed();
  return parts;
}

QList<DatabaseEntry> CodFromJson(const QJsonDocument& document) {
  QList<DatabaseEntry> entries;
  if (!document.isArray()) return entries;
  for (const QJsonValue& value : document.array()) {
    if (!value.isObject()) continue;
    const QJsonObject object = value.toObject();
    DatabaseEntry entry;
    entry.id = FirstText(object, {"file", "id"});
    if (entry.id.isEmpty()) continue;
    entry.formula = FirstText(object, {"formula", "chemical_formula"});
    entry.name = FirstText(object, {"mineral", "chemname", "commonname", "title"});
    entry.spaceGroup = FirstText(object, {"sg", "space_group"});
    entry.crystalSystem = Text(object, "crystal_system");
    entry.authors = Text(object, "authors");
    entry.journal = Text(object, "journal");
    entry.doi = Text(object, "doi");
    entry.cifUrl = CodCifUrl(entry.id);
    entry.database = "COD";
    entries << entry;
  }
  return entries;
}

QList<DatabaseEntry> CodFromHtml(const QString& text) {
  QList<DatabaseEntry> entries;
  static const QRegularExpression row("<tr[^>]*>(.*?)</tr>", QRegularExpression::CaseInsensitiveOption |
                                                                 QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression link("href=['\"]([^'\"]*/(\\d+)\\.cif)['\"]",
                                       QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression cell("<td[^>]*>(.*?)</td>", QRegularExpression::CaseInsensitiveOption |
                                                                  QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression tag("<[^>]*>");
  static const QRegularExpression formulaStart("^[A-Z][a-z]?\\d*");
  for (auto rows = row.globalMatch(text); rows.hasNext();) {
    const QString content = rows.next().captured(1);
    if (content.contains("<th", Qt::CaseInsensitive)) continue;
    const QRegularExpressionMatch found = link.match(content);
    if (!found.hasMatch()) continue;
    DatabaseEntry entry;
    entry.id = found.captured(2);
    entry.cifUrl = CodCifUrl(entry.id);
    entry.database = "COD";
    QStringList cells;
    for (auto it = cell.globalMatch(content); it.hasNext();) cells << it.next().captured(1).remove(tag).trimmed();
    if (cells.size() >= 2) {
      for (const QString& c : cells) {
        if (entry.formula.isEmpty() && formulaStart.match(c).hasMatch()) {
          entry.formula = c;
        } else if (entry.name.isEmpty() && !c.isEmpty() && !c.contains(entry.id)) {
          entry.name = c;
        }
      }
    }
    entries << entry;
  }
  if (!entries.isEmpty()) return entries;
  static const QRegularExpression file("(\\d{7})\\.cif");
  for (auto it = file.globalMatch(text); it.hasNext();) {
    DatabaseEntry entry;
    entry.id = it.next().captured(1);
    entry.cifUrl = CodCifUrl(entry.id);
    entry.database = "COD";
    entry.name = QString("COD Entry %1").arg(entry.id);
    entries << entry;
  }
  return entries;
}

QString LinkText(const QJsonValue& value) {
  if (value.isObject()) return Text(value.toObject(), "href");
  return value.isString() ? value.toString() : QString();
}

// A page link is followed only on the origin of the page that gave it.
QString SameOriginLink(const QString& link, const QUrl& pageUrl) {
  if (link.isEmpty()) return {};
  const QUrl url = pageUrl.resolved(QUrl(link));
  if (!SameOrigin(url, pageUrl)) {
    qCDebug(lcDatabaseSearch).noquote() << "Page link to another server ignored:" << url.host();
    return {};
  }
  return url.toString();
}

} // namespace

QUrlQuery CodSearchQuery(const DatabaseCriteria& criteria) {
  QUrlQuery query;
  if (!criteria.elements.isEmpty()) {
    const QStringList parts = Parts(criteria.elements);
    for (int i = 0; i < parts.size() && i < 8; ++i) query.addQueryItem(QString("el%1").arg(i + 1), parts[i]);
  }
  if (!criteria.exclude.isEmpty()) {
    const QStringList parts = Parts(criteria.exclude);
    for (int i = 0; i < parts.size() && i < 4; ++i) query.addQueryItem(QString("nel%1").arg(i + 1), parts[i]);
  }
  if (!criteria.id.isEmpty()) query.addQueryItem("id", criteria.id.trimmed());
  if (!criteria.author.isEmpty()) query.addQueryItem("author", criteria.author.trimmed());
  if (criteria.limit) query.addQueryItem("limit", QString::number(*criteria.limit));
  return query;
}

QString CodCifUrl(const QString& id) {
  return EndpointUrl(DatabaseService::CodFiles).toString() + Encoded(id) + ".cif";
}

QList<DatabaseEntry> ParseCodResults(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error == QJsonParseError::NoError) return CodFromJson(document);
  return CodFromHtml(QString::fromUtf8(body));
}

QString OptimadeFilter(const QString& elements, const QString& exclude) {
  QStringList groups;
  const auto group = [&](const QString& text, const char* clause) {
    if (text.isEmpty()) return;
    QStringList clauses;
    for (const QString& part : Parts(text)) clauses << QString(clause).arg(part);
    if (!clauses.isEmpty()) groups << "(" + clauses.join(" AND ") + ")";
  };
  group(elements, "elements HAS \"%1\"");
  group(exclude, "NOT elements HAS \"%1\"");
  return groups.isEmpty() ? QString("nelements<=5") : groups.join(" AND ");
}

QStringList ParseChemicalFormula(const QString& formula) {
  static const QRegularExpression symbol("([A-Z][a-z]?)\\d*");
  QStringList symbols;
  for (auto it = symbol.globalMatch(formula.trimmed()); it.hasNext();) {
    const QString s = it.next().captured(1);
    if (!symbols.contains(s)) symbols << s;
  }
  return symbols;
}

QString MaterialsProjectSummaryUrl(const QString& id) {
  return EndpointUrl(DatabaseService::MaterialsProjectRest).toString() + "?material_ids=" + Encoded(id) +
         "&_fields=structure";
}

DatabaseEntry ParseOptimadeEntry(const QJsonObject& structure, const QUrl& source) {
  DatabaseEntry entry;
  entry.id = Text(structure, "id");
  const QJsonObject attributes = structure.value("attributes").toObject();
  entry.formula = attributes.contains("chemical_formula_reduced") ? Text(attributes, "chemical_formula_reduced")
                                                                  : Text(attributes, "chemical_formula_hill");
  entry.spaceGroup = Text(attributes, "space_group_symbol_H-M");
  entry.crystalSystem = Text(attributes, "space_group_crystal_system");
  const QString id = Encoded(entry.id);
  if (UrlAtService(source, DatabaseService::MaterialsProjectOptimade) ||
      UrlAtService(source, DatabaseService::MaterialsProjectRest)) {
    entry.database = "Materials Project (OPTIMADE)";
    entry.cifUrl = MaterialsProjectSummaryUrl(entry.id);
  } else if (UrlAtService(source, DatabaseService::CodOptimade)) {
    entry.database = "OPTIMADE (COD)";
    entry.cifUrl = EndpointUrl(DatabaseService::CodOptimade).toString() + id;
  } else if (UrlAtService(source, DatabaseService::MaterialsCloudOptimade)) {
    entry.database = "OPTIMADE (Materials Cloud)";
    entry.cifUrl = EndpointUrl(DatabaseService::MaterialsCloudOptimade).toString() + id;
  } else if (UrlAtService(source, DatabaseService::Aflow)) {
    entry.database = "OPTIMADE (AFLOW)";
    entry.cifUrl = EndpointUrl(DatabaseService::Aflow).toString() + "?optimade&structures=" + id;
  } else if (UrlAtService(source, DatabaseService::Nomad)) {
    entry.database = "OPTIMADE (NOMAD)";
    entry.cifUrl = EndpointUrl(DatabaseService::Nomad).toString() + "/" + id;
  } else {
    entry.database = QString("OPTIMADE (%1)").arg(source.host());
    QUrl url;
    url.setScheme("https");
    url.setHost(source.host());
    if (source.port() > 0) url.setPort(source.port());
    entry.cifUrl = url.toString() + "/optimade/v1/structures/" + id;
  }
  return entry;
}

QList<DatabaseEntry> MergeDatabaseEntries(const QList<DatabaseEntry>& entries) {
  QList<DatabaseEntry> merged;
  for (const DatabaseEntry& entry : entries) {
    const bool duplicate = !entry.spaceGroup.isEmpty() &&
                           std::any_of(merged.begin(), merged.end(), [&](const DatabaseEntry& kept) {
                             return kept.formula == entry.formula && kept.spaceGroup == entry.spaceGroup;
                           });
    if (!duplicate) merged << entry;
  }
  return merged;
}

OptimadePage ParseOptimadeResults(const QJsonDocument& document, const QUrl& pageUrl, int currentPage,
                                  int resultsPerPage) {
  OptimadePage page;
  page.totalPages = currentPage;
  if (!document.isObject()) return page;
  const QJsonObject root = document.object();
  if (!root.value("data").isArray()) return page;
  page.valid = true;
  const QJsonObject meta = root.value("meta").toObject();
  const QString provider = Text(meta.value("provider").toObject(), "name");
  for (const QJsonValue& value : root.value("data").toArray()) {
    if (!value.isObject()) continue;
    const QJsonObject element = value.toObject();
    const QJsonObject attributes = element.value("attributes").toObject();
    DatabaseEntry entry;
    entry.id = Text(element, "id");
    entry.formula = Text(attributes, "chemical_formula_reduced");
    if (entry.formula.isEmpty()) entry.formula = Text(attributes, "chemical_formula_descriptive");
    entry.name = Text(attributes, "chemical_formula_descriptive");
    if (entry.name.isEmpty()) entry.name = entry.formula;
    entry.spaceGroup = Text(attributes, "space_group_symbol");
    QStringList elements;
    for (const QJsonValue& e : attributes.value("elements").toArray())
      if (e.isString()) elements << e.toString();
    entry.crystalSystem = elements.join(", ");
    const QJsonValue references = attributes.value("references");
    if (references.isArray() && !references.toArray().isEmpty()) entry.authors = "See references";
    entry.journal = Text(attributes, "last_modified");
    if (entry.id.startsWith("mp-") || provider.contains("Materials Project")) {
      entry.database = "Materials Project (OPTIMADE)";
      entry.cifUrl = MaterialsProjectSummaryUrl(entry.id);
    } else if (entry.id.startsWith("cod-") || entry.id.contains("cod") || provider.contains("COD") ||
               provider.contains("Crystallography Open Database")) {
      entry.database = "COD (OPTIMADE)";
      entry.cifUrl = CodCifUrl(entry.id.startsWith("cod-") ? entry.id.mid(4) : entry.id);
    } else if (entry.id.contains("materialscloud") || entry.id.contains("mc") ||
               provider.contains("Materials Cloud")) {
      entry.database = "Materials Cloud (OPTIMADE)";
      entry.cifUrl = EndpointUrl(DatabaseService::MaterialsCloudDownload).toString() + Encoded(entry.id) +
                     "/download?response_format=cif";
    } else {
      entry.database = "OPTIMADE";
      entry.cifUrl = Text(element.value("links").toObject().value("download").toObject(), "href");
    }
    page.entries << entry;
  }
  if (root.contains("links")) {
    const QJsonObject links = root.value("links").toObject();
    page.nextPageUrl = SameOriginLink(LinkText(links.value("next")), pageUrl);
    const QJsonValue previous = links.contains("prev") ? links.value("prev") : links.value("previous");
    page.previousPageUrl = SameOriginLink(LinkText(previous), pageUrl);
  }
  if (meta.contains("data_available") && resultsPerPage > 0) {
    const int available = meta.value("data_available").toInt();
    const int returned = meta.value("data_returned").toInt();
    if (page.entries.size() < resultsPerPage) {
      page.totalPages = currentPage;
    } else {
      const int total = (returned > 0 && returned < available) ? returned : available;
      page.totalPages = (total + resultsPerPage - 1) / resultsPerPage;
    }
  }
  return page;
}

QList<DatabaseEntry> ParseMaterialsProjectResults(const QJsonDocument& document) {
  QList<DatabaseEntry> entries;
  for (const QJsonValue& value : document.object().value("data").toArray()) {
    if (!value.isObject()) continue;
    const QJsonObject object = value.toObject();
    const QJsonObject symmetry = object.value("symmetry").toObject();
    DatabaseEntry entry;
    entry.id = Text(object, "material_id");
    entry.formula = Text(object, "formula_pretty");
    entry.name = entry.formula;
    entry.spaceGroup = Text(symmetry, "symbol");
    entry.crystalSystem = Text(symmetry, "crystal_system");
    entry.authors = "Materials Project";
    entry.journal = "Materials Project Database";
    entry.cifUrl = MaterialsProjectSummaryUrl(entry.id);
    entry.database = "Materials Project";
    entries << entry;
  }
  return entries;
}

int PageFromUrl(const QString& url, int resultsPerPage) {
  bool ok = false;
  const int offset = QUrlQuery(QUrl(url)).queryItemValue("page_offset").toInt(&ok);
  return (ok && offset >= 0 ? offset : 0) / std::max(1, resultsPerPage) + 1;
}

QString PaginationUrl(const QString& baseSearchUrl, const QString& filter, int offset, int resultsPerPage) {
  if (baseSearchUrl.isEmpty()) return {};
  QUrl url(baseSearchUrl);
  QUrlQuery query;
  if (!filter.isEmpty()) query.addQueryItem("filter", filter);
  query.addQueryItem("page_offset", QString::number(offset));
  query.addQueryItem("page_limit", QString::number(resultsPerPage));
  query.addQueryItem("response_fields",
                     UrlAtService(url, DatabaseService::CodOptimade)
                         ? "id,chemical_formula_reduced,chemical_formula_descriptive,elements,last_modified,immutable_id"
                         : "id,chemical_formula_reduced,chemical_formula_descriptive,elements,space_group_symbol,"
                           "last_modified,immutable_id,structure_features");
  url.setQuery(query);
  return url.toString();
}
