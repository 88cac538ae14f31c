// Vectors and matrices in scripts: their members, their arithmetic and the
// matrix builtins, run headless.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptHarness.h"

namespace {

struct VectorMatrixCase {
  const char* what;
  const char* script;
  // Variables ("name=text", elements as "name[]=a,b") or "!message".
  const char* expected;
};

const VectorMatrixCase kVectorCases[] = {
    {"complex promotion",
     "vector v(2); v.set(0, 1); v.set(1, 2); complexvector w(2); cmplx a(1, 1); cmplx b(0, 2); w.set(0, a);"
     " w.set(1, b); v += w;",
     "v[]=2, 1,2, 2"},
    {"at truncates its index", "vector v(3); v.set(1, 7); number x = v.at(1.9);", "x=7"},
    {"a number set into a complex vector", "complexvector c(2); c.set(0, 5);", "c[]=5, 0,0, 0"},
    {"a complex value set into a real vector makes it complex", "vector v(2); cmplx z(1, -1); v.set(1, z);",
     "v[]=0, 0,1, -1"},
    {"at outside the elements", "vector v(3); number x = v.at(3);", "!Error: Index 3 is outside the Vector of 3 elements"},
    {"set on a vector without elements", "vector v; v.set(0, 1);", "!Error: Index 0 is outside the Vector of 0 elements"},
    {"at needs one index", "vector v(3); number x = v.at(1, 2);",
     "!Error: number at(number) must be called with an index into the vector"},
    {"resize keeps, create clears", "vector v(4); v.set(2, 3); v.resize(4); number a = v.at(2); v.create(5);",
     "a=3;v[]=0,0,0,0,0"},
    {"sort both ways",
     "vector u(3); u.set(0, 2); u.set(1, 3); u.set(2, 1); vector d = u; u.sort(); d.sort(0);",
     "u[]=1,2,3;d[]=3,2,1"},
    {"conversions of a complex vector",
     "complexvector c(1); cmplx z(0, 1); c.set(0, z); complexvector p = c; complexvector m = c; c.angle();"
     " p.phase(); m.modsq();",
     "c[]=90;p[]=1.5708;m[]=1"},
    {"conversions leave a real vector", "vector v(1); v.set(0, -2); v.conjugate(); v.angle(); v.plot();", "v[]=-2"},
    {"length and size", "vector v(2); v.set(0, 3); v.set(1, 4); number l = v.length(); number n = v.size();",
     "l=5;n=2"},
    {"a member outside the class", "vector v(2); v.Frob();", "!Error: frob is not a member function of class Vector"},
    {"unequal counts", "vector a(2); vector b(3); a += b;",
     "!Error: Attempting to add Two Vectors of unequal length"},
    {"a number on the left", "vector v(2); v.set(0, 1); v.set(1, 4); vector w = 8 / v; vector x = 2 - v;",
     "w[]=8,2;x[]=1,-2"},
};

const VectorMatrixCase kMatrixCases[] = {
    {"size into two variables", "matrix m(2, 3); number nr; number nk; m.size(nr, nk);", "nr=2;nk=3"},
    {"transpose changes the shape", "matrix m(2, 3); m.set(0, 2, 5); m.transpose(); number r = m.rows();"
                                    " number x = m.at(2, 0);",
     "r=3;x=5"},
    {"create on a complex matrix gives a real one",
     "complexmatrix m(3, 3); cmplx z(1, 1); m.set(0, 0, z); m.create(2, 2);", "m[]=0,0,0,0"},
    {"a member in capitals", "matrix M(2, 2); M.FOO();", "!Error: foo is not a member function of class Matrix"},
    {"at outside the elements", "matrix m(2, 3); number x = m.at(2, 0);",
     "!Error: Index (2, 0) is outside the Matrix of 2 x 3 elements"},
    {"set needs three arguments", "matrix m(2, 2); m.set(0, 1);",
     "!Error: void set(row,col,value) must be called with an index into the MAtrix and a value"},
    {"matrix times vector", "matrix m(2, 2); m.set(0, 0, 1); m.set(0, 1, 2); m.set(1, 1, 3); vector v(2);"
                            " v.set(0, 1); v.set(1, 1); m *= v;",
     "m[]=3,3"},
    {"the product of two matrices",
     "matrix a(2, 3); a.set(0, 0, 1); a.set(1, 2, 2); matrix b(3, 2); b.set(0, 1, 3); b.set(2, 0, 4); matrix p = a * b;",
     "p[]=0,3,8,0"},
    {"a number minus a matrix is x times the identity minus it",
     "matrix m(2, 2); m.set(0, 1, 1); matrix d = 3 - m;", "d[]=3,-1,0,3"},
    {"show without a window to take the image", "vector v(3); v.show(); matrix m(2, 2); m.show(); number ok = 1;",
     "ok=1"},
    {"a complex element read back", "complexmatrix m(2, 2); cmplx z(1, -2); m.set(1, 0, z); cmplx w = m.at(1, 0);",
     "w=1, -2"},
    {"sizes must agree", "matrix a(2, 2); matrix b(3, 3); a += b;",
     "!Error: Attempting to Add Matrix of unequal Size"},
};

const VectorMatrixCase kBuiltinCases[] = {
    {"inverse times matrix is the identity",
     "matrix m(3, 3); m.set(0, 0, 2); m.set(0, 1, 1); m.set(1, 1, 3); m.set(1, 2, -1); m.set(2, 0, 1); m.set(2, 2, 4);"
     " matrix i = MatrixMultiply(MatrixInverse(m), m);",
     "i[]=1,0,0,0,1,0,0,0,1"},
    {"inverse into a matrix variable", "matrix m(2, 2); m.set(0, 0, 4); m.set(0, 1, 7); m.set(1, 0, 2); m.set(1, 1, 6);"
                                       " matrix r(2, 2); MatrixInverse(m, r);",
     "r[]=0.600000,-0.700000,-0.200000,0.400000"},
    {"determinant of a non-square matrix", "matrix m(2, 3); number d = MatrixDeterminant(m);",
     "!The Matrix is not square"},
    {"inverse of a non-square matrix", "matrix m(2, 3); matrix r = MatrixInverse(m);",
     "!The Input Matrix is not square"},
    {"determinant of a complex matrix", "complexmatrix m(2, 2); cmplx i(0, 1); m.set(0, 0, i); m.set(1, 1, i);"
                                        " cmplx d = MatrixDeterminant(m);",
     "d=-1, 0"},
    {"determinant by its alias", "matrix m(2, 2); m.set(0, 0, 1); m.set(0, 1, 2); m.set(1, 0, 3); m.set(1, 1, 4);"
                                 " number d = Determinant(m);",
     "d=-2"},
    {"a rectangular product", "matrix a(2, 3); matrix b(3, 2); matrix p = MatrixMultiply(a, b); number r = p.rows();"
                              " number c = p.cols();",
     "r=2;c=2"},
    {"a product of shapes that do not fit", "matrix a(2, 3); matrix b(2, 2); matrix p = MatrixMultiply(a, b);",
     "!Error: Attempting to operate on Matricies of unequal Size"},
    {"transpose into a variable takes the new shape",
     "matrix m(2, 3); m.set(0, 2, 9); matrix r(2, 3); MatrixTranspose(m, r); number rows = r.rows();"
     " number x = r.at(2, 0);",
     "rows=3;x=9"},
    {"transpose returns a new matrix", "matrix m(2, 3); matrix t = Transpose(m); number c = t.cols();", "c=2"},
    {"cross product", "image a(3, 1); a[0, 0] = 1; image b(3, 1); b[1, 0] = 1; image c = CrossProduct(a, b);"
                      " number z = c[2, 0]; number x = c[0, 0];",
     "z=1;x=0"},
    {"normalised dot product", "image u(4, 1); u[0, 0] = 3; u[1, 0] = -4; number d = DotProduct(u, u, 1);", "d=1"},
    {"a matrix builtin given a number", "number q = 1; number d = MatrixDeterminant(q);",
     "!Error: Argument q to MatrixDeterminant is not a matrix"},
};

}  // namespace

