#ifndef QUORIN_CIF_INTERFACE_H
#define QUORIN_CIF_INTERFACE_H
/* The CIF library's flat function interface, for C and C++ programs that
 * do not use its classes: plain functions over one file object held by the
 * library, made by cifInit and destroyed by cifFree.
 *
 * Addressing: data blocks, categories, items and rows by 0-based index
 * (the "ByIndex" forms) or by name. Names compare ignoring case.
 *
 * Results: counts are 0 and indices -1 when the addressed object does not
 * exist. Status codes: 0 value present, 1 null ("?"), 2 not applicable
 * ("."), 10004 bad data type, 10005-10007 and 10020 validation marks,
 * 10051 row, 10052 item, 10053 category, 10054 data block, 10055 alias not
 * found, 10057 subscripts that do not fit. A code below 10050 means that a
 * value exists. Every function fails in this way when there is no file
 * object (before cifInit, after cifFree).
 *
 * Ownership: texts returned are new copies allocated with calloc, released
 * by the caller with free; text lists are new arrays of such texts, released
 * text by text and then the array; integer arrays likewise. The one
 * exception is cifGetDataBlockFileName(ByIndex), which returns the
 * library's own text. Schemas are released with cifFreeSchema or
 * cifFreeSchemas only.
 *
 * The interface is for one thread. Nothing thrown inside the library leaves
 * a function: a failure is stored as an error of the block addressed and
 * the function gives its failure result. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- schemas: the outline of a data block ---- */

typedef struct CifSchemaItem {
  char* itemName;
  int itemNumber; /* 1-based position in the category */
} CifSchemaItem;

typedef struct CifSchemaCategory {
  char* categoryName;
  int numItems;
  CifSchemaItem* items; /* numItems + 1 elements, the last all zero */
} CifSchemaCategory;

typedef struct CifSchema {
  int numCategories;
  CifSchemaCategory* categories; /* numCategories + 1 elements, the last all zero */
  char datablockName[80];        /* longer names are cut to 79 bytes */
} CifSchema;

/* ---- lifecycle and files ---- */

int cifInit(const char* fileName, int validate);
void cifFree(void);
int cifReadFile(const char* fileName, const char* dictionaryBlockName);
int cifCloseFile(const char* fileName);
void cifSaveFile(const char* fileName);
int cifWriteFile(const char* sourceFileName, const char* outputFileName, int mode, int withComments,
                 int separateEsd, const char* aliasDictionary, const char* aliasVersion);
int cifWriteDataBlock(const char* outputFileName, int mode, const char* blockName, int withComments,
                      int separateEsd, const char* aliasDictionary, const char* aliasVersion);

/* ---- data blocks ---- */

int cifCountDataBlocks(void);
char** cifGetDataBlockNames(int* count);
char* cifGetDataBlockName(int block);
int cifGetDataBlockIndex(const char* block);
int cifGetDataBlockDictionaryIndex(const char* block);
int cifGetDataBlockDictionaryIndexByIndex(int block);
char* cifGetDataBlockDictionaryName(const char* block);
char* cifGetDataBlockDictionaryNameByIndex(int block);
const char* cifGetDataBlockFileName(const char* block);
const char* cifGetDataBlockFileNameByIndex(int block);
int64_t cifGetDataBlockFileOffset(const char* block);
int64_t cifGetDataBlockFileOffsetByIndex(int block);
int cifMergeDataBlocks(const char* newBlock, const char* first, const char* second);
int cifMergeDataBlocksByIndex(const char* newBlock, int first, int second);
void cifDeleteDataBlock(const char* block);
void cifDeleteDataBlockByIndex(int block);
int cifCheckDataBlock(const char* block);
int cifCheckDataBlockByIndex(int block);
int cifAddDataBlock(const char* newBlock, const char* dictionaryBlock);
int cifAddDataBlockByIndex(const char* newBlock, int dictionaryBlock);

/* ---- categories ---- */

