// The CIF library: strings and arrays, values, blocks, the text file, the
// reader and query joins.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crystal/cif/CifFile.h"
#include "crystal/cif/CifJoin.h"

namespace {

// A file of the given bytes in a temporary folder.
class CifFixtureFile {
public:
  explicit CifFixtureFile(const QByteArray& bytes, const QString& name = "test.cif") { write(name, bytes); }
  void write(const QString& name, const QByteArray& bytes) {
    QFile file(mDir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }
  std::string path(const QString& name = "test.cif") const { return mDir.filePath(name).toStdString(); }

private:
  QTemporaryDir mDir;
};

std::string Errors(CifDataBlock& block) {
  std::string text;
  for (unsigned i = 0; i < block._errors.Count(); ++i) text += std::string(block._errors[i].Text()) + "\n";
  return text;
}

// The texts of a column found by its name or alias.
std::string Column(CifDataBlock& block, const char* name) {
  CifCategoryIndex* index = block.GetTableIndex(name);
  if (!index) return "<none>";
  CifDataItem& item = block._categories[unsigned(index->_categoryIndex)]._items[unsigned(index->_itemIndex)];
  delete index;
  std::string text;
  for (unsigned r = 0; r < item._itemValues.Count(); ++r) {
    const CifItemValue& v = item._itemValues[r];
    if (r) text += "|";
    text += v._status == 1 ? "?" : v._status == 2 ? "." : v._text.Text();
  }
  return text;
}

unsigned ThrowingHook(const char*, unsigned index, unsigned) { throw index; }

}  // namespace

// The tokenizer's string shared with the last name it read takes a fresh
// word buffer, small but with the string's step; a longer token then grows
// it. Round after round the buffer stays near the longest token, where the
// step once doubled each round until a 49 KB file asked for 2 GB.
TEST(CifString, AWordBufferSharedRoundAfterRoundStaysNearItsLongestText) {
  const std::string text = std::string(200, 'x') + std::string(2000, ' ');
  CifString token, lastName;
  for (int round = 0; round < 64; ++round) {
    token.AssignWord(text.data(), 8);
    lastName = token;
    token.AssignWord(text.data(), 12);
    token.Assign(text.data(), 89 + unsigned(round % 7));
    ASSERT_EQ(token.Length(), 89u + unsigned(round % 7));
    ASSERT_LE(token.MaxLength(), 1024u) << "round " << round;
    ASSERT_LE(token.GrowStep(), 1024u) << "round " << round;
  }
}

TEST(CifString, GrowthSharingAndComparisons) {
  CifString s;
  EXPECT_EQ(s.MaxLength(), 0u);
  s.InsReplAt(0, "abcde", 5, 1);
  EXPECT_EQ(s.MaxLength(), 5u);
  EXPECT_EQ(s.GrowStep(), 2u);
  s += "f";
  EXPECT_EQ(s.MaxLength(), 9u);
  EXPECT_EQ(s.GrowStep(), 4u);
  s += "0123456789";
  EXPECT_EQ(s.MaxLength(), 17u);
  EXPECT_EQ(s.GrowStep(), 8u);
  EXPECT_STREQ(s.Text(), "abcdef0123456789");

  const CifString eight("abc", 8), fixed("abc", 0);
  EXPECT_EQ(eight.MaxLength(), 7u);
  EXPECT_EQ(fixed.MaxLength(), 3u);

  // Copy on write: only the changed string gets a buffer of its own.
  CifString a("hello"), b(a);
  EXPECT_TRUE(a.SharesWith(b));
  b.ToUpper();
  EXPECT_STREQ(a.Text(), "hello");
  EXPECT_STREQ(b.Text(), "HELLO");
  EXPECT_EQ(b.MaxLength(), 5u);
  EXPECT_EQ(b.GrowStep(), 2u);

  // A fixed-size string takes what fits.
  CifString small(5, 0);
  small.InsReplAt(0, "abc", 3, 1);
  EXPECT_EQ(small.InsReplAt(3, "xyz", 3, 1), 1u);
  EXPECT_EQ(small.Realloc(10, 1), 0);

  // Inserting a string's own text into itself.
  CifString self("abcdef");
  self.InsReplAt(0, self.Text() + 2, 4, 1);
  EXPECT_STREQ(self.Text(), "cdefabcdef");

  CifString filled(11, 1);
  filled.Fill("xyz", 3, 2, 5);
  EXPECT_EQ(filled.Length(), 7u);
  EXPECT_EQ(std::string(filled.Text() + 2, 5), "xyzxy");

  struct Ordering {
    const char* a;
    const char* b;
    int compare, noCase;
  };
  const Ordering orderings[] = {
      {"ab", "abc", -1, -1}, {"abc", "ab", 1, 1}, {"ABC", "abc", -1, 0}, {"ab", "ab\xc8", -1, 1}, {"", "", 0, 0}};
  for (const Ordering& o : orderings) {
    SCOPED_TRACE(std::string(o.a) + " / " + o.b);
    EXPECT_EQ(Compare(CifString(o.a), CifString(o.b)), o.compare);
    EXPECT_EQ(CompareNoCase(CifString(o.a), CifString(o.b)), o.noCase);
    EXPECT_EQ(CompareNoCase(o.a, o.b), o.noCase);
  }

  struct Matching {
    const char* text;
    const char* pattern;
    int match;
  };
  const Matching matches[] = {{"atom_site", "%om_s%", 1}, {"atom_site", "%site", 1}, {"atom_site", "%om", 1},
                              {"atom_site", "atom%", 1},  {"atom_site", "atom", 1},  {"atom_site", "site%", 0},
                              {"atom_site", "", 1},        {"atom_site", "%", 0},     {"", "%a", 0}};
  for (const Matching& m : matches)
    EXPECT_EQ(Match(CifString(m.text), CifString(m.pattern), '%'), m.match) << m.text << " " << m.pattern;
}

TEST(CifArray, GrowthAndTheRangeHook) {
  ReVarCifArray<CifString> list;
  EXPECT_EQ(list.Size(), 1u);
  for (const char* word : {"a", "b", "c", "d"}) list.Append(CifString(word));
  EXPECT_EQ(list.Size(), 7u);
  EXPECT_EQ(list.GrowStep(), 4u);

  ReVarCifArray<CifString> five;
  const CifString words[5] = {"1", "2", "3", "4", "5"};
  five.Set(words, 5);
  EXPECT_EQ(five.Size(), 5u);
  EXPECT_EQ(five.GrowStep(), 4u);
  EXPECT_EQ(five.DeleteAt(3, 10), 2u);
  EXPECT_EQ(five.DeleteAt(3, 1), 0u);

  // Subscripts are checked against the count; the default hook prints its
  // line and throws.
  testing::internal::CaptureStdout();
  ReVarCifArray<CifString> seven;
  for (int i = 0; i < 5; ++i) seven.Append(CifString("x"));
  const char* thrown = nullptr;
  try {
    seven[7];
  } catch (const char* text) {
    thrown = text;
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, " Subscript of CifArray 7 out of range (0, 4)\n");
  ASSERT_NE(thrown, nullptr);
  EXPECT_STREQ(thrown, "Index out of range in reading CIF file");

  RangeErrorHandler saved = HandleRangeError;
  HandleRangeError = ThrowingHook;
  unsigned bad = 0;
  try {
    seven[5];
  } catch (unsigned index) {
    bad = index;
  }
  HandleRangeError = saved;
  EXPECT_EQ(bad, 5u);
}

// The VmFlags line of the mapping that holds address, or "" when it is not
// found.
std::string MappingFlags(const void* address) {
  QFile maps("/proc/self/smaps");
  if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) return "";
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (QByteArray line = maps.readLine(); !line.isEmpty(); line = maps.readLine()) {
    const int dash = line.indexOf('-'), blank = line.indexOf(' ');
    if (dash > 0 && blank > dash && !line.startsWith("VmFlags")) {
      bool ok1 = false, ok2 = false;
      const uintptr_t from = line.left(dash).toULongLong(&ok1, 16);
      const uintptr_t to = line.mid(dash + 1, blank - dash - 1).toULongLong(&ok2, 16);
      if (ok1 && ok2 && line.count(' ') >= 4) inside = from <= at && at < to;
    } else if (inside && line.startsWith("VmFlags:")) {
      return line.trimmed().toStdString();
    }
  }
  return "";
}

