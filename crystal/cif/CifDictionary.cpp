// The dictionary layer as the reader and the block call it: refinement of a
// block by its dictionary, item records from the dictionary, aliases, keys,
// relations and checks, and the permanent cache of parsed files. Reading
// without a dictionary (a block that is its own dictionary and holds no
// definitions) needs none of them, and they leave the block as it is.

#include "crystal/cif/CifFile.h"

void CifDataBlock::RefineDataBlock(CifDataBlock*, int) {}

void CifDataBlock::GetItemInfo(CifDataItem*) {}

void CifDataBlock::GetItemNameFromAlias(CifString*, CifString**) {}

ReVarCifArray<CifString>* CifDataBlock::BuildCategoryKeys(CifString) { return nullptr; }

int CifDataBlock::VerifyItemValue(CifDataBlock*, CifItemValue*, int, int, int) { return 1; }

int CifDataBlock::CheckChildrenItemValueBeforeDelete(int, int, int, int) { return 0; }

void CifDataBlock::BuildParentsChildrenLinkList() {}

void CifDataBlock::BuildDependentItems() {}

void CifDataBlock::BuildRelatedItems() {}

void CifCategory::CheckKeys(CifCategory*, const ReVarCifArray<CifString>*, CifDataBlock*, int) {}

void CifCategory::AddImplicitItem(CifDataBlock*, CifDataBlock*, const char*, CifString, int) {}

int CifFile::PermanentRead(const char*, const char*, const char*) { return 0; }

void CifFile::PermanentWrite(const char*) {}
