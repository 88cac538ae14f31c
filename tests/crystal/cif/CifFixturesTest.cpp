// Files written by other CIF writers (gemmi, PyCifRW), read without a
// dictionary and compared with what gemmi reads from them (the JSON next to
// each file, made by make_cif_fixtures.py).
//
// The comparison follows the library's own reading rules where they differ
// from gemmi's:
//  - names with a point part form the category before the point; a pair
//    without one is a category of its own (the name without "_"), and a
//    table of such names is one category named after its first name; their
//    columns keep the full name as keyword;
//  - the pairs of one category make one row, and rows holding only "?" and
//    "." are left out;
//  - every category carries a "datablock_id" column, and the categories of
//    a save frame a column naming the frame, and the "category" and "item"
//    categories a "file_offset" column: these are not compared;
//  - a CR before LF reads as a blank, so a text field of a CR LF file keeps
//    a blank before each line break, including the one before its closing
//    ";"; the line break that ends a text field's opening ";" is not part of
//    the text (gemmi keeps it).

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "crystal/cif/CifFile.h"
#include "tests/support/TestPaths.h"

namespace {

struct ExpectedValue {
  std::string text;
  int status = CifValueNull;
};

struct ExpectedRow {
  std::string frame;
  std::vector<std::pair<std::string, ExpectedValue>> values;  // lower-case keyword, in file order
  const ExpectedValue* Find(const std::string& keyword) const {
    for (const auto& entry : values)
      if (entry.first == keyword) return &entry.second;
    return nullptr;
  }
};

struct ExpectedCategory {
  std::vector<std::string> keywords;  // lower case, in order of appearance
  std::vector<ExpectedRow> rows;
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text the library gives for a value gemmi read.
ExpectedValue Expected(const QJsonObject& value) {
  ExpectedValue v;
  v.status = value["status"].toInt();
  const std::string raw = value["raw"].toString().toStdString();
  std::string text = value["text"].toString().toStdString();
  if (!raw.empty() && raw[0] == ';') {
    if (text.rfind("\n", 0) == 0) text.erase(0, 1);
    if (raw.size() >= 3 && raw.compare(raw.size() - 3, 3, "\r\n;") == 0) text += "\r";
  }
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') text[i] = ' ';
  if (!text.empty() && text.back() == '\r') text.back() = ' ';
  v.text = text;
  return v;
}

// The category and keyword of a name; loopFirst is the first name of its
// table, empty for a pair.
std::pair<std::string, std::string> Place(const std::string& name, const std::string& loopFirst) {
  const size_t point = name.find('.');
  if (point != std::string::npos) return {Lower(name.substr(1, point - 1)), Lower(name.substr(point + 1))};
  const std::string& owner = loopFirst.empty() ? name : loopFirst;
  return {Lower(owner.substr(1)), Lower(name)};
}

void AddRow(ExpectedCategory& category, ExpectedRow row) {
  for (const auto& [keyword, value] : row.values) {
    (void)value;
    bool known = false;
    for (const std::string& k : category.keywords) known = known || k == keyword;
    if (!known) category.keywords.push_back(keyword);
  }
  bool anyValue = false;
  for (const auto& entry : row.values) anyValue = anyValue || entry.second.status == CifValuePresent;
  if (anyValue) category.rows.push_back(std::move(row));
}

void AddItems(std::map<std::string, ExpectedCategory>& categories, const QJsonArray& items, const std::string& frame) {
  // Pairs of one category, gathered into one row.
  std::vector<std::string> pairOrder;
  std::map<std::string, ExpectedRow> pairRows;
  for (const QJsonValue& entry : items) {
    const QJsonObject item = entry.toObject();
    if (item.contains("pair")) {
      const auto [category, keyword] = Place(item["pair"].toString().toStdString(), "");
      if (!pairRows.count(category)) {
        pairOrder.push_back(category);
        pairRows[category].frame = frame;
      }
      pairRows[category].values.emplace_back(keyword, Expected(item["value"].toObject()));
      continue;
    }
    const QJsonArray tags = item["loop"].toArray();
    const QJsonArray values = item["values"].toArray();
    const std::string first = tags[0].toString().toStdString();
    std::vector<std::pair<std::string, std::string>> places;
    for (const QJsonValue& tag : tags) places.push_back(Place(tag.toString().toStdString(), first));
    for (int start = 0; start + tags.size() <= values.size(); start += int(tags.size())) {
      ExpectedRow row;
      row.frame = frame;
      for (int c = 0; c < tags.size(); ++c)
        row.values.emplace_back(places[size_t(c)].second, Expected(values[start + c].toObject()));
      AddRow(categories[places[0].first], std::move(row));
    }
  }
  for (const std::string& category : pairOrder) AddRow(categories[category], std::move(pairRows[category]));
}

// The columns the reader adds: the block's name, the frame's name, and the
// file offset of a dictionary's category and item records.
bool Added(const std::string& category, const std::string& keyword) {
  if (keyword == "datablock_id" || keyword.rfind("temp.", 0) == 0) return true;
  return keyword == "file_offset" && (category == "category" || category == "item");
}

// The name of the frame a row came from ("" outside frames).
std::string FrameOf(CifCategory& category, unsigned row) {
  for (unsigned i = 0; i < category._items.Count(); ++i) {
    CifDataItem& item = category._items[i];
    if (Lower(item._keyword.Text()).rfind("temp.", 0) != 0 || row >= item._itemValues.Count()) continue;
    if (item._itemValues[row]._status == CifValuePresent) return item._itemValues[row]._text.Text();
  }
  return "";
}

bool HasFrameColumn(CifCategory& category) {
  for (unsigned i = 0; i < category._items.Count(); ++i)
    if (Lower(category._items[i]._keyword.Text()).rfind("temp.", 0) == 0) return true;
  return false;
}

void CompareBlock(CifDataBlock& block, const QJsonObject& expected) {
  std::map<std::string, ExpectedCategory> categories;
  AddItems(categories, expected["items"].toArray(), "");
  for (const QJsonValue& frame : expected["frames"].toArray())
    AddItems(categories, frame.toObject()["items"].toArray(), frame.toObject()["name"].toString().toStdString());
  unsigned present = 0;
  for (auto& [name, category] : categories) {
    if (category.rows.empty()) continue;
    ++present;
    SCOPED_TRACE("category " + name);
    const int c = block.GetIndex(name.c_str());
    ASSERT_GE(c, 0);
    CifCategory& ours = block._categories[unsigned(c)];
    std::vector<std::string> keywords;
    for (unsigned i = 0; i < ours._items.Count(); ++i) {
      const std::string keyword = Lower(ours._items[i]._keyword.Text());
      if (!Added(name, keyword)) keywords.push_back(keyword);
    }
    EXPECT_EQ(keywords, category.keywords);
    ASSERT_EQ(ours.CountRows(), int(category.rows.size()));
    for (unsigned r = 0; r < category.rows.size(); ++r) {
      const ExpectedRow& row = category.rows[r];
      // A block read as its own dictionary resolves the frame columns to
      // the items they stand for, or drops them when its definitions do not
      // name those items; the frames are compared where they stayed.
      if (HasFrameColumn(ours)) EXPECT_EQ(FrameOf(ours, r), row.frame) << "row " << r;
      for (const std::string& keyword : category.keywords) {
        SCOPED_TRACE("row " + std::to_string(r) + ", " + keyword);
        const int i = ours.GetIndex(keyword.c_str());
        ASSERT_GE(i, 0);
        CifItemValue* value = nullptr;
        // A column a row of a merged table lacks is filled with "?".
        const ExpectedValue* found = row.Find(keyword);
        const ExpectedValue want = found ? *found : ExpectedValue{};
        ASSERT_EQ(ours._items[unsigned(i)].GetItemValue(int(r), &value), want.status);
        if (want.status == CifValuePresent) {
          EXPECT_EQ(std::string(value->_text.Text(), value->_text.Length()), want.text);
        }
      }
    }
  }
  EXPECT_EQ(block._categories.Count(), present);
}

}  // namespace

class CifFixtureReading : public testing::TestWithParam<const char*> {};

TEST_P(CifFixtureReading, GivesWhatGemmiReads) {
  const QString base = SourceTreePath(QString("tests/crystal/cif/fixtures/") + GetParam());
  QFile json(base + ".json");
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  const QJsonArray blocks = QJsonDocument::fromJson(json.readAll()).object()["blocks"].toArray();
  ASSERT_FALSE(blocks.isEmpty());

  CifFile cif;
  ASSERT_EQ(cif.ReadFile((base + ".cif").toLocal8Bit().constData(), nullptr, 0), 1);
  ASSERT_EQ(cif._datablocks.Count(), unsigned(blocks.size()));
  for (unsigned b = 0; b < cif._datablocks.Count(); ++b) {
    CifDataBlock& block = cif._datablocks[b];
    const QJsonObject expected = blocks[int(b)].toObject();
    SCOPED_TRACE("block " + expected["name"].toString().toStdString());
    EXPECT_STREQ(block._name.Text(), expected["name"].toString().toUtf8().constData());
    EXPECT_EQ(block._errors.Count(), 0u) << (block._errors.Count() ? block._errors[0].Text() : "");
    CompareBlock(block, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(IndependentWriters, CifFixtureReading,
                         testing::Values("gemmi_blocks", "gemmi_crlf", "gemmi_no_final_newline", "gemmi_save_frames",
                                         "pycifrw_core", "pycifrw_crlf_no_final_newline"));

// Broken files: read without a crash, each with an error naming the file
// and the line; for a stray value and an unmatched quote the line is the
// one gemmi names (broken_lines.json).
TEST(CifBrokenFiles, ErrorsNameFileAndLine) {
  QFile linesFile(SourceTreePath("tests/crystal/cif/fixtures/broken_lines.json"));
  ASSERT_TRUE(linesFile.open(QIODevice::ReadOnly));
  const QJsonObject gemmiLines = QJsonDocument::fromJson(linesFile.readAll()).object();
  struct Case {
    const char* name;
    int line;
    const char* fragment;
    bool gemmisLine;
  } cases[] = {
      {"broken_stray_value", 7, "Unexpected value 'chloride'", true},
      {"broken_unmatched_quote", 7, "Unmatched '", true},
      {"broken_open_text_field", 4, "Text field not closed at the end of input", false},
      {"broken_nul_byte", 3, "NUL byte in the text", false},
      {"broken_ff_byte", 4, "Unexpected value '2'", false},
      {"broken_short_loop", 7, "Number of item values does not match number of item names", false},
      {"broken_include_loop", 3, "Included file 'broken_include_loop.cif' is already being read", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = SourceTreePath(QString("tests/crystal/cif/fixtures/%1.cif").arg(c.name)).toStdString();
    if (c.gemmisLine) EXPECT_EQ(gemmiLines.value(c.name).toInt(), c.line);
    CifFile cif;
    testing::internal::CaptureStdout();
    cif.ReadFile(path.c_str(), nullptr, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(cif._datablocks.Count(), 1u);
    std::string errors;
    for (unsigned b = 0; b < cif._datablocks.Count(); ++b)
      for (unsigned e = 0; e < cif._datablocks[b]._errors.Count(); ++e)
        errors += std::string(cif._datablocks[b]._errors[e].Text()) + "\n";
    const std::string where = "File[" + path + "(line " + std::to_string(c.line) + ")]";
    const size_t at = errors.find(where);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_NE(errors.find(c.fragment, at), std::string::npos) << errors;
  }
}