// A large column's storage keeps its elements through growth, shrinking and
// copies, and asks for huge pages where the system takes that advice.
TEST(CifArray, LargeStorageKeepsItsElementsAndAsksForHugePages) {
  constexpr unsigned kCount = 3u << 20;  // 24 MB of 8-byte elements
  ReVarCifArray<int64_t> column;
  for (unsigned i = 0; i < kCount; ++i) column.AppendNew(int64_t(i) * 7 - 5);
  column.ReserveTotal(kCount + (1u << 20));
  column.ShrinkToFit();
  ASSERT_EQ(column.Count(), kCount);
  bool same = true;
  for (unsigned i = 0; i < kCount && same; ++i) same = column.Data()[i] == int64_t(i) * 7 - 5;
  EXPECT_TRUE(same);
  ReVarCifArray<int64_t> copy;
  copy.Set(column.Data(), column.Count());
  EXPECT_EQ(std::memcmp(copy.Data(), column.Data(), size_t(kCount) * sizeof(int64_t)), 0);

  if (!QFile::exists("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no transparent huge pages";
  // An address a whole huge page inside the block.
  const char* middle = reinterpret_cast<const char*>(column.Data()) + size_t(kCount) * sizeof(int64_t) / 2;
  EXPECT_NE(MappingFlags(middle).find(" hg"), std::string::npos) << MappingFlags(middle);
}

TEST(CifItemValue, ConstructorsSettersAndSearch) {
  const CifItemValue minusFive(-5);
  EXPECT_EQ(minusFive._status, 0u);
  EXPECT_EQ(minusFive.longVal, -5);
  EXPECT_STREQ(minusFive._text.Text(), "-5");
  EXPECT_STREQ(CifItemValue(1.5)._text.Text(), "1.500000");
  EXPECT_EQ(CifItemValue(1, CifString("?"))._status, 0u);
  EXPECT_EQ(CifItemValue(1, CifString("."))._status, 2u);
  EXPECT_EQ(CifItemValue(1, CifString(""))._status, 1u);

  struct Setter {
    unsigned type;
    int kind;
    const char* text;
    int result;
    long long integer;
  };
  const Setter setters[] = {{2, 0, "12abc", 0, 12}, {2, 0, "5000000000", 0, 5000000000ll}, {2, 2, "7", 2, 0},
                            {2, 0, nullptr, 1, 0}};
  for (const Setter& s : setters) {
    CifItemValue value;
    EXPECT_EQ(value.UpdateItemValue(s.type, s.kind, s.text), s.result);
    if (s.result == 0) {
      EXPECT_EQ(value.longVal, s.integer);
    }
    if (s.result == 2) {
      EXPECT_EQ(value._text.Length(), 0u);
    }
  }
  CifItemValue structured(1, 3, 1);
  EXPECT_EQ(structured.UpdateItemValue(1u, 0, "x"), 10057);
  CifItemValue real(3.0);
  EXPECT_EQ(real.UpdateItemValue(long(4)), 10004);
  CifItemValue text(1, 1, 0, "-3.9");
  text.SetDataType(2);
  EXPECT_EQ(text.longVal, -3);
  EXPECT_STREQ(text._text.Text(), "-3.9");
  CifItemValue big(1, 1, 0, "6000000000");
  big.SetDataType(2);
  EXPECT_EQ(big.longVal, 6000000000ll);

  CifDataItem column;
  for (const char* v : {"b", "d", "f"}) {
    CifItemValue value(1, 1, 0, v);
    column.AppendItemValue(&value);
  }
  const std::pair<const char*, unsigned> searches[] = {{"d", 1}, {"e", 2}, {"g", 3}, {"a", 0}, {"", 0}};
  for (const auto& [key, index] : searches) EXPECT_EQ(column.GetInsertIndex(CifString(key)), index) << key;
  CifString* out = nullptr;
  EXPECT_EQ(column.GetItemValue(-1, &out, 0), 10051);
  EXPECT_EQ(column.GetItemValue(3, &out, 0), 10051);
  EXPECT_EQ(out, nullptr);
}

// The reader's constructor gives what the general setter gives on a
// default value, for every type, kind and text, with and without an arena.
TEST(CifItemValue, ReaderConstructorMatchesTheSetter) {
  const unsigned types[] = {CifTypeString, CifTypeInteger, CifTypeDouble, 7};
  const struct {
    int kind;
    const char* text;
  } inputs[] = {{0, "12abc"}, {0, "-3.5"}, {0, ""}, {0, "?"}, {1, "?"}, {2, "."}, {2, "7"}, {0, nullptr}};
  CifStringArena arena;
  for (unsigned type : types)
    for (const auto& input : inputs)
      for (CifStringArena* in : {(CifStringArena*)nullptr, &arena}) {
        const unsigned length = input.text ? unsigned(std::strlen(input.text)) : 0u;
        CifItemValue set;
        const int result = set.UpdateItemValue(type, input.kind, input.text, length, in);
        const CifItemValue made(type, input.kind, input.text, length, in);
        const std::string what = std::to_string(type) + "/" + std::to_string(input.kind) + "/" +
                                 (input.text ? input.text : "null") + (in ? " arena" : "");
        EXPECT_EQ(int(made._status), result) << what;
        EXPECT_EQ(made._dataType, set._dataType) << what;
        EXPECT_EQ(made._structureNumValue, set._structureNumValue) << what;
        EXPECT_EQ(int(made.case_sensitive + made.construct_ok + made.range_ok + made.spare_flag), 4) << what;
        EXPECT_EQ(made.longVal, set.longVal) << what;  // the bits of a double too
        EXPECT_EQ(made._text.Length(), set._text.Length()) << what;
        EXPECT_STREQ(made._text.Text(), set._text.Text()) << what;
      }
}

// Numbers of typed values: the plain forms and those only the C library
// reads (sign, blanks, hexadecimal, overflow) give what it gives.
TEST(CifItemValue, NumbersFromTheirTexts) {
  const std::pair<const char*, double> reals[] = {{"1.5(3)", 1.5}, {"-.25", -0.25}, {"+2", 2.0},  {" 7", 7.0},
                                                  {"0x1p3", 8.0},  {"1e-3", 1e-3},  {"12abc", 12.0}, {"abc", 0.0},
                                                  {"-0", -0.0}};
  for (const auto& [text, expected] : reals) {
    const CifItemValue value(CifTypeDouble, 1, 0, text);
    EXPECT_EQ(value.doubleVal, expected) << text;
    EXPECT_EQ(std::signbit(value.doubleVal), std::signbit(expected)) << text;
  }
  EXPECT_TRUE(std::isinf(CifItemValue(CifTypeDouble, 1, 0, "inf").doubleVal));
  const std::pair<const char*, long long> integers[] = {
      {"+5", 5}, {"-12.9", -12}, {" 3", 3}, {"0x10", 0}, {"99999999999999999999", LLONG_MAX}, {"-", 0}};
  for (const auto& [text, expected] : integers) EXPECT_EQ(CifItemValue(CifTypeInteger, 1, 0, text).longVal, expected) << text;
}

TEST(CifDataBlock, MergeAddCategoryAndMessages) {
  CifDataBlock block;
  block.SetDatablockName("B");
  auto category = [](const char* name, std::vector<const char*> columns, int rows, const char* prefix) {
    CifCategory c;
    c.SetCategoryName(name);
    for (const char* keyword : columns) {
      CifDataItem& item = c._items.AppendDefault();
      item.SetKeyword(name, keyword, nullptr);
      for (int r = 0; r < rows; ++r) {
        CifItemValue value(1, 1, 0, (std::string(prefix) + keyword + std::to_string(r)).c_str());
        item.AppendItemValue(&value);
      }
    }
    return c;
  };
  CifCategory first = category("t", {"x", "y"}, 2, "a");
  CifCategory second = category("T", {"y", "z"}, 3, "b");
  block.InsertRows(&block, &first, 0, 0);
  block.InsertRows(&block, &second, 0, 0);
  ASSERT_EQ(block._categories.Count(), 1u);
  EXPECT_EQ(Column(block, "_t.x"), "ax0|ax1|?|?|?");
  EXPECT_EQ(Column(block, "_t.y"), "ay0|ay1|by0|by1|by2");
  EXPECT_EQ(Column(block, "_t.z"), "?|?|bz0|bz1|bz2");
  // The incoming category stays the caller's.
  EXPECT_EQ(second.CountRows(), 3);

  // A category added after others is found by name.
  CifCategory alpha = category("alpha", {"v"}, 1, ""), zeta = category("zeta", {"v"}, 1, "");
  block.InsertRows(&block, &zeta, 0, 0);
  block.InsertRows(&block, &alpha, 0, 0);
  EXPECT_EQ(block.GetIndex("alpha"), 0);
  EXPECT_EQ(block.GetIndex("ZETA"), 2);
  EXPECT_EQ(block.AddCategory(&block, "t"), nullptr);
  EXPECT_EQ(block.AddRow(99), -1);

  block.ErrorMessage(1, -1, "one");
  block._fileName = CifString("f.cif");
  block.ErrorMessage(2, 7, "two");
  block.ErrorMessage(3, 7, "three");
  ASSERT_EQ(block._errors.Count(), 2u);
  EXPECT_STREQ(block._errors[0].Text(),
               "ERROR: Datablock(B) \"Category name 't' already exists in the current datablock 'B'\"");
  EXPECT_STREQ(block._errors[1].Text(), "ERROR: Datablock(B) \"one\"");
  ASSERT_EQ(block._warnings.Count(), 1u);
  EXPECT_STREQ(block._warnings[0].Text(), "Warning: File[f.cif(line 7)] Datablock(B) \"two\"");
}

TEST(FileIo, LineEndsSeekAndWriting) {
  // A carriage return reads as a blank only before a line feed; the text is
  // the file's bytes and ends with a zero byte.
  const std::pair<QByteArray, std::string> texts[] = {
      {"", ""}, {"\r", "\r"}, {"x\r", "x\r"}, {"\r\n", " \n"}, {"\r\r\n\r", "\r \n\r"}, {"a\r\nb\r\n", "a \nb \n"}};
  for (const auto& [bytes, want] : texts) {
    CifFixtureFile one(bytes, "ends.cif");
    FileIo in;
    ASSERT_EQ(in.OpenFile(one.path("ends.cif").c_str(), 'r'), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.Bytes()), in.TextLength()), want);
    EXPECT_EQ(in.Bytes()[in.TextLength()], 0);
    EXPECT_EQ(in.GetChar(), want.empty() ? -1 : (unsigned char)want[0]);
  }
  CifFixtureFile file("ab\r\ncd\nef");
  FileIo io;
  ASSERT_EQ(io.OpenFile(file.path().c_str(), 'r'), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(io.Bytes()), io.TextLength()), "ab \ncd\nef");
  for (int i = 0; i < 4; ++i) io.GetChar();
  EXPECT_EQ(io.GetCurrLineNo(), 2u);
  io.Seek(-1, 1);
  EXPECT_EQ(io.GetCurrLineNo(), 1u);
  io.Seek(0, 0);
  EXPECT_EQ(io.GetCurrLineNo(), 1u);
  char word[3];
  EXPECT_EQ(io.ScanF("%s", sizeof word, word), 1);
  EXPECT_STREQ(word, "ab");
  EXPECT_EQ(io.OpenFile("/no/such/file.cif", 'r'), 10003);
  EXPECT_EQ(io.OpenFile(QDir::tempPath().toUtf8().constData(), 'r'), 10002);

  FileIo out;
  out.OpenFile(file.path("out.cif").c_str(), 'w');
  out.PutWord("abcdef");
  out.Seek(-3, 1);
  out.PutChar('X');
  out.PutLine("");
  EXPECT_EQ(out.CloseFile(), 1);
  QFile written(QString::fromStdString(file.path("out.cif")));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("abcX\n"));
}