TEST(ScriptVectorMatrix, VectorMembersAndArithmetic) {
  for (const VectorMatrixCase& c : kVectorCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptVectorMatrix, MatrixMembersAndArithmetic) {
  for (const VectorMatrixCase& c : kMatrixCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptVectorMatrix, MatrixBuiltins) {
  for (const VectorMatrixCase& c : kBuiltinCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

TEST(ScriptVectorMatrix, RefusedDeterminantAndInverseLetTheRunGoOn) {
  ScriptHarness harness;
  const ScriptRunResult r =
      harness.Run("matrix m(2, 3); m.set(0, 1, 4); number d = MatrixDeterminant(m); matrix r = MatrixInverse(m);"
                  " number c = r.cols(); number x = r.at(0, 1);");
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.messages, QStringList({"The Matrix is not square", "The Input Matrix is not square"}));
  EXPECT_EQ(r["d"].text, "0");
  EXPECT_EQ(r["c"].text, "3");
  EXPECT_EQ(r["x"].text, "4");
}

// A singular matrix has no inverse: after its box the run ends, in both
// forms, instead of going on with the input (or the old contents of the
// variable) in the inverse's place.
TEST(ScriptVectorMatrix, ASingularMatrixEndsTheRunWithItsBox) {
  const char* singular = "matrix m(2, 2); m.set(0, 0, 1); m.set(0, 1, 2); m.set(1, 0, 2); m.set(1, 1, 4);";
  for (const std::string call : {" matrix r = MatrixInverse(m);", " matrix r = InvertMatrix(m);",
                                 " matrix r(2, 2); r.set(0, 0, 7); MatrixInverse(m, r);"}) {
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(singular + call + " number after = 1;");
    EXPECT_FALSE(r.ended) << call;
    EXPECT_EQ(r.messages, QStringList({"The Matrix is singular"})) << call << r.messages.join(" | ").toStdString();
  }
}

TEST(ScriptVectorMatrix, PrintsGoToTheLog) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("matrix m(1, 2); m.set(0, 1, 2.5); MatrixPrint(m); vector v(1); v.print();");
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.log.toStdString(),
            "\n------------\nMatrix rows: 1 , cols: 2\n    0.00    2.50\n-----------\n"
            "\n------------\nVector size: 1 \n\n      0.00\n------------\n");
  // Print of a vector or matrix writes what its print member writes.
  const ScriptRunResult printed = harness.Run(
      "vector a = createVector(3); a.set(0, 1); a.set(2, -3); Print(a); a.print();\n"
      "matrix M = createMatrix(2, 2); M.set(1, 0, 4); Print(M); M.print();\n"
      "complexmatrix C(1, 1); cmplx z(1, 2); C.set(0, 0, z); Print(C); C.print(); Print(\"end\");");
  ASSERT_TRUE(printed.ended) << printed.messages.join(" | ").toStdString();
  const std::string vector = "\n------------\nVector size: 3 \n\n      1.00      0.00     -3.00\n------------\n";
  const std::string matrix = "\n------------\nMatrix rows: 2 , cols: 2\n    0.00    0.00\n    4.00    0.00\n-----------\n";
  const std::string complexMatrix = "\n------------\nMatrix rows: 1 , cols: 1\n    (1.00,2.00)\n-----------\n";
  EXPECT_EQ(printed.log.toStdString(),
            vector + vector + matrix + matrix + complexMatrix + complexMatrix + "end\n");
}

TEST(ScriptVectorMatrix, DateStampsWithinOneSecondAgree) {
  ScriptHarness harness;
  // Two reads straddle a change of second at most once in a few tries.
  bool equal = false;
  for (int attempt = 0; attempt < 3 && !equal; ++attempt) {
    const ScriptRunResult r = harness.Run("string a = DateStamp(); string b = DateStamp(1);");
    ASSERT_TRUE(r.ended);
    EXPECT_NE(r["a"].text.find(" , "), std::string::npos) << r["a"].text;
    equal = r["a"].text == r["b"].text;
  }
  EXPECT_TRUE(equal);
}
