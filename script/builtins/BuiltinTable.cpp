#include "script/builtins/BuiltinTable.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "script/builtins/Handlers.h"

// One row per callable name, in the documented order; builtins that are
// still to come take their places in this order.
const TBuiltinRow intern_func[] = {
    {"crossproduct", call_crossproduct,
     "Image CrossProduct(Image a, Image b) Returns an Image of dimension 3x1 which is the crossproduct of 2 images of "
     "dimension 3x1"},
    {"datestamp", call_datestamp, "String DateStamp() - Returns a string with the current date and time"},
    {"determinant", call_matrixdeterminant, "number Determinant(Matrix inMatrix)\n\tReturns the determinant of a square matrix"},
    {"dotproduct", call_dotproduct,
     "DotProduct(image u, Image v [, number normalize = false])  -Calculates the inner product of two images"},
    {"invertmatrix", call_matrixinverse,
     "Matrix InvertMatrix(Matrix theMatrix)\n\tReturns the inverse Matrix of the SQUARE input Matrix"},
    {"matrixdeterminant", call_matrixdeterminant, "number MatrixDeterminant(Matrix inMatrix)"},
    {"matrixinverse", call_matrixinverse,
     "Matrix MatrixInverse(Matrix inMatrix) or void MatrixInverse(Matrix inMatrix,Matrix outMatrix)\n\tReturns the "
     "inverse Matrix of the SQUARE input Matrix; same as InvertMatrix"},
    {"matrixmultiply", call_matrixmultiply,
     "Matrix MatrixMultiply(Matrix,Matrix)\nvoid MatrixMultiply(Matrix i1,Matrix i2,Matrix result)\n\tDoes a matrix "
     "multiplication of two Matricies"},
    {"matrixprint", call_matrixprint, "void MatrixPrint(Matrix matrix)\n\tPrints out the elements of the Matrix matrix"},
    {"matrixtranspose", call_matrixtranspose,
     "Matrix MatrixTranspose(Matrix)\nvoid MatrixTranspose(Matrix i1,Matrix result)\n\tDoes a matrix transpose of a Matrix"},
    {"negate", call_Negate, "Image Negate(Image A)\n\tReturns the inverted image A"},
    {"print", call_print,
     "void Print(string...)\n\tWrites a string to the log window. Nunbers are converted to strings\n\tExample "
     "Print(\"Value of x = \"+x)\n\tEach Print statement gets a linefeed"},
    {"result", call_result, "void Result(string...)\n\tEquivalent to Print, but without an automatic linefeed: See Print"},
    {"setname", call_SetName, "void SetName(Image theImage,String name)\n\tSets the name of the image"},
    {"starttimer", call_startTimer,
     "void startTimer()\n\tStarts a timer. The elapsed time is returned when StopTimer() is called"},
    {"stoptimer", call_stopTimer, "number stopTimer()\n\tReturns the amount of time in millisec since StartTimer() was called"},
    {"transpose", call_matrixtranspose,
     "Matrix Transpose(Matrix)\nvoid Transpose(Matrix m)\n\tReturns the transpose of a Matrix"},
    {"transposematrix", call_matrixtranspose,
     "Matrix TransposeMatrix(Matrix)\nvoid MatrixTranspose(Matrix i1,Matrix result)\n\tDoes a matrix transpose of a Matrix"},
    {"", nullptr, ""},
};

size_t BuiltinRowCount() { return sizeof intern_func / sizeof intern_func[0] - 1; }

int FindBuiltin(const char* name) {
  static const std::unordered_map<std::string, int> map = [] {
    std::unordered_map<std::string, int> m;
    for (int i = 0; intern_func[i].name[0]; ++i) m[intern_func[i].name] = i;
    return m;
  }();
  std::string lower;
  for (const char* p = name; *p; ++p) lower += char(std::tolower(static_cast<unsigned char>(*p)));
  const auto it = map.find(lower);
  return it == map.end() ? -1 : it->second;
}
