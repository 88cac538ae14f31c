#include "analysis/TIERecord.h"

TIERecord gTIERecord;
