// The relations of a block's columns from its dictionary: link parents and
// children ("item_linked"), dependents ("item_dependent") and related items
// ("item_related", with the esd columns); and the ancestors and
// descendants of a name in the dictionary.

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "crystal/cif/CifDictionaryIndex.h"

namespace cifrelations {

// An entry for another item: where this block holds it (-1 when not), and
// its name as the dictionary writes it.
CifCategoryIndex EntryFor(CifDataBlock& block, const CifString& name) {
  CifCategoryIndex entry;
  if (CifCategoryIndex* found = block.GetTableIndex(name.Text())) {
    entry._categoryIndex = found->_categoryIndex;
    entry._itemIndex = found->_itemIndex;
    delete found;
  }
  entry._name = name;
  return entry;
}

// Merges an entry: an entry of the same name (ignoring case) is replaced.
void MergeEntry(ReVarCifArray<CifCategoryIndex>* list, const CifCategoryIndex& entry) {
  for (unsigned i = 0; i < list->Count(); ++i)
    if (CompareNoCase(list->Data()[i]._name, entry._name) == 0) {
      list->Data()[i] = entry;
      return;
    }
  list->Append(entry);
}

// Depth first: each name, then its own names in turn; a name met before is
// not followed again (a cycle ends there).
void Walk(const std::unordered_map<std::string, std::vector<CifString>>& links, const CifString& name,
          std::unordered_set<std::string>* visited, ReVarCifArray<CifString>* out) {
  const auto found = links.find(CifLowerName(name.Text()));
  if (found == links.end()) return;
  for (const CifString& next : found->second) {
    if (!visited->insert(CifLowerName(next.Text())).second) continue;
    out->Append(next);
    Walk(links, next, visited, out);
  }
}

}  // namespace cifrelations

void CifDataBlock::BuildParentsChildrenLinkList(CifDataBlock* dictionary) {
  if (!dictionary) return;
  for (unsigned c = 0; c < _categories.Count(); ++c)
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) AddLinkParentsAndChildren(dictionary, int(c), int(i));
  const int blockCategory = GetIndex("datablock");
  const int idItem = blockCategory >= 0 ? _categories.Data()[blockCategory].GetIndex("id") : -1;
  for (unsigned c = 0; c < _categories.Count(); ++c)
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) {
      CifDataItem& item = _categories.Data()[c]._items.Data()[i];
      if (std::strcmp(item._keyword.Text(), "datablock_id") != 0) continue;
      CifCategoryIndex parent;
      parent._categoryIndex = blockCategory;
      parent._itemIndex = idItem;
      parent._name = CifString("_datablock.id");
      cifrelations::MergeEntry(&item._linkParents, parent);
      if (blockCategory >= 0 && idItem >= 0) {
        CifCategoryIndex child;
        child._categoryIndex = int(c);
        child._itemIndex = int(i);
        child._name = item._name;
        cifrelations::MergeEntry(&_categories.Data()[blockCategory]._items.Data()[idItem]._linkChildren, child);
      }
    }
}

int CifDataBlock::AddLinkParentsAndChildren(CifDataBlock* dictionary, int category, int item) {
  if (!dictionary || category < 0 || unsigned(category) >= _categories.Count()) return CifCategoryNotFound;
  if (item < 0 || unsigned(item) >= _categories.Data()[category]._items.Count()) return CifItemNotFound;
  CifDictionaryIndex* index = dictionary->Index();
  const std::string name = CifLowerName(_categories.Data()[category]._items.Data()[item]._name.Text());
  // The parents and children of the name, each once (the tables give the
  // rows of item_linked in row order).
  if (const auto found = index->parentsOf.find(name); found != index->parentsOf.end())
    for (const CifString& parent : found->second) {
      const CifCategoryIndex entry = cifrelations::EntryFor(*this, parent);
      cifrelations::MergeEntry(&_categories.Data()[category]._items.Data()[item]._linkParents, entry);
    }
  if (const auto found = index->childrenOf.find(name); found != index->childrenOf.end())
    for (const CifString& child : found->second) {
      const CifCategoryIndex entry = cifrelations::EntryFor(*this, child);
      cifrelations::MergeEntry(&_categories.Data()[category]._items.Data()[item]._linkChildren, entry);
    }
  return 0;
}

void CifDataBlock::BuildDependentItems(CifDataBlock* dictionary) {
  if (!dictionary) return;
  CifCategory* dependents = CifFindCategory(*dictionary, "item_dependent");
  CifDataItem* names = CifFindColumn(dependents, "name");
  CifDataItem* dependentNames = CifFindColumn(dependents, "dependent_name");
  if (!names || !dependentNames) return;
  CifDictionaryIndex* index = dictionary->Index();
  for (unsigned c = 0; c < _categories.Count(); ++c)
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) {
      const std::vector<unsigned>* rows = CifDictionaryIndex::Rows(
          index->itemDependent, CifLowerName(_categories.Data()[c]._items.Data()[i]._name.Text()));
      if (!rows) continue;
      for (unsigned r : *rows) {
        CifItemValue* dependent = CifValueAt(dependentNames, r);
        if (!CifPresent(dependent)) continue;
        const CifCategoryIndex entry = cifrelations::EntryFor(*this, dependent->_text);
        // Merged like the links: a rebuild adds nothing twice.
        cifrelations::MergeEntry(&_categories.Data()[c]._items.Data()[i]._itemDependents, entry);
      }
    }
}

