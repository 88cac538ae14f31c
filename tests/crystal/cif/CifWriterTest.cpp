// The CIF writer: the layout of a small block, the form of each kind of
// value, files that gemmi and PyCifRW read back with the values written,
// write-read-write stability, and the failures that must leave an old file
// alone.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crystal/cif/CifFile.h"
#include "crystal/cif/CifValueForm.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

QByteArray WriterFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriterPutBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

CifCategory& AddWriterCategory(CifDataBlock& block, const char* name) {
  CifCategory& category = block._categories.AppendDefault();
  category._name = CifString(name);
  category._order = int(block._categories.Count()) - 1;
  return category;
}

CifDataItem& AddWriterItem(CifCategory& category, const char* keyword) {
  CifDataItem& item = category._items.AppendDefault();
  item.SetKeyword(category._name.Text(), keyword, nullptr);
  return item;
}

CifItemValue WriterText(const std::string& text) {
  CifItemValue v(CifTypeString, 1, 0, "");
  v._text = CifString(text.c_str(), unsigned(text.size()), 1);
  return v;
}

CifItemValue WriterMark(int status) { return CifItemValue(CifTypeString, 1, status, nullptr); }

// Makes item esd the esd of item value within one category.
void RelateEsd(CifCategory& category, int value, int esd) {
  CifRelatedItem toEsd;
  toEsd._itemIndex = esd;
  toEsd._functionCode = CifString("associated_esd");
  category._items[unsigned(value)]._itemRelated.Append(toEsd);
  CifRelatedItem toValue;
  toValue._itemIndex = value;
  toValue._functionCode = CifString("associated_value");
  category._items[unsigned(esd)]._itemRelated.Append(toValue);
}

// The block of the writer's worked example.
void FillDemo(CifFile& cif) {
  CifDataBlock& block = cif._datablocks.AppendDefault();
  block._name = CifString("demo");
  block._fileName = CifString("demo.cif");
  CifCategory& cell = AddWriterCategory(block, "cell");
  AddWriterItem(cell, "entry_id")._itemValues.Append(WriterText("demo"));
  AddWriterItem(cell, "length_a")._itemValues.Append(CifItemValue(5.43));
  AddWriterItem(cell, "length_a_esd")._itemValues.Append(CifItemValue(0.02));
  RelateEsd(cell, 1, 2);
  CifCategory& sites = AddWriterCategory(block, "atom_site");
  CifDataItem& id = AddWriterItem(sites, "id");
  id._itemValues.Append(CifItemValue(1L));
  id._itemValues.Append(CifItemValue(2L));
  CifDataItem& type = AddWriterItem(sites, "type_symbol");
  type._itemValues.Append(WriterText("Si"));
  type._itemValues.Append(WriterText("O"));
}

// Runs the gemmi and PyCifRW check; false (with the reason) when they
// disagree, and skipped when they are missing.
struct ExternalCheck {
  bool ran = false;
  bool ok = false;
  std::string output;
};

ExternalCheck RunWrittenCheck(const QStringList& arguments) {
  ExternalCheck check;
  QProcess python;
  python.setProcessChannelMode(QProcess::MergedChannels);
  python.start("/usr/bin/python3",
               QStringList{SourceTreePath("tests/crystal/cif/check_written_cif.py")} + arguments);
  if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() == 77)
    return check;
  check.ran = true;
  check.ok = python.exitCode() == 0;
  check.output = python.readAll().toStdString();
  return check;
}

}  // namespace