// The reader's cases: each text, the columns it gives and what it reports.
TEST(CifReader, TokensLoopsAndErrors) {
  struct Case {
    const char* name;
    QByteArray text;
    int result;
    std::vector<std::pair<const char*, const char*>> columns;
    std::vector<const char*> errors;  // fragments, each in some error
  };
  const Case cases[] = {
      {"quotes close before whitespace or the end", "data_q\n_a 'it''s'\n_b \"a'b c\"\n_c 'say \"hi\"'\n_d 'a b\\' \n_e 'x'",
       1,
       {{"_a", "it''s"}, {"_b", "a'b c"}, {"_c", "say \"hi\""}, {"_d", "a b\\"}, {"_e", "x"}},
       {}},
      {"statuses of bare and quoted ? and .", "data_s\nloop_\n_t.a\n_t.b\n? '?'\n. '.'\n", 1,
       {{"_t.a", "?|."}, {"_t.b", "?|."}},
       {}},
      {"rows of only ? and . are dropped", "data_s\nloop_\n_t.a\n_t.b\n? .\nx y\n", 1, {{"_t.a", "x"}}, {}},
      {"text fields, and ; in mid-line", "data_t\n_a\n;\nline one\n;\n_b ;abc\n_c\n;\n;\n", 1,
       {{"_a", "line one"}, {"_b", ";abc"}, {"_c", ""}},
       {}},
      {"an unmatched quote ends at its line", "data_u\n_a 'open\n_b 2\n", 1, {{"_a", "open"}, {"_b", "2"}},
       {"(line 2)] Datablock(u) \"Unmatched '\""}},
      {"a text field open at the end names its line", "data_f\n_a 1\n_b\n;\ntext\n", 1, {{"_b", "text\n"}},
       {"(line 4)] Datablock(f) \"Text field not closed at the end of input\""}},
      {"a short loop row is completed", "data_l\nloop_\n_t.a\n_t.b\n1 2 3\n", 1, {{"_t.a", "1|3"}, {"_t.b", "2|?"}},
       {"\"Number of item values does not match number of item names\""}},
      {"a stray value ends reading and is named", "data_v\n_a 1 chloride\n_b 2\n", 0, {{"_a", "1"}, {"_b", "<none>"}},
       {"(line 2)] Datablock(v) \"Unexpected value 'chloride'\""}},
      {"NUL and 0xFF bytes", QByteArray("data_n\n_a x\xff\n_b y", 17) + QByteArray(1, '\0') + "z\n", 0,
       {{"_a", "x\xff"}, {"_b", "y"}},
       {"(line 3)] Datablock(n) \"NUL byte in the text\"", "Unexpected value 'z'"}},
      {"CR LF and no final newline", "data_c\r\n_a 1\r\n_b 'two'", 1, {{"_a", "1"}, {"_b", "two"}}, {}},
      {"a repeated category is merged", "data_r\n_t.a 1\n_u.b 2\n_t.a 3\n", 1, {{"_t.a", "1|3"}},
       {"Repeated category 't' at item name '_t.a'"}},
      {"core names in a loop", "data_k\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.5\n", 1,
       {{"_atom_site_label", "C1"}, {"_atom_site_fract_x", "0.5"}},
       {}},
      {"save frames", "data_d\nsave_cat\n_category.id cat\nsave_\n", 1, {{"_category.id", "cat"}}, {}},
      {"reserved words in any case; words that only begin like them are values",
       "Data_w\n_x.v global\n_x.w LOOP\nLoop_\n_t.a\n_t.b\nGly data\nsave Save#x\n"
       "# a comment\na_rather_long_bare_word_of_a_row d#e # a comment after a value\nInclude i\n",
       1,
       {{"_x.v", "global"}, {"_x.w", "LOOP"}, {"_t.a", "Gly|save|a_rather_long_bare_word_of_a_row|Include"},
        {"_t.b", "data|Save#x|d#e|i"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CifFixtureFile file(c.text);
    CifFile cif;
    EXPECT_EQ(cif.ReadFile(file.path().c_str(), nullptr, 0), c.result);
    ASSERT_GE(cif._datablocks.Count(), 1u);
    CifDataBlock& block = cif._datablocks[0];
    for (const auto& [name, texts] : c.columns) EXPECT_EQ(Column(block, name), texts) << name;
    const std::string errors = Errors(block);
    if (c.errors.empty()) {
      EXPECT_EQ(errors, "");
    }
    for (const char* fragment : c.errors) EXPECT_NE(errors.find(fragment), std::string::npos) << errors;
  }
}

// The tokenizer reads a short value after a space on a road of its own; the
// same text with tabs for spaces never takes it, and must give the same
// tokens: codes, texts, kinds, lines and offsets. The text holds values of
// 1 to 17 bytes, words that are or only begin like reserved words, names,
// quotes, comments, a text field and a NUL byte, and ends in values with
// fewer than 16 bytes after them.
TEST(CifReader, ShortValuesReadAlikeOnEveryRoad) {
  const QByteArray text(
      "data_tokens\nloop_\n_t.a\n_t.b\n"
      "a bb ccc dddd eeeee ffffff ggggggg hhhhhhhh 123456789 1234567890 12345678901 123456789012\n"
      "1234567890123 12345678901234 123456789012345 1234567890123456 12345678901234567 ? . ?x .5\n"
      "Gly gLY data Database save saved Save_ loop LOOP_ Loopy global GLOBAL_ include inCLUDE_ s d\n"
      "'quoted value' \"two words\" 'it''s' # a comment\n_u.x ;mid-line value #x\n;\ntext\nfield\n;\n"
      " 0.125 -7 ? . last");

  struct Token {
    int code, kind, line;
    int64_t start, end;
    std::string text;
    bool operator==(const Token&) const = default;
  };
  // The tokens of the text and its errors (without the file's path).
  auto tokens = [](const QByteArray& bytes) {
    CifFixtureFile file(bytes);
    CifFileIo io(file.path().c_str(), 'r');
    CifDataBlock block;
    std::vector<Token> read;
    std::vector<CifString> kept;
    while (io.GetNextCifToken(&block, nullptr) != TokenEnd && read.size() < 1000) {
      read.push_back({io._tokenCode, io._valueKind, io._tokenLine, io._tokenStart, io.GetInMemoryOffset(),
                      std::string(io._token.Text(), io._token.Length())});
      kept.push_back(io._token);
    }
    // The token's text is its own: a copy kept across the next tokens keeps
    // its bytes.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(std::string(kept[i].Text()), read[i].text) << i;
    std::string errors = Errors(block);
    for (size_t at; (at = errors.find(file.path())) != std::string::npos;) errors.erase(at, file.path().size());
    return std::make_pair(read, errors);
  };
  // The text as it is, and with a NUL byte before its last line (no value
  // is read on the short road while a NUL byte waits to be reported).
  QByteArray withNul = text;
  withNul.insert(withNul.lastIndexOf('\n') + 1, '\0');
  for (const QByteArray& bytes : {text, withNul}) {
    SCOPED_TRACE(bytes.contains('\0') ? "with a NUL byte" : "without");
    QByteArray tabbed = bytes;
    tabbed.replace(' ', '\t');
    const auto [spaced, spacedErrors] = tokens(bytes);
    const auto [tabs, tabErrors] = tokens(tabbed);
    ASSERT_EQ(spaced.size(), tabs.size());
    for (size_t i = 0; i < spaced.size(); ++i) {
      // Quoted values keep their own blanks.
      Token tab = tabs[i];
      std::replace(tab.text.begin(), tab.text.end(), '\t', ' ');
      EXPECT_EQ(spaced[i], tab) << i << ": " << spaced[i].text;
    }
    EXPECT_EQ(spacedErrors, tabErrors);
    EXPECT_EQ(spacedErrors.find("NUL byte in the text") != std::string::npos, bytes.contains('\0')) << spacedErrors;

    // The codes and kinds of the words, as the reader sees them.
    using Words = std::vector<std::pair<std::string, int>>;
    Words words;
    for (const Token& t : spaced) words.emplace_back(t.text, t.code == TokenValue ? t.kind : -t.code);
    const Words expected = {
        {"Gly", 0},   {"gLY", 0},         {"data", 0},   {"Database", 0},        {"save", 0},    {"saved", 0},
        {"Save_", -TokenSaveEnd}, {"loop", 0}, {"LOOP_", -TokenLoop}, {"Loopy", 0}, {"global", 0},
        {"GLOBAL_", -TokenGlobal}, {"include", 0}, {"inCLUDE_", -TokenInclude}, {"s", 0}, {"d", 0}};
    const auto first = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.first == "Gly"; });
    ASSERT_GE(words.end() - first, long(expected.size()));
    EXPECT_EQ(Words(first, first + long(expected.size())), expected);
    const auto seventeen =
        std::find_if(spaced.begin(), spaced.end(), [](const Token& t) { return t.text == "12345678901234567"; });
    ASSERT_GE(spaced.end() - seventeen, 4);
    EXPECT_EQ(seventeen[1].kind, 1);  // ?
    EXPECT_EQ(seventeen[2].kind, 2);  // .
    EXPECT_EQ(seventeen[3].text, "?x");
    EXPECT_EQ(seventeen[3].kind, 0);
    ASSERT_GE(spaced.size(), 3u);
    EXPECT_EQ(spaced.back().text, "last");
    EXPECT_EQ(spaced[spaced.size() - 2].kind, 2);
    EXPECT_EQ(spaced[spaced.size() - 3].kind, 1);
  }
}

TEST(CifReader, BlocksIncludesAndMissingFiles) {
  CifFixtureFile file("# comment only\n");
  CifFile empty;
  EXPECT_EQ(empty.ReadFile(file.path().c_str(), nullptr, 0), 1);
  EXPECT_EQ(empty._datablocks.Count(), 0u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(empty.ReadFile("/no/such.cif", nullptr, 0), 10003);
  testing::internal::GetCapturedStdout();

  file.write("two.cif", "data_A\n_x 1\ndata_B\n_x 2\n");
  CifFile two;
  EXPECT_EQ(two.ReadFile(file.path("two.cif").c_str(), nullptr, 0), 1);
  ASSERT_EQ(two._datablocks.Count(), 2u);
  EXPECT_EQ(two.GetIndex("b"), 1);
  EXPECT_EQ(two._datablocks[1]._dictionaryIndex, 1);

  // Includes: the folder's own file is read; a self-include, a missing file
  // and a path out of the folder are refused at their line.
  file.write("part.cif", "_y 5\n");
  file.write("self.cif", "data_S\n_a 1\ninclude_ self.cif\ninclude_ part.cif\ninclude_ gone.cif\ninclude_ ../x.cif\n");
  CifFile included;
  EXPECT_EQ(included.ReadFile(file.path("self.cif").c_str(), nullptr, 0), 1);
  CifDataBlock& block = included._datablocks[0];
  EXPECT_EQ(Column(block, "_y"), "5");
  const std::string errors = Errors(block);
  EXPECT_NE(errors.find("(line 3)] Datablock(S) \"Included file 'self.cif' is already being read\""), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("(line 5)] Datablock(S) \"Included file 'gone.cif' can not be opened\""), std::string::npos);
  EXPECT_NE(errors.find("(line 6)]"), std::string::npos);
}

TEST(CifJoin, PrecedenceProductAndNthRow) {
  CifFixtureFile file("data_j\nloop_\n_p.k\n_p.v\n1 a\n2 b\nloop_\n_q.k\n_q.w\n1 x\n2 y\n3 z\n");
  CifFile cif;
  ASSERT_EQ(cif.ReadFile(file.path().c_str(), nullptr, 0), 1);
  CifDataBlock& data = cif._datablocks[0];

  CifJoin product;
  product.AddJoinTable(CifString("p"));
  product.AddJoinTable(CifString("q"));
  product.AddSelection(CifString("p"), CifString("v"));
  product.AddSelection(CifString("q"), CifString("w"));
  std::unique_ptr<CifCategory> table(data.JoinTable(&product));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->CountRows(), 6);
  // Row s x 2 + j pairs row j of p with row s of q.
  for (int s = 0; s < 3; ++s)
    for (int j = 0; j < 2; ++j) {
      EXPECT_STREQ(table->_items[0]._itemValues[unsigned(s * 2 + j)]._text.Text(), j ? "b" : "a");
      EXPECT_STREQ(table->_items[1]._itemValues[unsigned(s * 2 + j)]._text.Text(), s == 0 ? "x" : s == 1 ? "y" : "z");
    }

  // AND binds tighter than OR: k = 1 AND k = 2 OR k = 3 keeps row 3 only.
  CifJoin query;
  query.AddJoinTable(CifString("q"));
  const CifItemValue one(1, 1, 0, "1"), two(1, 1, 0, "2"), three(1, 1, 0, "3");
  query.AddJoinCondition(JoinOr, CifString("q"), CifString("k"), CondEqual, &one);
  query.AddJoinCondition(JoinAnd, CifString("q"), CifString("k"), CondEqual, &two);
  query.AddJoinCondition(JoinOr, CifString("q"), CifString("k"), CondEqual, &three);
  std::unique_ptr<CifCategory> filtered(data.Join(&query));
  ASSERT_TRUE(filtered);
  EXPECT_EQ(filtered->CountRows(), 1);
  EXPECT_EQ(query.DeleteJoinCondition(-1), 10056);
  EXPECT_EQ(query.DeleteJoinCondition(3), 10056);

  // The n-th matching row counts from the last row.
  CifJoin all;
  all.AddJoinTable(CifString("q"));
  all.AddJoinCondition(JoinAnd, CifString("q"), CifString("k"), CondIsNotNull, nullptr);
  CifCategory& q = data._categories[unsigned(data.GetIndex("q"))];
  int row = 0;
  CifString* text = nullptr;
  EXPECT_EQ(q.GetItemValue(&text, CifString("w"), &all, 1, &row), 0);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(q.GetItemValue(&text, CifString("w"), &all, 3, &row), 0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(q.GetItemValue(&text, CifString("w"), &all, 4, &row), 10051);
  EXPECT_EQ(row, -1);

  int* indexes = nullptr;
  int count = 0;
  CifString base;
  GetDataItemIndexes(CifString("_atom_sites.fract_transf_matrix[1][2]"), &indexes, &count, &base);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[1], 2);
  EXPECT_STREQ(base.Text(), "_atom_sites.fract_transf_matrix");
  delete[] indexes;
}

// Values read keep their texts in shared blocks: a change to one leaves the
// others alone, and texts outlive the file object and the reader.
TEST(CifStringArena, SharedBlocksCopyOnChange) {
  CifString kept;
  {
    CifStringArena arena;
    CifString a = arena.Make("alpha", 5), b = arena.Make("beta", 4), empty = arena.Make("", 0);
    EXPECT_STREQ(a.Text(), "alpha");
    EXPECT_EQ(a.Length(), 5u);
    EXPECT_TRUE(a.SharesWith(b));
    EXPECT_EQ(empty.Length(), 0u);
    a += "-x";
    EXPECT_STREQ(a.Text(), "alpha-x");
    EXPECT_STREQ(b.Text(), "beta");
    b[0] = 'B';
    EXPECT_STREQ(b.Text(), "Beta");
    CifString c = arena.Make("gamma", 5);
    c.Assign(c.Text() + 1, 3);  // from its own shared text
    EXPECT_STREQ(c.Text(), "amm");
    const std::string longText(1000, 'z');
    const CifString big = arena.Make(longText.c_str(), unsigned(longText.size()));
    EXPECT_EQ(std::string(big.Text()), longText);
    kept = arena.Make("delta", 5);
  }
  EXPECT_STREQ(kept.Text(), "delta");

  // Texts at the length from which a text gets its own buffer, and enough
  // texts to fill several blocks: each keeps its bytes, including those
  // made just before and after a new block was started.
  {
    std::vector<std::string> texts;
    std::vector<CifString> made;
    CifStringArena arena;
    for (unsigned n : {CifStringArena::kLargest - 1, CifStringArena::kLargest, CifStringArena::kLargest + 1}) {
      texts.emplace_back(n, char('a' + n % 26));
      made.push_back(arena.Make(texts.back().c_str(), n));
    }
    EXPECT_TRUE(made[0].SharesWith(arena.Make("q", 1)));
    EXPECT_FALSE(made[1].SharesWith(made[0]));
    size_t bytes = 0;
    for (int i = 0; bytes < 3 * size_t(CifStringArena::kBlock); ++i) {
      texts.push_back(std::to_string(i) + std::string(size_t(i % 250), char('A' + i % 26)));
      made.push_back(arena.Make(texts.back().c_str(), unsigned(texts.back().size())));
      bytes += texts.back().size() + 1;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(made[i].Length(), texts[i].size()) << i;
      ASSERT_EQ(std::string(made[i].Text()), texts[i]) << i;
    }
  }

  // A table long enough that its columns are given room for the rest of the
  // text, then trimmed, followed by more text; a value kept beyond the file.
  QByteArray text("data_big\nloop_\n_t.a\n_t.b\n");
  for (int i = 0; i < 300; ++i) text += QByteArray::number(i) + " v" + QByteArray::number(i) + "\n";
  text += "_u.c last\n";
  CifFixtureFile file(text);
  CifString value;
  {
    CifFile cif;
    ASSERT_EQ(cif.ReadFile(file.path().c_str(), nullptr, 0), 1);
    CifDataBlock& block = cif._datablocks[0];
    CifCategory& table = block._categories[unsigned(block.GetIndex("t"))];
    ASSERT_EQ(table.CountRows(), 300);
    CifDataItem& b = table._items[unsigned(table.GetIndex("b"))];
    EXPECT_EQ(b._itemValues.Size(), b._itemValues.Count());
    EXPECT_STREQ(b._itemValues[299]._text.Text(), "v299");
    b._itemValues[5].UpdateItemValue(unsigned(CifTypeString), 0, "changed");
    EXPECT_STREQ(b._itemValues[5]._text.Text(), "changed");
    EXPECT_STREQ(b._itemValues[6]._text.Text(), "v6");
    EXPECT_EQ(Column(block, "_u.c"), "last");
    value = b._itemValues[123]._text;
  }
  EXPECT_STREQ(value.Text(), "v123");
}

// A value by its four indices: the index checks in the order block,
// category, item, then the row's own answer.
TEST(CifFile, ItemValueByIndices) {
  CifFixtureFile file("data_v\nloop_\n_t.a\n_t.b\n1 x\n? y\n");
  CifFile cif;
  ASSERT_EQ(cif.ReadFile(file.path().c_str(), nullptr, 0), 1);
  const int category = cif._datablocks[0].GetIndex("t");
  ASSERT_GE(category, 0);
  // a, b and the block's name the reader adds
  const int items = int(cif._datablocks[0]._categories[unsigned(category)]._items.Count());
  const struct {
    int block, category, item, row, result;
    const char* text;  // of the value handed out, null when none is
  } cases[] = {
      {0, category, 0, 0, 0, "1"},    {0, category, 1, 1, 0, "y"},     {0, category, 0, 1, 1, ""},
      {0, category, 0, 2, 10051, nullptr}, {0, category, items, 0, 10052, nullptr}, {0, -1, 0, 0, 10053, nullptr},
      {1, category, 0, 0, 10054, nullptr}, {-1, category, 0, 0, 10054, nullptr},
  };
  for (const auto& c : cases) {
    CifItemValue* value = nullptr;
    EXPECT_EQ(cif.GetItemValue(&value, c.block, c.category, c.item, c.row), c.result)
        << c.block << " " << c.category << " " << c.item << " " << c.row;
    if (c.text)
      EXPECT_TRUE(value && std::string(value->_text.Text()) == c.text) << c.text;
    else
      EXPECT_EQ(value, nullptr);
  }
}
