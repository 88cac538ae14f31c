// The queries and reply parsers of the structure-database search, without a
// network: COD JSON, HTML and bare file names, OPTIMADE entries and pages,
// Materials Project summaries, the merge and the provider recognition.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "crystal/ui/database/DatabaseEndpoints.h"
#include "crystal/ui/database/DatabaseResults.h"

namespace {

QJsonDocument Json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)); }

QStringList Items(const QUrlQuery& query) {
  QStringList items;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) items << key + "=" + value;
  return items;
}

} // namespace

TEST(DatabaseQueries, CodQueryTakesAtMostEightElementsFourExclusionsAndTheLimit) {
  struct Case {
    DatabaseCriteria criteria;
    QStringList items;
  };
  const Case cases[] = {
      {{"Fe, O,,Si", "", "", "", std::nullopt}, {"el1=Fe", "el2=O", "el3=Si"}},
      {{"H,He,Li,Be,B,C,N,O,F", "", "", "", std::nullopt},
       {"el1=H", "el2=He", "el3=Li", "el4=Be", "el5=B", "el6=C", "el7=N", "el8=O"}},
      {{"", "H,C,N,O,S", "", "", std::nullopt}, {"nel1=H", "nel2=C", "nel3=N", "nel4=O"}},
      {{"Si", "", " 1000000 ", " Smith ", 0}, {"el1=Si", "id=1000000", "author=Smith", "limit=0"}},
      {{"Si", "", "", "", 100}, {"el1=Si", "limit=100"}},
      {{"", "", "   ", "", std::nullopt}, {"id="}},  // blanks still send the key
  };
  for (const Case& c : cases) EXPECT_EQ(Items(CodSearchQuery(c.criteria)), c.items) << c.items.join("&").toStdString();
}

TEST(DatabaseQueries, OptimadeFilterGroupsRequiredAndExcludedElements) {
  EXPECT_EQ(OptimadeFilter("", ""), "nelements<=5");
  EXPECT_EQ(OptimadeFilter("Si, O", ""), R"((elements HAS "Si" AND elements HAS "O"))");
  EXPECT_EQ(OptimadeFilter("", "H,C"), R"((NOT elements HAS "H" AND NOT elements HAS "C"))");
  EXPECT_EQ(OptimadeFilter("Fe,,  ,O", "H"),
            R"((elements HAS "Fe" AND elements HAS "" AND elements HAS "O") AND (NOT elements HAS "H"))");
  EXPECT_EQ(ParseChemicalFormula(" Fe2O3Fe "), (QStringList{"Fe", "O"}));
}

TEST(DatabaseParsers, CodRepliesAsJsonHtmlAndBareFileNames) {
  // JSON: the first non-empty key wins; entries without a text id go.
  QList<DatabaseEntry> entries = ParseCodResults(R"([
    {"file":"1000041","formula":"- O2 Si -","mineral":"","chemname":"Quartz","sg":"P 32 2 1","authors":"A. Author"},
    {"id":"9008568","chemical_formula":"Fe2 O3","title":"Hematite","space_group":"R -3 c :H"},
    {"file":1000042}, "not an object"])");
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].id, "1000041");
  EXPECT_EQ(entries[0].name, "Quartz");
  EXPECT_EQ(entries[0].spaceGroup, "P 32 2 1");
  EXPECT_EQ(entries[0].database, "COD");
  EXPECT_TRUE(entries[0].cifUrl.endsWith("/cod/1000041.cif")) << entries[0].cifUrl.toStdString();
  EXPECT_EQ(entries[1].formula, "Fe2 O3");
  EXPECT_EQ(entries[1].name, "Hematite");
  EXPECT_TRUE(ParseCodResults(R"({"file":"1"})").isEmpty());  // an object, not an array

  // HTML: header rows are skipped; the formula is the first cell that begins
  // with a capital, the name the next non-empty cell without the id.
  entries = ParseCodResults(R"(<table><tr><th>ID</th></tr>
    <TR class="x"><td><a href='https://x/cod/9000000.cif'>9000000</a></td><td>Fe2 O3</td><td><b>Hematite</b></td></TR>
    <tr><td>no link</td><td>Si</td></tr></table>)");
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].id, "9000000");
  EXPECT_EQ(entries[0].formula, "Fe2 O3");
  EXPECT_EQ(entries[0].name, "Hematite");

  // Neither: every seven-digit file name, repeats included.
  entries = ParseCodResults("see 1234567.cif and again 1234567.cif, not 123.cif");
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1].name, "COD Entry 1234567");
  EXPECT_TRUE(ParseCodResults("<html>nothing</html>").isEmpty());
}

