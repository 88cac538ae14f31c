#pragma once
// One result of a structure-database search, and the queries and parsers of
// the COD, OPTIMADE and Materials Project searches. Nothing here touches the
// network: the window sends what these build and hands them what arrives.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <optional>

struct DatabaseEntry {
  QString id;
  QString formula;
  QString name;
  QString spaceGroup;
  QString crystalSystem;
  QString authors;
  QString journal;
  QString doi;
  QString cifUrl;
  QString database;
  bool operator==(const DatabaseEntry&) const = default;
};

// The criteria of the search form.
struct DatabaseCriteria {
  QString elements;
  QString exclude;
  QString id;
  QString author;
  std::optional<int> limit;  // none: all results
};

// The COD result query: "el1".."el8", "nel1".."nel4", "id", "author",
// "limit", in that order.
QUrlQuery CodSearchQuery(const DatabaseCriteria& criteria);
// The COD CIF file of an id (percent-encoded into the path).
QString CodCifUrl(const QString& id);
// Entries of a COD reply: a JSON array, else the rows of an HTML table,
// else every seven-digit CIF file name in the text.
QList<DatabaseEntry> ParseCodResults(const QByteArray& body);

// The OPTIMADE filter of the element fields ("nelements<=5" when both are
// empty).
QString OptimadeFilter(const QString& elements, const QString& exclude);
// The element symbols of a formula, each once, in order of appearance.
QStringList ParseChemicalFormula(const QString& formula);
// One structure object of a provider's page; the source is the reply's URL.
DatabaseEntry ParseOptimadeEntry(const QJsonObject& structure, const QUrl& source);
// The first entry of each (formula, space group) pair, in order; entries
// without a space group are kept apart, never merged.
QList<DatabaseEntry> MergeDatabaseEntries(const QList<DatabaseEntry>& entries);

// One OPTIMADE result page, with its links; a link is kept only when it lies
// on the origin of the page that gave it.
struct OptimadePage {
  QList<DatabaseEntry> entries;
  QString nextPageUrl;
  QString previousPageUrl;
  int totalPages = 1;
  bool valid = false;  // an object with a "data" array
};
OptimadePage ParseOptimadeResults(const QJsonDocument& document, const QUrl& pageUrl, int currentPage,
                                  int resultsPerPage);
// One page of Materials Project summaries.
QList<DatabaseEntry> ParseMaterialsProjectResults(const QJsonDocument& document);
// The Materials Project summary URL of a material id.
QString MaterialsProjectSummaryUrl(const QString& id);
// The page number of a page URL from its "page_offset" (1 without one).
int PageFromUrl(const QString& url, int resultsPerPage);
// A page URL on the base URL's origin; empty while the base is empty.
QString PaginationUrl(const QString& baseSearchUrl, const QString& filter, int offset, int resultsPerPage);