int cifCountCategories(const char* block);
int cifCountCategoriesByIndex(int block);
char* cifGetCategoryName(const char* block, int category);
char* cifGetCategoryNameByIndex(int block, int category);
char** cifGetCategoryNames(const char* block, int* count);
char** cifGetCategoryNamesByIndex(int block, int* count);
int cifGetCategoryIndex(const char* block, const char* category);
int cifGetCategoryIndexByIndex(int block, const char* category);
char** cifGetCategoryKeys(const char* block, const char* category, int* count);
char** cifGetCategoryKeysByIndex(int block, int category, int* count);
int cifCountRows(const char* block, const char* category);
int cifCountRowsByIndex(int block, int category);
int cifCountColumns(const char* block, const char* category);
int cifCountColumnsByIndex(int block, int category);
int* cifGetColumn(char*** values, const char* block, const char* category, const char* keyword, int* count);
int* cifGetColumnByIndex(char*** values, int block, int category, int item, int* count);
char** cifGetCategoryGroups(const char* block, int* count);
char** cifGetCategoryGroupsByIndex(int block, int* count);
int cifAddCategory(const char* newCategory, const char* block);
int cifAddCategoryByIndex(const char* newCategory, int block);

/* ---- dictionary queries ---- */

char** cifGetCategoriesInCategoryGroup(const char* block, const char* group, int* count);
char** cifGetSubcategories(const char* block, const char* category, int* count);
char** cifGetItemNamesInSubcategory(const char* block, const char* category, const char* subcategory, int* count);
char** cifGetItemKeywordsInSubcategory(const char* block, const char* category, const char* subcategory,
                                       int* count);

/* ---- schemas ---- */

CifSchema* cifConstructSchema(int block);
CifSchema* cifConstructSchemaByAlias(int block);
CifSchema** cifConstructSchemas(int* count);
CifSchema** cifConstructSchemasByAlias(int* count);
void cifFreeSchema(CifSchema* schema);
void cifFreeSchemas(CifSchema** schemas, int count);
void cifPrintSchema(const CifSchema* schema);
void cifPrintSchemas(CifSchema** schemas, int count);

/* ---- items ---- */

char* cifGetItemNameByIndex(int block, int category, int item);
char* cifGetItemName(const char* block, const char* category, int item);
char* cifGetItemKeywordByIndex(int block, int category, int item);
char* cifGetItemKeyword(const char* block, const char* category, int item);
char* cifGetItemAliasNameByIndex(int block, int category, int item);
char* cifGetItemAliasName(const char* block, const char* category, const char* keyword);
char* cifGetItemDefaultValueByIndex(int block, int category, int item);
char* cifGetItemDefaultValue(const char* block, const char* category, const char* keyword);
char* cifGetItemDataTypeCodeByIndex(int block, int category, int item);
char* cifGetItemDataTypeCode(const char* block, const char* category, const char* keyword);
char* cifGetItemPrimitiveCodeByIndex(int block, int category, int item);
char* cifGetItemPrimitiveCode(const char* block, const char* category, const char* keyword);

char** cifGetItemNamesByIndex(int block, int category, int* count);
char** cifGetItemNames(const char* block, const char* category, int* count);
char** cifGetItemKeywordsByIndex(int block, int category, int* count);
char** cifGetItemKeywords(const char* block, const char* category, int* count);
char** cifGetItemAliasNamesByIndex(int block, int category, int* count);
char** cifGetItemAliasNames(const char* block, const char* category, int* count);

int cifGetItemIndex(const char* block, const char* category, const char* keyword);
int cifGetItemIndexByName(const char* block, const char* name);

/* ---- values and rows ---- */

int cifGetItemValueByIndex(char** value, int block, int category, int item, int row);
int cifGetItemValue(char** value, const char* block, const char* category, const char* keyword, int row);
int cifGetItemValueByAlias(char** value, int block, const char* name, int row);
int* cifGetRowByIndex(char*** values, int block, int category, int row, int* count);
int* cifGetRow(char*** values, const char* block, const char* category, int row, int* count);
int cifUpdateItemValueByIndex(const char* text, int block, int category, int item, int row);
int cifUpdateItemValue(const char* text, const char* block, const char* category, const char* keyword, int row);
int cifUpdateItemValueByAlias(const char* text, int block, const char* name, int row);

int cifGetItemCaseSensitivityByIndex(int block, int category, int item);
int cifGetItemCaseSensitivity(const char* block, const char* category, const char* keyword);
int64_t cifGetItemFileOffset(int block, const char* name);

int cifAddDataItemByIndex(const char* itemName, int block, int category);
int cifAddDataItem(const char* itemName, const char* block, const char* category);
int cifAddRowByIndex(int block, int category);
int cifAddRow(const char* block, const char* category);