TEST(DatabaseParsers, OptimadeEntriesAreLabelledByTheirProviderHost) {
  const QJsonObject structure = Json(R"({"id":"a/b&c?d","attributes":{"chemical_formula_hill":"O2Si",
      "space_group_symbol_H-M":"P 32 2 1","space_group_crystal_system":"trigonal"}})").object();
  struct Case {
    const char* source;
    const char* database;
    const char* url;
  };
  const Case cases[] = {
      {"https://optimade.materialsproject.org/v1/structures", "Materials Project (OPTIMADE)",
       "https://api.materialsproject.org/materials/summary/?material_ids=a%2Fb%26c%3Fd&_fields=structure"},
      {"https://nomad-lab.eu/prod/rae/optimade/v1/structures", "OPTIMADE (NOMAD)",
       "https://nomad-lab.eu/prod/rae/optimade/v1/structures/a%2Fb%26c%3Fd"},
      {"https://aflow.org/x", "OPTIMADE (AFLOW)", "http://aflow.org/API/aflux/?optimade&structures=a%2Fb%26c%3Fd"},
      // Look-alike hosts are not the provider.
      {"https://evilmaterialsproject.org/v1", "OPTIMADE (evilmaterialsproject.org)",
       "https://evilmaterialsproject.org/optimade/v1/structures/a%2Fb%26c%3Fd"},
      {"https://materialsproject.org.example.com/v1", "OPTIMADE (materialsproject.org.example.com)",
       "https://materialsproject.org.example.com/optimade/v1/structures/a%2Fb%26c%3Fd"},
  };
  for (const Case& c : cases) {
    const DatabaseEntry entry = ParseOptimadeEntry(structure, QUrl(c.source));
    EXPECT_EQ(entry.database, c.database) << c.source;
    EXPECT_EQ(entry.cifUrl, c.url) << c.source;
    EXPECT_EQ(entry.formula, "O2Si");
    EXPECT_EQ(entry.crystalSystem, "trigonal");
  }
  EXPECT_TRUE(HostInDomain("optimade.materialsproject.org", "materialsproject.org"));
  EXPECT_FALSE(HostInDomain("notmaterialsproject.org", "materialsproject.org"));
  EXPECT_FALSE(IsMaterialsProjectOrigin(QUrl("http://api.materialsproject.org/")));
  EXPECT_FALSE(IsMaterialsProjectOrigin(QUrl("https://api.materialsproject.org:8443/")));
  EXPECT_TRUE(IsMaterialsProjectOrigin(QUrl("https://api.materialsproject.org/x")));
}

TEST(DatabaseParsers, MergeKeepsTheFirstOfEachFormulaAndSpaceGroupButNeverMergesWithoutOne) {
  const auto entry = [](const char* id, const char* formula, const char* group) {
    DatabaseEntry e;
    e.id = id;
    e.formula = formula;
    e.spaceGroup = group;
    return e;
  };
  const QList<DatabaseEntry> merged = MergeDatabaseEntries(
      {entry("1", "SiO2", "P 32 2 1"), entry("2", "SiO2", "P 32 2 1"), entry("3", "SiO2", ""),
       entry("4", "SiO2", ""), entry("5", "SiO2", "P 31 2 1")});
  QStringList ids;
  for (const DatabaseEntry& e : merged) ids << e.id;
  EXPECT_EQ(ids, (QStringList{"1", "3", "4", "5"}));
}

TEST(DatabaseParsers, OptimadePagesFollowTheProviderRulesCountPagesAndKeepLinksOnTheirOrigin) {
  const QUrl page("https://optimade.example.org/v1/structures?page_offset=0");
  const char* text = R"({"data":[
      {"id":"mp-149","attributes":{"chemical_formula_reduced":"Si","elements":["Si"]}},
      {"id":"cod-1000041","attributes":{"chemical_formula_descriptive":"SiO2","elements":["O","Si"],"references":[1]}},
      {"id":"xmcx","attributes":{}},
      {"id":"plain","attributes":{},"links":{"download":{"href":"https://optimade.example.org/d/plain"}}},
      5, {"id":"e5"}, {"id":"e6"}, {"id":"e7"}, {"id":"e8"}, {"id":"e9"}, {"id":"e10"}],
    "links":{"next":"https://elsewhere.example.net/v1/structures?page_offset=10",
             "prev":{"href":"https://optimade.example.org/v1/structures?page_offset=0"}},
    "meta":{"data_available":95}})";
  OptimadePage parsed = ParseOptimadeResults(Json(text), page, 1, 10);
  ASSERT_TRUE(parsed.valid);
  ASSERT_EQ(parsed.entries.size(), 10);
  EXPECT_EQ(parsed.entries[0].database, "Materials Project (OPTIMADE)");
  EXPECT_EQ(parsed.entries[1].database, "COD (OPTIMADE)");
  EXPECT_TRUE(parsed.entries[1].cifUrl.endsWith("/cod/1000041.cif"));
  EXPECT_EQ(parsed.entries[1].crystalSystem, "O, Si");
  EXPECT_EQ(parsed.entries[1].authors, "See references");
  EXPECT_EQ(parsed.entries[1].name, "SiO2");
  EXPECT_EQ(parsed.entries[2].database, "Materials Cloud (OPTIMADE)");
  EXPECT_EQ(parsed.entries[3].database, "OPTIMADE");
  EXPECT_EQ(parsed.entries[3].cifUrl, "https://optimade.example.org/d/plain");
  EXPECT_EQ(parsed.totalPages, 10);  // 95 available
  EXPECT_TRUE(parsed.nextPageUrl.isEmpty());  // another origin is not followed
  EXPECT_EQ(parsed.previousPageUrl, "https://optimade.example.org/v1/structures?page_offset=0");

  QByteArray returned(text);
  returned.replace(R"("data_available":95)", R"("data_available":95,"data_returned":40)");
  returned.replace("https://elsewhere.example.net", "https://optimade.example.org");
  parsed = ParseOptimadeResults(QJsonDocument::fromJson(returned), page, 1, 10);
  EXPECT_EQ(parsed.totalPages, 4);
  EXPECT_EQ(parsed.nextPageUrl, "https://optimade.example.org/v1/structures?page_offset=10");
  // Fewer entries than a page: this page is the last.
  parsed = ParseOptimadeResults(Json(R"({"data":[{"id":"a"}],"meta":{"data_available":95}})"), page, 3, 10);
  EXPECT_EQ(parsed.totalPages, 3);
  EXPECT_FALSE(ParseOptimadeResults(Json(R"({"data":{"id":"a"}})"), page, 1, 10).valid);

  EXPECT_EQ(PageFromUrl("https://x/v1?page_offset=20", 10), 3);
  EXPECT_EQ(PageFromUrl("https://x/v1", 10), 1);
  EXPECT_EQ(PageFromUrl("https://x/v1?page_offset=junk", 10), 1);
  EXPECT_TRUE(PaginationUrl("", "f", 10, 10).isEmpty());
}

