// DotProduct and CrossProduct of images used as vectors, the matrix
// builtins (determinant, inverse, product, print, transpose) and DateStamp.
// Matrix arguments are copied, and an image argument is made a matrix
// (rows = height); the copies are freed before the builtin returns.

#include <QDate>
#include <QTime>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "core/linalg/Matrix.h"
#include "script/values/TVariable.h"

namespace scriptMatrixBuiltins {

bool IsMatrixKind(const TVariable& v) { return v.type == MATRIX || v.type == COMPLEXMATRIX; }

[[noreturn]] void Fail(const char* format, const char* name, const char* builtin) {
  char message[256];
  std::snprintf(message, sizeof message, format, name, builtin);
  ScriptExecutionError(message);
}

// The matrix of an argument: a copy of a matrix, or the matrix of an image.
// Other kinds end the run.
std::unique_ptr<Matrix> MatrixArgument(TVariable& argument, const char* builtin) {
  if (IsMatrixKind(argument)) {
    if (!argument.GetMatrix()) Fail("The Matrix %s does not exist", argument.name, builtin);
    return std::make_unique<Matrix>(*argument.GetMatrix());
  }
  if (argument.IsImageKind()) {
    if (!argument.Image()) Fail("The Image %s does not exist", argument.name, builtin);
    return std::make_unique<Matrix>(argument.Image()->GetArray());
  }
  Fail("Argument %s to %s is not a matrix", argument.name, builtin);
}

// The caller's matrix variable an argument names, or null.
TVariable* CallerMatrixVariable(TVariable& argument) {
  if (std::strcmp(argument.name, "arg") == 0) return nullptr;
  TVariable* v = find_var(argument.name);
  return v && IsMatrixKind(*v) ? v : nullptr;
}

void SyncMatrixKind(TVariable& v) {
  if (const Matrix* m = v.GetMatrix()) v.type = m->complex ? COMPLEXMATRIX : MATRIX;
}

// ret_value holds the matrix (taken over).
void ReturnMatrix(Matrix&& m) {
  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  ret_value.object = new Matrix(std::move(m));
  SyncMatrixKind(ret_value);
}

TImage* ImageOf(TVariable& argument, const char* message) {
  TImage* image = ImageArgument(argument, message);
  if (!image) Fail("The Image %s does not exist", argument.name, "");
  return image;
}

}  // namespace scriptMatrixBuiltins

using namespace scriptMatrixBuiltins;

int call_dotproduct() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  TImage* u = ImageOf(args[0], "Argument %s to DotProduct is not an image");
  TImage* v = ImageOf(args[1], "Argument %s to DotProduct is not an image");
  const bool normalise = n == 3 && args[2].GetNumber() != 0.0f;
  const double value = DotProduct(u, v, normalise);
  if (u->GetArray()->width != v->GetArray()->width || u->GetArray()->height != v->GetArray()->height) return 0;
  ret_value.SetNumber(float(value));
  return 1;
}

int call_crossproduct() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  ret_value.DeAllocate();
  ret_value.type = IMAGE;
  TImage* a = ImageOf(args[0], "Argument %s to CrossProduct is not an image");
  TImage* b = ImageOf(args[1], "Argument %s to CrossProduct is not an image");
  const TArray& x = *a->GetArray();
  const TArray& y = *b->GetArray();
  if (x.width != 3 || x.height != 1 || y.width != 3 || y.height != 1) return 0;
  // Real parts only.
  const auto at = [](const TArray& t, int i) { return t.isComplex ? t.data[2 * i] : t.data[i]; };
  TArray p(3, 1, RealArraySpace);
  p.data[0] = at(x, 1) * at(y, 2) - at(x, 2) * at(y, 1);
  p.data[1] = at(x, 2) * at(y, 0) - at(x, 0) * at(y, 2);
  p.data[2] = at(x, 0) * at(y, 1) - at(x, 1) * at(y, 0);
  auto product = std::make_unique<TImage>(p, nullptr);
  if (n == 2) {
    ret_value.object = product.release();
    return 1;
  }
  ret_value.type = UNTYPED;
  OutputVariable(args[2], "CrossProduct")->SetImage(product.get());
  return 1;
}

int call_matrixdeterminant() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 1;
  const std::unique_ptr<Matrix> m = MatrixArgument(args[0], "MatrixDeterminant");
  const DCmplx d = m->complexDeterminant();
  if (m->complex) ret_value.SetComplex(Cmplx{float(d.re), float(d.im)});
  else ret_value.SetNumber(float(d.re));
  return 1;
}

namespace scriptMatrixBuiltins {

// Inverts a into inverse. A matrix of a shape that has no inverse keeps
// the inverse as it was after the message; a singular one ends the run
// after its box, since nothing stands for its inverse.
void Invert(const Matrix& a, Matrix& inverse) {
  const bool shapesFit = a.rows == a.cols && inverse.rows == a.rows && inverse.cols == a.cols;
  if (!InvertMatrix(a, inverse) && shapesFit && a.data && inverse.data) ExitScript();
}

}  // namespace scriptMatrixBuiltins

int call_matrixinverse() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 1) {
    const std::unique_ptr<Matrix> m = MatrixArgument(args[0], "MatrixInverse");
    Matrix inverse(*m);
    Invert(*m, inverse);
    ReturnMatrix(std::move(inverse));
  } else if (n == 2) {
    TVariable* out = CallerMatrixVariable(args[1]);
    if (!out || !out->GetMatrix() || !(IsMatrixKind(args[0]) || args[0].IsImageKind())) return 1;
    const std::unique_ptr<Matrix> m = MatrixArgument(args[0], "MatrixInverse");
    Invert(*m, *out->GetMatrix());
    SyncMatrixKind(*out);
  }
  return 1;
}

int call_matrixmultiply() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  const std::unique_ptr<Matrix> a = MatrixArgument(args[0], "MatrixMultiply");
  const std::unique_ptr<Matrix> b = MatrixArgument(args[1], "MatrixMultiply");
  Matrix product = *a * *b;
  if (n == 2) {
    ReturnMatrix(std::move(product));
    return 1;
  }
  TVariable* out = CallerMatrixVariable(args[2]);
  if (!out || !out->GetMatrix()) Fail("Argument %s to %s must be a matrix variable", args[2].name, "MatrixMultiply");
  *out->GetMatrix() = product;
  SyncMatrixKind(*out);
  return 1;
}

int call_matrixprint() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 1;
  MatrixArgument(args[0], "MatrixPrint")->print();
  return 1;
}

int call_matrixtranspose() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 1) {
    const std::unique_ptr<Matrix> m = MatrixArgument(args[0], "MatrixTranspose");
    const std::unique_ptr<Matrix> t(createTranspose(m.get()));
    ReturnMatrix(std::move(*t));
  } else if (n == 2) {
    if (!IsMatrixKind(args[0]) && !args[0].IsImageKind()) return 1;
    TVariable* out = CallerMatrixVariable(args[1]);
    if (!out) return 1;
    const std::unique_ptr<Matrix> m = MatrixArgument(args[0], "MatrixTranspose");
    // The result takes the transpose's shape, whatever it held.
    std::unique_ptr<Matrix> t(createTranspose(m.get()));
    if (out->GetMatrix()) *out->GetMatrix() = std::move(*t);
    else out->object = t.release();
    SyncMatrixKind(*out);
  }
  return 1;
}

int call_datestamp() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const QString text =
      QDate::currentDate().toString(Qt::TextDate) + " , " + QTime::currentTime().toString(Qt::TextDate);
  ret_value.SetString(text.left(255).toLatin1().constData());
  return 1;
}