void CifDataBlock::BuildRelatedItems(CifDataBlock* dictionary) {
  if (!dictionary) return;
  CifCategory* related = CifFindCategory(*dictionary, "item_related");
  CifDataItem* names = CifFindColumn(related, "name");
  CifDataItem* relatedNames = CifFindColumn(related, "related_name");
  CifDataItem* codes = CifFindColumn(related, "function_code");
  if (!names || !relatedNames || !codes) return;
  CifDictionaryIndex* index = dictionary->Index();
  for (unsigned c = 0; c < _categories.Count(); ++c) {
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) {
      {
        CifDataItem& item = _categories.Data()[c]._items.Data()[i];
        if (const std::vector<unsigned>* rows =
                CifDictionaryIndex::Rows(index->itemRelated, CifLowerName(item._name.Text())))
          for (unsigned r : *rows) {
            CifItemValue* other = CifValueAt(relatedNames, r);
            CifItemValue* code = CifValueAt(codes, r);
            if (!CifPresent(other) || !CifPresent(code)) continue;
            bool known = false;
            for (unsigned k = 0; k < item._itemRelated.Count() && !known; ++k)
              known = CompareNoCase(item._itemRelated.Data()[k]._name, other->_text) == 0;
            if (known) continue;
            CifRelatedItem entry;
            entry._name = other->_text;
            entry._functionCode = code->_text;
            item._itemRelated.Append(entry);
          }
      }
      CifDataItem& item = _categories.Data()[c]._items.Data()[i];
      if (item._dataType != CifTypeInteger && item._dataType != CifTypeDouble) continue;
      CifString esdName;
      for (unsigned k = 0; k < item._itemRelated.Count(); ++k)
        if (CompareNoCase(item._itemRelated.Data()[k]._functionCode.Text(), "associated_esd") == 0) {
          esdName = item._itemRelated.Data()[k]._name;
          break;
        }
      if (esdName.Length()) {
        _categories.Data()[c].AddEsdDataItem(dictionary, this, &esdName, int(i));
        continue;
      }
      for (unsigned r = 0; r < item._itemValues.Count(); ++r) {
        const CifItemValue& value = item._itemValues.Data()[r];
        if (!std::strchr(value._text.Text(), '(')) continue;
        CifString message("Value '");
        message += value._text;
        message += "' of '";
        message += item._name;
        message += "' does not have 'associated_esd' related item";
        ErrorMessage(2, -1, message.Text());
      }
    }
  }
  for (unsigned c = 0; c < _categories.Count(); ++c)
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) {
      CifDataItem& item = _categories.Data()[c]._items.Data()[i];
      for (unsigned k = 0; k < item._itemRelated.Count(); ++k) {
        CifRelatedItem& entry = item._itemRelated.Data()[k];
        CifCategoryIndex* found = GetTableIndex(entry._name.Text());
        if (!found) continue;
        if (found->_categoryIndex == int(c)) {
          entry._categoryIndex = found->_categoryIndex;
          entry._itemIndex = found->_itemIndex;
        }
        delete found;
      }
    }
}

ReVarCifArray<CifString>* CifDataBlock::GetParentsName(CifString name) {
  CifCategory* linked = CifFindCategory(*this, "item_linked");
  if (!CifFindColumn(linked, "parent_name") || !CifFindColumn(linked, "child_name")) return nullptr;
  const char* point = std::strchr(name.Text(), '.');
  if (std::strcmp(name.Text(), "datablock_id") == 0 || (point && std::strcmp(point + 1, "datablock_id") == 0)) {
    auto* list = new ReVarCifArray<CifString>;
    list->Append(CifString("_datablock.id"));
    return list;
  }
  auto list = std::make_unique<ReVarCifArray<CifString>>();
  std::unordered_set<std::string> visited{CifLowerName(name.Text())};
  cifrelations::Walk(Index()->parentsOf, name, &visited, list.get());
  return list->Count() ? list.release() : nullptr;
}

ReVarCifArray<CifString>* CifDataBlock::GetChildrenName(CifString name) {
  CifCategory* linked = CifFindCategory(*this, "item_linked");
  if (!CifFindColumn(linked, "parent_name") || !CifFindColumn(linked, "child_name")) return nullptr;
  auto list = std::make_unique<ReVarCifArray<CifString>>();
  std::unordered_set<std::string> visited{CifLowerName(name.Text())};
  cifrelations::Walk(Index()->childrenOf, name, &visited, list.get());
  return list->Count() ? list.release() : nullptr;
}