/* ---- relations ---- */

char** cifGetParentItemNames(const char* block, const char* category, const char* keyword, int* count);
char** cifGetChildItemNames(const char* block, const char* category, const char* keyword, int* count);
char** cifGetDependentItemNames(const char* block, const char* category, const char* keyword, int* count);
char** cifGetRelatedItemNames(const char* block, const char* category, const char* keyword, int* count);

int cifGetParentIndexList(const char* block, const char* category, const char* keyword, int** categories,
                          int** items, int* count);
int cifGetChildIndexList(const char* block, const char* category, const char* keyword, int** categories,
                         int** items, int* count);
int cifGetDependentItemIndexList(const char* block, const char* category, const char* keyword, int** categories,
                                 int** items, int* count);
int cifGetRelatedItemIndexList(const char* block, const char* category, const char* keyword, int** categories,
                               int** items, int* count);

char* cifGetRelatedItemFunctionCode(const char* block, const char* category, const char* keyword,
                                    const char* relatedName);
char* cifGetRelatedItemFunctionCodeByIndex(int block, int category, int item, int position);

int* cifGetParentRow(char*** values, int* parentCategory, int* parentItem, int* parentRow, const char* block,
                     const char* category, const char* keyword, int parentNumber, const char* value, int* count);
int* cifGetChildRow(char*** values, int* childCategory, int* childItem, int* childRow, int occurrence,
                    const char* block, const char* category, const char* keyword, int childNumber,
                    const char* value, int* count);

/* ---- structures and matrix values ---- */

int cifGetItemStructureNumValueByIndex(int block, int category, int item);
int cifGetItemStructureNumValue(const char* block, const char* category, const char* keyword);
int cifGetItemStructureDimensionByIndex(int block, int category, int item);
int cifGetItemStructureDimension(const char* block, const char* category, const char* keyword);
int cifGetItemStructureIndexByIndex(int block, int category, int item);
int cifGetItemStructureIndex(const char* block, const char* category, const char* keyword);
int cifGetItemStructureOrganizationByIndex(int block, int category, int item);
int cifGetItemStructureOrganization(const char* block, const char* category, const char* keyword);

int cifGetMatrixItemValuesByIndex(char*** values, int block, int category, int item, int row, int* count);
int cifGetMatrixItemValues(char*** values, const char* block, const char* category, const char* keyword, int row,
                           int* count);
int cifUpdateMatrixItemValuesByIndex(const char** texts, int block, int category, int item, int row, int n);
int cifUpdateMatrixItemValues(const char** texts, const char* block, const char* category, const char* keyword,
                              int row, int n);

/* ---- error and warning lists of a block ---- */

int cifCountDataBlockErrors(const char* block);
int cifCountDataBlockErrorsByIndex(int block);
char* cifGetDataBlockError(const char* block, int position);
char* cifGetDataBlockErrorByIndex(int block, int position);
char** cifGetDataBlockErrors(const char* block, int* count);
char** cifGetDataBlockErrorsByIndex(int block, int* count);
void cifFreeDataBlockError(const char* block, int position);
void cifFreeDataBlockErrorByIndex(int block, int position);
void cifFreeDataBlockErrors(const char* block);
void cifFreeDataBlockErrorsByIndex(int block);

int cifCountDataBlockWarnings(const char* block);
int cifCountDataBlockWarningsByIndex(int block);
char* cifGetDataBlockWarning(const char* block, int position);
char* cifGetDataBlockWarningByIndex(int block, int position);
char** cifGetDataBlockWarnings(const char* block, int* count);
char** cifGetDataBlockWarningsByIndex(int block, int* count);
void cifFreeDataBlockWarning(const char* block, int position);
void cifFreeDataBlockWarningByIndex(int block, int position);
void cifFreeDataBlockWarnings(const char* block);
void cifFreeDataBlockWarningsByIndex(int block);

/* ---- printing a block on the standard output ---- */

void cifPrintDataBlockByIndex(int block);
void cifPrintDataBlock(const char* block);
void cifPrintDataBlockDetails(int block);

#ifdef __cplusplus
}

/* Two functions keep C++ linkage (their symbols carry the argument types). */
int cifGetItemIndexByIndex(int block, int category, const char* keyword);
void cifPrintDataBlockTable(int block);
#endif

#endif