TEST(CifWriter, WorkedExampleGivesItsTenLines) {
  CifFile cif;
  FillDemo(cif);
  QTemporaryDir dir;
  const QString path = dir.filePath("demo.cif");
  ASSERT_EQ(cif.WriteDataBlock(path.toUtf8().constData(), 'w', "DEMO", 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(WriterFileBytes(path).toStdString(),
            "data_demo\n"
            "_cell.entry_id\t  'demo'  \n"
            "_cell.length_a\t   5.43(2)\n"
            "#\n"
            "loop_\n"
            "_atom_site.id\n"
            "_atom_site.type_symbol\n"
            "1  'Si'  \n"
            "2  'O'  \n"
            "#\n");
  // Separate mode writes the esd as an item of its own.
  ASSERT_EQ(cif.WriteFile("demo.cif", path.toUtf8().constData(), 'w', 0, 1, nullptr, nullptr), 1);
  EXPECT_TRUE(WriterFileBytes(path).contains("_cell.length_a\t   5.43\n_cell.length_a_esd\t   0.02\n"));
}

TEST(CifWriter, ChoosesTheFormOfEachText) {
  struct Case {
    std::string text;
    bool allowBare;
    CifValueForm form;
  };
  const Case cases[] = {
      {"abc", true, CifValueForm::Bare},
      {"it's", true, CifValueForm::Bare},
      {"abc", false, CifValueForm::SingleQuoted},
      {"", true, CifValueForm::SingleQuoted},
      {"?", true, CifValueForm::SingleQuoted},
      {".", true, CifValueForm::SingleQuoted},
      {"_x", true, CifValueForm::SingleQuoted},
      {"[1]", true, CifValueForm::SingleQuoted},
      {"Data_1", true, CifValueForm::SingleQuoted},
      {"stop_", true, CifValueForm::SingleQuoted},
      {"a b", true, CifValueForm::SingleQuoted},
      {"it's here", true, CifValueForm::DoubleQuoted},
      {"say \"hi\" it's", true, CifValueForm::TextField},
      {"two\nlines", true, CifValueForm::TextField},
      {";first", false, CifValueForm::SingleQuoted},
      {"a\n;b", true, CifValueForm::None},
      {";a\nb", true, CifValueForm::None},
      {"a\r;b", true, CifValueForm::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseCifValueForm(c.text, c.allowBare), c.form) << c.text;
  EXPECT_EQ(ChooseCifValueForm(std::string(78, 'x'), false, 79), CifValueForm::SingleQuoted);
  EXPECT_EQ(ChooseCifValueForm(std::string(79, 'x'), false, 79), CifValueForm::TextField);
  EXPECT_EQ(ChooseCifValueForm(";" + std::string(79, 'x'), false, 79), CifValueForm::SingleQuoted);
}

TEST(CifWriter, CommentLinesCutLongTextsAtBlanks) {
  struct Case {
    const char* what;
    std::string text;
    int tabs;
    std::string lines;
  };
  const std::string word(200, 'a');
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word ";
  const Case cases[] = {
      {"empty", "", 1, ""},
      {"one line", " leading blank", 1, "#\tleading blank\n"},
      {"a break after one character", "x\ny", 1, "#\tx\n#\t\n#\ty\n"},
      {"a break after more", "ab\ncd", 0, "#ab\n#cd\n"},
      {"only a break", "\n", 0, "#\n"},
      {"no blank", word, 0, "#" + word.substr(0, 80) + "\n#" + word.substr(80, 80) + "\n#" + word.substr(160) + "\n"},
      {"cut at the last blank", words, 0, "#" + words.substr(0, 79) + "\n#" + words.substr(80) + "\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(CifPrintComment(&out, c.text.c_str(), c.tabs), 1) << c.what;
    EXPECT_EQ(out, c.lines) << c.what;
  }
  std::string out;
  EXPECT_EQ(CifPrintComment(&out, nullptr, 1), 0);
  CifPrintSectionLine(&out);
  EXPECT_EQ(out, "#" + std::string(75, '-') + "\n");
}

namespace {

// A dictionary block holding the descriptions and examples the comments
// quote.
void FillCommentDictionary(CifDataBlock& dictionary) {
  dictionary._name = CifString("demo_dic");
  dictionary._fileName = CifString("demo.dic");
  CifCategory& category = AddWriterCategory(dictionary, "category");
  AddWriterItem(category, "id")._itemValues.Append(WriterText("cell"));
  AddWriterItem(category, "description")
      ._itemValues.Append(WriterText("Data items in the CELL category record details about the crystallographic "
                                     "cell parameters and their measurement."));
  CifCategory& descriptions = AddWriterCategory(dictionary, "item_description");
  AddWriterItem(descriptions, "name");
  AddWriterItem(descriptions, "description");
  for (const char* name : {"_cell.length_a", "_cell.length_a_esd"}) {
    descriptions._items[0]._itemValues.Append(WriterText(name));
    descriptions._items[1]._itemValues.Append(WriterText("    Unit-cell length a.\n    In angstroms."));
  }
  CifCategory& examples = AddWriterCategory(dictionary, "item_examples");
  AddWriterItem(examples, "name")._itemValues.Append(WriterText("_cell.entry_id"));
  AddWriterItem(examples, "case")._itemValues.Append(WriterText("1ABC"));
}

std::string WithoutCommentLines(const std::string& text) {
  std::string kept;
  size_t p = 0;
  while (p < text.size()) {
    const size_t end = std::min(text.find('\n', p), text.size() - 1);
    if (text[p] != '#') kept += text.substr(p, end + 1 - p);
    p = end + 1;
  }
  return kept;
}

}  // namespace

TEST(CifWriter, CommentsQuoteTheDictionary) {
  CifFile cif;
  FillCommentDictionary(cif._datablocks.AppendDefault());
  FillDemo(cif);
  cif._datablocks[1]._dictionaryIndex = 0;
  QTemporaryDir dir;
  const QString path = dir.filePath("demo.cif");
  const QString plain = dir.filePath("plain.cif");
  ASSERT_EQ(cif.WriteDataBlock(path.toUtf8().constData(), 'w', "demo", 1, 0, nullptr, nullptr), 1);
  ASSERT_EQ(cif.WriteDataBlock(plain.toUtf8().constData(), 'w', "demo", 0, 0, nullptr, nullptr), 1);
  const std::string section = "#" + std::string(75, '-') + "\n";
  const std::string written = WriterFileBytes(path).toStdString();
  EXPECT_EQ(written,
            "data_demo\n" + section +
                "#\tCategory: cell\n"
                "#\tCategory description: \n"
                "#\t\tData items in the CELL category record details about the crystallographic cell\n"
                "#\t\tparameters and their measurement.\n"
                "#\n#\tentry_id\n"
                "#\tItem examples: \n"
                "#\t\t1ABC\n"
                "#\n#\tlength_a\n"
                "#\tItem description: \n"
                "#   Unit-cell length a.\n"
                "#   In angstroms.\n"
                "#\n"
                "_cell.entry_id\t  'demo'  \n"
                "_cell.length_a\t   5.43(2)\n"
                "#\n" +
                section +
                "#\tCategory: atom_site\n"
                "#\n#\tid\n"
                "#\n#\ttype_symbol\n"
                "#\n"
                "loop_\n"
                "_atom_site.id\n"
                "_atom_site.type_symbol\n"
                "1  'Si'  \n"
                "2  'O'  \n"
                "#\n");
  // The comments only add comment lines.
  EXPECT_EQ(WithoutCommentLines(written), WithoutCommentLines(WriterFileBytes(plain).toStdString()));
  // Separate mode comments on the esd item too.
  ASSERT_EQ(cif.WriteDataBlock(path.toUtf8().constData(), 'w', "demo", 1, 1, nullptr, nullptr), 1);
  EXPECT_NE(WriterFileBytes(path).toStdString().find("#\n#\tlength_a_esd\n#\tItem description: \n"),
            std::string::npos);
  // Without a dictionary there is nothing to quote.
  cif._datablocks[1]._dictionaryIndex = -1;
  ASSERT_EQ(cif.WriteDataBlock(path.toUtf8().constData(), 'w', "demo", 1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(WriterFileBytes(path), WriterFileBytes(plain));
}

namespace {

// One value of the external-reader block, with what a reader must give.
struct WriterValueCase {
  const char* tag;
  CifItemValue value;
  QJsonValue expected;
};

QJsonObject WriterNumber(double x) { return QJsonObject{{"number", x}}; }

std::vector<WriterValueCase> WriterValueCases() {
  const std::string s78(78, 'a'), s79(79, 'b');
  std::vector<WriterValueCase> cases = {
      {"blanks", WriterText("two  blanks\tand a tab"), "two  blanks\tand a tab"},
      {"apostrophe", WriterText("it's"), "it's"},
      {"double_quote", WriterText("say \"hi\""), "say \"hi\""},
      {"both_quotes", WriterText("it's \"here\""), "it's \"here\""},
      {"newlines", WriterText("line one\nline 'two'\n\nend"), "line one\nline 'two'\n\nend"},
      {"leading_newline", WriterText("\nafter a break"), "\nafter a break"},
      {"semicolon_first", WriterText(";not a field"), ";not a field"},
      {"bytes_78", WriterText(s78), QString::fromStdString(s78)},
      {"bytes_79", WriterText(s79), QString::fromStdString(s79)},
      {"backslash", WriterText("ends in \\"), "ends in \\"},
      {"empty", WriterText(""), ""},
      {"question_text", WriterText("?"), "?"},
      {"question_mark", WriterMark(CifValueNull), QJsonObject{{"mark", "?"}}},
      {"dot_text", WriterText("."), "."},
      {"dot_mark", WriterMark(CifValueNotApplicable), QJsonObject{{"mark", "."}}},
      {"reserved", WriterText("data_x"), "data_x"},
      {"two_pow_40", CifItemValue(long(1) << 40), WriterNumber(1099511627776.0)},
      {"negative", CifItemValue(-(long(1) << 40) - 7), WriterNumber(-1099511627783.0)},
      {"tiny", CifItemValue(1e-10), WriterNumber(1e-10)},
      {"sum", CifItemValue(0.1 + 0.2), WriterNumber(0.1 + 0.2)},
      {"one", CifItemValue(1.0), WriterNumber(1.0)},
      {"half", CifItemValue(0.5), WriterNumber(0.5)},
      {"thousandth", CifItemValue(0.001), WriterNumber(0.001)},
  };
  return cases;
}

}  // namespace

TEST(CifWriter, ValuesReadBackInGemmiAndPyCifRW) {
  const std::vector<WriterValueCase> cases = WriterValueCases();
  CifFile cif;
  CifDataBlock& block = cif._datablocks.AppendDefault();
  block._name = CifString("cases");
  block._fileName = CifString("cases.cif");
  // Each case as an item of one row, and all of them again as one looped
  // column, with an esd column beside the numbers.
  CifCategory& single = AddWriterCategory(block, "single");
  for (const WriterValueCase& c : cases) AddWriterItem(single, c.tag)._itemValues.Append(c.value);
  CifCategory& looped = AddWriterCategory(block, "looped");
  AddWriterItem(looped, "value");
  AddWriterItem(looped, "other");
  for (const WriterValueCase& c : cases) {
    looped._items[0]._itemValues.Append(c.value);
    looped._items[1]._itemValues.Append(WriterText(c.tag));
  }
  CifCategory& measured = AddWriterCategory(block, "measured");
  for (const char* keyword : {"length", "length_esd", "count", "count_esd"}) AddWriterItem(measured, keyword);
  const double lengths[] = {5.43, 12.0, 0.123456, 1234.5};
  const double lengthEsds[] = {0.02, 3.0, 0.000025, 0.5};
  for (int r = 0; r < 4; ++r) {
    measured._items[0]._itemValues.Append(CifItemValue(lengths[r]));
    measured._items[1]._itemValues.Append(CifItemValue(lengthEsds[r]));
    measured._items[2]._itemValues.Append(CifItemValue(long(100 * r + 12)));
    measured._items[3]._itemValues.Append(CifItemValue(long(r + 1)));
  }
  RelateEsd(measured, 0, 1);
  RelateEsd(measured, 2, 3);

  QTemporaryDir dir;
  const QString path = dir.filePath("cases.cif");
  ASSERT_EQ(cif.WriteFile("cases.cif", path.toUtf8().constData(), 'w', 0, 0, nullptr, nullptr), 1);
  const QByteArray written = WriterFileBytes(path);
  EXPECT_TRUE(written.contains("_single.two_pow_40\t   1099511627776\n")) << written.toStdString();
  EXPECT_TRUE(written.contains("_single.tiny\t   1e-10\n"));
  EXPECT_TRUE(written.contains("_single.sum\t   0.30000000000000004\n"));
  EXPECT_TRUE(written.contains("_single.one\t   1.0\n_single.half\t   0.5\n_single.thousandth\t   0.001\n"));
  EXPECT_TRUE(written.contains("_single.question_text\t  '?'  \n_single.question_mark\t   ?\n"));
  EXPECT_TRUE(written.contains("5.43(2)  12(1)  \n12(3)  112(2)  \n0.123456(25)  212(3)  \n1234.5(5)  312(4)  \n"))
      << written.toStdString();

  QJsonArray loopedValues, loopedOthers;
  QJsonObject items;
  for (const WriterValueCase& c : cases) {
    items[QString("_single.") + c.tag] = QJsonArray{c.expected};
    loopedValues.append(c.expected);
    loopedOthers.append(c.tag);
  }
  items["_looped.value"] = loopedValues;
  items["_looped.other"] = loopedOthers;
  QJsonArray lengthValues, countValues;
  for (int r = 0; r < 4; ++r) {
    lengthValues.append(QJsonObject{{"number", lengths[r]}, {"esd", lengthEsds[r]}});
    countValues.append(QJsonObject{{"number", double(100 * r + 12)}, {"esd", double(r + 1)}});
  }
  items["_measured.length"] = lengthValues;
  items["_measured.count"] = countValues;
  const QString json = dir.filePath("expected.json");
  WriterPutBytes(json, QJsonDocument(QJsonObject{{"cases", items}}).toJson());
  const ExternalCheck check = RunWrittenCheck({"expect", path, json});
  if (!check.ran) GTEST_SKIP() << "gemmi or PyCifRW missing: the file is not read independently";
  EXPECT_TRUE(check.ok) << check.output << written.toStdString();

  // Read back by the library (without a dictionary every value is a text)
  // and written again: the same values, then the same bytes.
  CifFile again;
  testing::internal::CaptureStdout();
  ASSERT_EQ(again.ReadFile(path.toUtf8().constData(), nullptr, 0), 1);
  testing::internal::GetCapturedStdout();
  const QString second = dir.filePath("second.cif");
  const QString third = dir.filePath("third.cif");
  ASSERT_EQ(again.WriteFile(path.toUtf8().constData(), second.toUtf8().constData(), 'w', 0, 0, nullptr, nullptr), 1);
  EXPECT_TRUE(RunWrittenCheck({"same", path, second}).ok);
  CifFile thrice;
  testing::internal::CaptureStdout();
  ASSERT_EQ(thrice.ReadFile(second.toUtf8().constData(), nullptr, 0), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(thrice.WriteFile(second.toUtf8().constData(), third.toUtf8().constData(), 'w', 0, 0, nullptr, nullptr),
            1);
  EXPECT_EQ(WriterFileBytes(second), WriterFileBytes(third));
}

class CifWriterFixture : public testing::TestWithParam<const char*> {};

TEST_P(CifWriterFixture, ReadWrittenAndReadAgainGiveTheSameValues) {
  const QString original = SourceTreePath(QString("tests/crystal/%1.cif").arg(GetParam()));
  const std::string source = original.toStdString();
  CifFile cif;
  testing::internal::CaptureStdout();
  ASSERT_EQ(cif.ReadFile(source.c_str(), nullptr, 0), 1);
  testing::internal::GetCapturedStdout();
  QTemporaryDir dir;
  const QString first = dir.filePath("first.cif");
  const QString second = dir.filePath("second.cif");
  ASSERT_EQ(cif.WriteFile(source.c_str(), first.toUtf8().constData(), 'w', 0, 0, nullptr, nullptr), 1);
  const ExternalCheck check = RunWrittenCheck({"same", original, first});
  if (!check.ran) GTEST_SKIP() << "gemmi or PyCifRW missing: the file is not read independently";
  EXPECT_TRUE(check.ok) << check.output << WriterFileBytes(first).toStdString();

  CifFile again;
  testing::internal::CaptureStdout();
  ASSERT_EQ(again.ReadFile(first.toUtf8().constData(), nullptr, 0), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(again.WriteFile(first.toUtf8().constData(), second.toUtf8().constData(), 'w', 0, 0, nullptr, nullptr), 1);
  const QList<QByteArray> firstLines = WriterFileBytes(first).split('\n');
  const QList<QByteArray> secondLines = WriterFileBytes(second).split('\n');
  for (qsizetype i = 0; i < std::min(firstLines.size(), secondLines.size()); ++i)
    if (firstLines[i] != secondLines[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": " << firstLines[i].toStdString() << " | " << secondLines[i].toStdString()
                    << "\n" << WriterFileBytes(first).toStdString() << "----\n" << WriterFileBytes(second).toStdString();
      break;
    }
  EXPECT_EQ(firstLines.size(), secondLines.size());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CifWriterFixture,
                         testing::Values("cif/fixtures/gemmi_blocks", "cif/fixtures/gemmi_crlf",
                                         "cif/fixtures/gemmi_no_final_newline", "cif/fixtures/pycifrw_core",
                                         "cif/fixtures/pycifrw_crlf_no_final_newline"));

// The crystal's own CIF fixtures.
INSTANTIATE_TEST_SUITE_P(CrystalFixtures, CifWriterFixture,
                         testing::Values("fixtures/cif/calcite_pycifrw", "fixtures/cif/cartesian_fract_matrix",
                                         "fixtures/cif/ccmm_operators_gemmi", "fixtures/cif/ccmm_symbol_gemmi",
                                         "fixtures/cif/displacements_gemmi", "fixtures/cif/fd3m_origin2_operators_gemmi",
                                         "fixtures/cif/fd3m_origin2_symbol_gemmi", "fixtures/cif/molecule_p21c_gemmi",
                                         "fixtures/cif/nacl_pycifrw", "fixtures/cif/number_only_gemmi",
                                         "fixtures/cif/quartz_gemmi", "fixtures/cif/rutile_ase", "fixtures/cif/si_gemmi",
                                         "fixtures/cif/two_blocks_gemmi", "fixtures/cif/unique_c_hall_gemmi",
                                         "fixtures/cif/unique_c_symbol_gemmi", "fixtures/cif/wrapped_rows"));

TEST(CifWriter, FailuresLeaveTheOldFileAlone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.cif");
  const QByteArray old("data_old\n_old.item 1\n");
  WriterPutBytes(path, old);
  const std::string target = path.toStdString();
  CifFile cif;
  FillDemo(cif);
  EXPECT_EQ(cif.WriteFile("demo.cif", target.c_str(), 'x', 0, 0, nullptr, nullptr), CifFileBadMode);
  EXPECT_EQ(cif.WriteFile("demo.cif", nullptr, 'w', 0, 0, nullptr, nullptr), CifFileMissing);
  EXPECT_EQ(cif.WriteDataBlock(target.c_str(), 'w', "none", 0, 0, nullptr, nullptr), CifBlockNotFound);
  // Nothing read from that file: nothing to write.
  EXPECT_EQ(cif.WriteFile("other.cif", target.c_str(), 'w', 0, 0, nullptr, nullptr), CifBlockNotFound);
  EXPECT_EQ(WriterFileBytes(path), old);

  // A text with a line that begins with ";" has no CIF form.
  CifCategory& notes = AddWriterCategory(cif._datablocks[0], "notes");
  CifDataItem& text = AddWriterItem(notes, "text");
  text._itemValues.Append(WriterText("fine"));
  text._itemValues.Append(WriterText("first\n;second"));
  EXPECT_EQ(cif.WriteFile("demo.cif", target.c_str(), 'w', 0, 0, nullptr, nullptr), CifFileNoPermission);
  EXPECT_EQ(WriterFileBytes(path), old);
  ASSERT_EQ(cif._datablocks[0]._errors.Count(), 1u);
  EXPECT_NE(std::string(cif._datablocks[0]._errors[0].Text()).find("'_notes.text' in row 2"), std::string::npos)
      << cif._datablocks[0]._errors[0].Text();
  text._itemValues[1] = WriterText("first\n second");

  // Appending adds to the old text.
  ASSERT_EQ(cif.WriteDataBlock(target.c_str(), 'a', "demo", 0, 0, nullptr, nullptr), 1);
  EXPECT_TRUE(WriterFileBytes(path).startsWith(old + "data_demo\n"));

  // A folder that may not be written.
  const QString locked = dir.filePath("locked");
  QDir().mkpath(locked);
  const QString lockedFile = locked + "/old.cif";
  WriterPutBytes(lockedFile, old);
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
  QFile::setPermissions(locked, QFileDevice::Permissions(0x5555));
  const std::string lockedTarget = lockedFile.toStdString();
  const bool ran = AsUnprivilegedUser([&] {
    EXPECT_EQ(cif.WriteFile("demo.cif", lockedTarget.c_str(), 'w', 0, 0, nullptr, nullptr), CifFileNoPermission);
  });
  QFile::setPermissions(locked, QFileDevice::Permissions(0x7755));
  EXPECT_EQ(WriterFileBytes(lockedFile), old);
  EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{"old.cif"});
  if (!ran) GTEST_SKIP() << "running as root without the right to switch to the user nobody";
}

namespace {

// gemmi validate's findings of a file against the PDBx/mmCIF dictionary,
// without file names and line numbers; empty when gemmi is missing.
QString GemmiFindings(const QString& path, bool* ran) {
  QProcess gemmi;
  gemmi.setProcessChannelMode(QProcess::MergedChannels);
  gemmi.start("gemmi", {"validate", "-d", QUORIN_CIF_DICTIONARIES "/cif_mm.dic", path});
  *ran = gemmi.waitForFinished(120000) && gemmi.exitStatus() == QProcess::NormalExit;
  QString text = QString::fromUtf8(gemmi.readAll());
  text.replace(path, "FILE");
  text.replace(QRegularExpression("FILE:\\d+ in"), "FILE in");
  // The raw text of a text field: the written one opens on a line of its own.
  text.replace(";\n", ";");
  return text;
}

// The dictionaries, then a file against the PDBx/mmCIF dictionary.
bool ReadAgainstMmcif(CifFile& cif, const std::string& path) {
  testing::internal::CaptureStdout();
  const bool ok = cif.ReadFile(QUORIN_CIF_DICTIONARIES "/ddl_core", nullptr, 1) == 1 &&
                  cif.ReadFile(QUORIN_CIF_DICTIONARIES "/cif_mm.dic", cif._datablocks[0]._name.Text(), 1) == 1 &&
                  cif.ReadFile(path.c_str(), cif._datablocks[1]._name.Text(), 0) == 1;
  testing::internal::GetCapturedStdout();
  return ok;
}

}  // namespace

TEST(CifWriter, WrittenMmcifAddsNoFindingOfGemmiValidate) {
  QTemporaryDir dir;
  const QString original = dir.filePath("entry.cif");
  WriterPutBytes(original,
                 "data_1ABC\n_entry.id 1ABC\n"
                 "_cell.entry_id 1ABC\n_cell.length_a 5.4310(2)\n_cell.length_b 5.4310\n_cell.length_c 5.4310\n"
                 "_cell.angle_alpha 90\n_cell.angle_beta 90.0\n_cell.angle_gamma 90\n_cell.Z_PDB 8\n"
                 "_symmetry.entry_id 1ABC\n_symmetry.space_group_name_H-M 'F d -3 m'\n"
                 "_exptl.entry_id 1ABC\n_exptl.method\n;X-RAY DIFFRACTION\n;\n"
                 "_struct.entry_id 1ABC\n_struct.title\n;Silicon, with a title\nover two lines\n;\n"
                 "loop_\n_atom_type.symbol\nSI\n\n");
  CifFile cif;
  ASSERT_TRUE(ReadAgainstMmcif(cif, original.toStdString()));
  const QString written = dir.filePath("written.cif");
  ASSERT_EQ(cif.WriteFile(original.toUtf8().constData(), written.toUtf8().constData(), 'w', 0, 0, nullptr, nullptr),
            1);
  const QByteArray text = WriterFileBytes(written);
  EXPECT_TRUE(text.contains("_cell.Z_PDB\t   8\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("_cell.length_a\t   5.4310(2)\n")) << text.toStdString();
  bool ranOriginal = false, ranWritten = false;
  const QString before = GemmiFindings(original, &ranOriginal);
  const QString after = GemmiFindings(written, &ranWritten);
  if (!ranOriginal || !ranWritten) GTEST_SKIP() << "the gemmi program is missing";
  EXPECT_EQ(after.toStdString(), before.toStdString()) << text.toStdString();
  EXPECT_TRUE(RunWrittenCheck({"same", original, written}).ok);
}

TEST(CifWriter, AliasModeWritesCoreNamesOfAnMmcifReading) {
  const QString original = SourceTreePath("tests/crystal/cif/fixtures/pycifrw_core.cif");
  const std::string source = original.toStdString();
  CifFile cif;
  ASSERT_TRUE(ReadAgainstMmcif(cif, source));
  QTemporaryDir dir;
  const QString written = dir.filePath("core.cif");
  ASSERT_EQ(cif.WriteFile(source.c_str(), written.toUtf8().constData(), 'w', 0, 0, "cif_core.dic", "2.0.1"), 1);
  const QByteArray text = WriterFileBytes(written);
  for (const char* name : {"\n_cell_length_a\t   1.234(5)\n", "\n_atom_site_fract_x\n", "\n_chemical_formula_sum\t"})
    EXPECT_TRUE(text.contains(name)) << name << text.toStdString();
  EXPECT_FALSE(text.contains("_cell.")) << text.toStdString();
  // The space-group items have no core 2.0.1 name: left out, with one
  // warning for their category.
  CifDataBlock& second = cif._datablocks[3];
  std::string warnings;
  for (unsigned i = 0; i < second._warnings.Count(); ++i) warnings += std::string(second._warnings[i].Text()) + "\n";
  EXPECT_NE(warnings.find("No alias name found in category 'space_group' for items '_space_group.it_number', "),
            std::string::npos)
      << warnings;
  EXPECT_EQ(warnings.find("No alias name found for item"), std::string::npos) << warnings;
  const ExternalCheck check = RunWrittenCheck({"within", original, written});
  if (!check.ran) GTEST_SKIP() << "gemmi or PyCifRW missing: the file is not read independently";
  EXPECT_TRUE(check.ok) << check.output << text.toStdString();
}