TEST(DatabaseParsers, MaterialsProjectSummaries) {
  const QList<DatabaseEntry> entries = ParseMaterialsProjectResults(Json(R"({"data":[
      {"material_id":"mp-149","formula_pretty":"Si","symmetry":{"symbol":"Fd-3m","crystal_system":"Cubic"}}, 3]})"));
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].id, "mp-149");
  EXPECT_EQ(entries[0].spaceGroup, "Fd-3m");
  EXPECT_EQ(entries[0].crystalSystem, "Cubic");
  EXPECT_EQ(entries[0].database, "Materials Project");
  EXPECT_EQ(entries[0].cifUrl, "https://api.materialsproject.org/materials/summary/?material_ids=mp-149&_fields=structure");
}

// Every prefix of the replies and a copy with one byte overwritten parse
// without fault (the sanitizer build checks the memory side). A damaged JSON
// reply is no JSON: no OPTIMADE page, no Materials Project entry. The COD
// parser, which falls back to scanning the text for CIF file names, finds
// only entries the reply names.
TEST(DatabaseParsers, TruncatedAndCorruptedRepliesAreTakenWithoutFault) {
  struct Reply {
    QByteArray bytes;
    QStringList codIds;  // the ids a COD reading of any damaged copy may hold
    int wholeCodEntries, wholeOptimadeEntries;
  };
  const Reply replies[] = {
      {R"([{"file":"1000041","formula":"O2 Si","sg":"P 32 2 1"},{"id":"9008568"}])", {"1000041", "9008568"}, 2, 0},
      {R"(<table><tr><td><a href="/cod/9000000.cif">9000000</a></td><td>Fe2 O3</td><td>Hematite</td></tr></table> 1234567.cif)",
       {"9000000", "1234567"}, 1, 0},
      {R"({"data":[{"id":"mp-1","attributes":{"elements":["Si"],"references":[1]}}],"links":{"next":{"href":"/v1?page_offset=10"}},"meta":{"data_available":95,"data_returned":40,"provider":{"name":"COD"}}})",
       {}, 0, 1},
  };
  const QUrl page("https://optimade.example.org/v1/structures");
  const auto expectDamagedTaken = [&](const QByteArray& damaged, const Reply& reply, const char* what, qsizetype n) {
    for (const DatabaseEntry& entry : ParseCodResults(damaged))
      EXPECT_TRUE(reply.codIds.contains(entry.id)) << what << " " << n << ": " << entry.id.toStdString();
    const OptimadePage optimade = ParseOptimadeResults(QJsonDocument::fromJson(damaged), page, 1, 10);
    EXPECT_FALSE(optimade.valid) << what << " " << n;
    EXPECT_TRUE(optimade.entries.isEmpty()) << what << " " << n;
    EXPECT_TRUE(ParseMaterialsProjectResults(QJsonDocument::fromJson(damaged)).isEmpty()) << what << " " << n;
  };
  for (const Reply& reply : replies) {
    SCOPED_TRACE(reply.bytes.left(20).toStdString());
    // The whole replies give what the damaged ones lose.
    EXPECT_EQ(ParseCodResults(reply.bytes).size(), reply.wholeCodEntries);
    EXPECT_EQ(ParseOptimadeResults(QJsonDocument::fromJson(reply.bytes), page, 1, 10).entries.size(),
              reply.wholeOptimadeEntries);
    for (qsizetype n = 0; n < reply.bytes.size(); ++n) {
      expectDamagedTaken(reply.bytes.left(n), reply, "cut at", n);
      QByteArray corrupted = reply.bytes;
      corrupted[n] = char(0x80 + n % 100);
      expectDamagedTaken(corrupted, reply, "overwritten at", n);
    }
  }
}
