/* The CIF library's flat function interface as another program uses it:
 * plain C, linked to libquorin_cif.so. Reads the DDL2 core, the PDBx/mmCIF
 * dictionary against it and a core CIF against that, then reads values by
 * name and by alias, the fractionalisation matrix, the block's errors and
 * warnings and its schema, and frees everything it was given.
 *
 *   cif_interface_program DDL_CORE CIF_MM_DIC CORE_CIF
 *
 * Exit status 0 when every check holds; each failed check is named on the
 * standard error stream. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "crystal/cif/CifInterface.h"

static int failures = 0;

static void Check(int ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "FAILED: %s\n", what);
  ++failures;
}

/* The status and text of a value read, against the text expected; the
 * text is released. */
static void CheckValue(int status, char* value, const char* expected, const char* what) {
  Check(status == 0 && value && strcmp(value, expected) == 0, what);
  if (value && strcmp(value, expected) != 0) fprintf(stderr, "  got '%s', expected '%s'\n", value, expected);
  free(value);
}

static void CheckList(char** texts, int count, int counted, const char* what) {
  int i;
  Check(count == counted, what);
  Check(count == 0 || (texts && texts[count] == NULL), what);
  for (i = 0; texts && i < count; ++i) {
    printf("%s\n", texts[i]);
    free(texts[i]);
  }
  free(texts);
}

int main(int argc, char** argv) {
  static const char* matrix[3][3] = {{"0.311585", "0.179894", "0.0"},
                                     {"0.0", "0.359787", "0.0"},
                                     {"0.0", "0.0", "0.191909"}};
  char* core;
  char* mm;
  char* value = NULL;
  char** texts;
  CifSchema* schema;
  int i, j, count = 0, block, status;
  char keyword[64];

  if (argc != 4) {
    fprintf(stderr, "usage: %s DDL_CORE CIF_MM_DIC CORE_CIF\n", argv[0]);
    return 2;
  }
  Check(cifCountDataBlocks() == 0, "no blocks before cifInit");
  Check(cifInit(argv[1], 1) == 1, "cifInit reads the DDL2 core");
  core = cifGetDataBlockName(0);
  Check(core != NULL && cifReadFile(argv[2], core) == 1, "cifReadFile reads the PDBx/mmCIF dictionary");
  mm = cifGetDataBlockName(1);
  Check(mm != NULL && cifReadFile(argv[3], mm) == 1, "cifReadFile reads the core CIF");
  free(core);
  free(mm);
  block = cifGetDataBlockIndex("magnesium");
  Check(block == 2, "the core CIF's block follows the dictionaries");

  status = cifGetItemValue(&value, "magnesium", "cell", "length_a", 0);
  CheckValue(status, value, "3.2094", "_cell.length_a by name");
  status = cifGetItemValueByAlias(&value, block, "_cell_length_a", 0);
  CheckValue(status, value, "3.2094", "_cell_length_a by alias");
  status = cifGetItemValue(&value, "magnesium", "atom_sites", "fract_transf_matrix[1][2]", 0);
  CheckValue(status, value, "0.179894", "fract_transf_matrix[1][2]");
  for (i = 0; i < 3; ++i)
    for (j = 0; j < 3; ++j) {
      sprintf(keyword, "fract_transf_matrix[%d][%d]", i + 1, j + 1);
      status = cifGetItemValue(&value, "magnesium", "atom_sites", keyword, 0);
      CheckValue(status, value, matrix[i][j], keyword);
    }
  Check(cifGetItemValue(&value, "magnesium", "cell", "length_q", 0) == 10052 && value == NULL,
        "an item the block lacks");

  printf("Errors:\n");
  texts = cifGetDataBlockErrorsByIndex(block, &count);
  Check(count > 0, "the occupancy 'two' is an error");
  CheckList(texts, count, cifCountDataBlockErrorsByIndex(block), "the error list");
  printf("Warnings:\n");
  texts = cifGetDataBlockWarnings("magnesium", &count);
  CheckList(texts, count, cifCountDataBlockWarnings("magnesium"), "the warning list");

  schema = cifConstructSchema(block);
  Check(schema != NULL && schema->numCategories == cifCountCategoriesByIndex(block) &&
            strcmp(schema->datablockName, "magnesium") == 0,
        "the schema outlines the block");
  cifPrintSchema(schema);
  cifFreeSchema(schema);

  cifFree();
  Check(cifCountDataBlocks() == 0 && cifGetDataBlockName(0) == NULL, "nothing is left after cifFree");
  return failures ? 1 : 0;
}
