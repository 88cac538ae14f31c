// Editing a file object's list of blocks other than by reading: copies,
// merges, deletions, validation on request, and new blocks, categories,
// items and rows. The blocks' links to their dictionaries stay consistent.

#include <cstring>

#include "crystal/cif/CifFile.h"

namespace {

bool CifEditIndexOk(const ReVarCifArray<CifDataBlock>& blocks, int index) {
  return index >= 0 && unsigned(index) < blocks.Count();
}

}  // namespace

CifFile& CifFile::Copy(const CifFile& other) {
  if (this == &other) return *this;
  _globals.Copy(other._globals);
  _datablocks.DeleteAt(0, _datablocks.Count());
  _datablocks.ReserveTotal(other._datablocks.Count());
  for (unsigned i = 0; i < other._datablocks.Count(); ++i) _datablocks.Append(other._datablocks[i]);
  return *this;
}

int CifFile::MergeDataBlock(const char* name, int first, int second) {
  if (!CifEditIndexOk(_datablocks, first) || !CifEditIndexOk(_datablocks, second)) return -1;
  if (!name || !*name) return -1;
  if (_datablocks[unsigned(first)]._dictionaryIndex != _datablocks[unsigned(second)]._dictionaryIndex) return -1;
  CifDataBlock merged(_datablocks[unsigned(first)]);
  const int existing = GetIndex(name);
  if (existing >= 0) {
    CifDataBlock& g = _datablocks[unsigned(existing)];
    CifString message("Repeated datablock name at index ");
    message += existing;
    message += " in file '";
    message += g._fileName;
    message += "'";
    g.ErrorMessage(1, -1, message.Text());
  }
  merged.SetDatablockName(name);
  CifDataBlock* dictionary = GetDictionaryDataBlock(first);
  merged.Merge(dictionary, &_datablocks[unsigned(second)]);
  if (Compare(_datablocks[unsigned(first)]._fileName, _datablocks[unsigned(second)]._fileName) != 0)
    merged._fileName = CifString("");
  merged._fileOffset = 0;
  _datablocks.AppendDefault().Swap(merged);
  return int(_datablocks.Count()) - 1;
}

void CifFile::DeleteDataBlock(int index) {
  if (!CifEditIndexOk(_datablocks, index)) return;
  _datablocks.DeleteAt(unsigned(index), 1);
  for (unsigned i = 0; i < _datablocks.Count(); ++i) {
    CifDataBlock& block = _datablocks[i];
    if (block._dictionaryIndex == index) {
      block._dictionaryIndex = -1;
      block._dictionaryTitle = CifString("");
    } else if (block._dictionaryIndex > index) {
      --block._dictionaryIndex;
    }
  }
}

CifDataBlock* CifFile::GetDictionaryDataBlock(int index) {
  if (!CifEditIndexOk(_datablocks, index)) return nullptr;
  const int d = _datablocks[unsigned(index)]._dictionaryIndex;
  if (!CifEditIndexOk(_datablocks, d)) return nullptr;
  if (CompareNoCase(_datablocks[unsigned(d)]._name, _datablocks[unsigned(index)]._dictionaryTitle) != 0)
    return nullptr;
  return &_datablocks[unsigned(d)];
}

int CifFile::CheckDataBlock(int index) {
  CifDataBlock* dictionary = GetDictionaryDataBlock(index);
  if (!dictionary) return 0;
  _datablocks[unsigned(index)].CheckDataBlock(dictionary, 0);
  return 1;
}

CifDataBlock* CifFile::AddDatablock(int dictionaryIndex, const char* name) {
  if (!name || !*name || GetIndex(name) >= 0) return nullptr;
  if (!CifEditIndexOk(_datablocks, dictionaryIndex)) {
    if (_datablocks.Count()) _datablocks[0].ErrorMessage(1, -1, "Dictionary does not exist");
    return nullptr;
  }
  CifDataBlock block;
  block.SetDatablockName(name);
  block._dictionaryIndex = dictionaryIndex;
  CifDataBlock& dictionary = _datablocks[unsigned(dictionaryIndex)];
  if (CifString* title = dictionary.GetDictionaryTitle()) block._dictionaryTitle = *title;
  if (CifString* version = dictionary.GetDictionaryVersion()) block._dictionaryVersion = *version;
  CifDataBlock& appended = _datablocks.AppendDefault();
  appended.Swap(block);
  return &appended;
}

CifCategory* CifFile::AddCategory(int block, const char* name) {
  if (!CifEditIndexOk(_datablocks, block) || !name || !*name) return nullptr;
  CifDataBlock* dictionary = GetDictionaryDataBlock(block);
  if (!dictionary) {
    _datablocks[unsigned(block)].ErrorMessage(1, -1, "Dictionary does not exist");
    return nullptr;
  }
  return _datablocks[unsigned(block)].AddCategory(dictionary, name);
}

CifDataItem* CifFile::AddDataItem(int block, int category, const char* name) {
  if (!CifEditIndexOk(_datablocks, block) || !name || !*name) return nullptr;
  CifDataBlock* dictionary = GetDictionaryDataBlock(block);
  if (!dictionary) {
    _datablocks[unsigned(block)].ErrorMessage(1, -1, "Dictionary does not exist");
    return nullptr;
  }
  return _datablocks[unsigned(block)].AddDataItem(dictionary, category, name);
}

int CifFile::AddRow(int block, int category) {
  if (!CifEditIndexOk(_datablocks, block)) return -1;
  return _datablocks[unsigned(block)].AddRow(category);
}
