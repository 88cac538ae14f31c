// Editing the block list of a file object: deletions renumber the links to
// dictionaries, merges refuse blocks of different dictionaries, and blocks
// that lost their dictionary refuse new categories and items.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "crystal/cif/CifFile.h"

namespace {

// Block 0 a dictionary of itself ("dict"), blocks 1 and 2 read from a.cif
// against it, block 3 from b.cif against it, block 4 a second dictionary
// and block 5 bound to it.
void FillEditingFile(CifFile& cif) {
  struct Spec {
    const char* name;
    const char* title;
    const char* file;
    int dictionary;
  };
  const Spec specs[] = {{"dict", "dict", "dict.dic", 0}, {"one", "dict", "a.cif", 0}, {"two", "dict", "a.cif", 0},
                        {"three", "dict", "b.cif", 0},   {"other", "other", "o.dic", 4}, {"four", "other", "c.cif", 4}};
  for (const Spec& s : specs) {
    CifDataBlock& b = cif._datablocks.AppendDefault();
    b._name = CifString(s.name);
    b._dictionaryTitle = CifString(s.title);
    b._fileName = CifString(s.file);
    b._fileOffset = 17;
    b._dictionaryIndex = s.dictionary;
    CifCategory& c = b._categories.AppendDefault();
    c._name = CifString(s.name);
    CifDataItem& item = c._items.AppendDefault();
    item.SetKeyword(s.name, "id", nullptr);
    item._itemValues.Append(CifItemValue(1, CifString(s.name)));
  }
}

std::string EditingErrors(const CifDataBlock& b) {
  std::string text;
  for (unsigned i = 0; i < b._errors.Count(); ++i) text += std::string(b._errors[i].Text()) + "\n";
  return text;
}

}  // namespace

TEST(CifFileEditing, Cases) {
  struct Case {
    const char* what;
    std::function<void(CifFile&)> check;
  };
  const Case cases[] = {
      {"deleting a dictionary unbinds its blocks",
       [](CifFile& cif) {
         cif.DeleteDataBlock(0);
         ASSERT_EQ(cif._datablocks.Count(), 5u);
         for (unsigned b = 0; b < 3; ++b) {
           EXPECT_EQ(cif._datablocks[b]._dictionaryIndex, -1);
           EXPECT_EQ(cif._datablocks[b]._dictionaryTitle.Length(), 0u);
           EXPECT_EQ(cif.CheckDataBlock(int(b)), 0);
         }
         // The second dictionary and its block move down by one.
         EXPECT_EQ(cif._datablocks[3]._dictionaryIndex, 3);
         EXPECT_EQ(cif._datablocks[4]._dictionaryIndex, 3);
         EXPECT_EQ(cif.GetDictionaryDataBlock(4), &cif._datablocks[3]);
         // New categories and items need a dictionary.
         EXPECT_EQ(cif.AddCategory(0, "cell"), nullptr);
         EXPECT_EQ(cif.AddDataItem(0, 0, "extra"), nullptr);
         EXPECT_NE(EditingErrors(cif._datablocks[0]).find("Dictionary does not exist"), std::string::npos);
       }},
      {"deleting an index outside the blocks does nothing",
       [](CifFile& cif) {
         cif.DeleteDataBlock(6);
         cif.DeleteDataBlock(-1);
         EXPECT_EQ(cif._datablocks.Count(), 6u);
       }},
      {"merging blocks of different dictionaries is refused",
       [](CifFile& cif) {
         EXPECT_EQ(cif.MergeDataBlock("m", 1, 5), -1);
         EXPECT_EQ(cif._datablocks.Count(), 6u);
       }},
      {"a merge of one file keeps its name, of two files loses it",
       [](CifFile& cif) {
         const int same = cif.MergeDataBlock("same", 1, 2);
         ASSERT_EQ(same, 6);
         EXPECT_STREQ(cif._datablocks[6]._fileName.Text(), "a.cif");
         EXPECT_EQ(cif._datablocks[6]._fileOffset, 0);
         EXPECT_EQ(cif._datablocks[6]._categories.Count(), 2u);
         const int mixed = cif.MergeDataBlock("mixed", 1, 3);
         ASSERT_EQ(mixed, 7);
         EXPECT_EQ(cif._datablocks[7]._fileName.Length(), 0u);
         EXPECT_EQ(cif._datablocks[7]._fileOffset, 0);
       }},
      {"merging under an existing name marks that block and still appends",
       [](CifFile& cif) {
         EXPECT_EQ(cif.MergeDataBlock("THREE", 1, 2), 6);
         EXPECT_NE(EditingErrors(cif._datablocks[3]).find("Repeated datablock name at index 3 in file 'b.cif'"),
                   std::string::npos)
             << EditingErrors(cif._datablocks[3]);
         EXPECT_STREQ(cif._datablocks[6]._name.Text(), "THREE");
       }},
      {"adding blocks",
       [](CifFile& cif) {
         EXPECT_EQ(cif.AddDatablock(0, "one"), nullptr);
         EXPECT_TRUE(EditingErrors(cif._datablocks[0]).empty());
         EXPECT_EQ(cif.AddDatablock(0, ""), nullptr);
         EXPECT_EQ(cif.AddDatablock(9, "new"), nullptr);
         EXPECT_NE(EditingErrors(cif._datablocks[0]).find("Dictionary does not exist"), std::string::npos);
         CifDataBlock* added = cif.AddDatablock(4, "new");
         ASSERT_NE(added, nullptr);
         EXPECT_EQ(added, &cif._datablocks[6]);
         EXPECT_EQ(added->_dictionaryIndex, 4);
       }},
      {"rows and bad indexes",
       [](CifFile& cif) {
         EXPECT_EQ(cif.AddRow(9, 0), -1);
         EXPECT_EQ(cif.AddRow(1, 5), -1);
         EXPECT_EQ(cif.AddCategory(9, "x"), nullptr);
         EXPECT_EQ(cif.AddCategory(1, nullptr), nullptr);
         EXPECT_EQ(cif.GetDictionaryDataBlock(1), &cif._datablocks[0]);
         cif._datablocks[1]._dictionaryTitle = CifString("other");
         EXPECT_EQ(cif.GetDictionaryDataBlock(1), nullptr);
       }},
      {"a copy holds copies of every block",
       [](CifFile& cif) {
         CifFile copy;
         copy._datablocks.AppendDefault()._name = CifString("stale");
         copy.Copy(cif);
         ASSERT_EQ(copy._datablocks.Count(), 6u);
         EXPECT_STREQ(copy._datablocks[5]._name.Text(), "four");
         cif._datablocks[5]._name = CifString("changed");
         EXPECT_STREQ(copy._datablocks[5]._name.Text(), "four");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CifFile cif;
    FillEditingFile(cif);
    c.check(cif);
  }
}
