#include "tests/script/ScriptHarness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTextStream>

#include "core/drawing/TString.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "core/numeric/EncodeNumber.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "core/linalg/Matrix.h"
#include "script/values/TVariable.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace scriptHarness {

// A vector or matrix element in the language's number text ("re, im" when
// complex).
std::string ElementText(DCmplx z, bool complex) {
  char buffer[256];
  if (complex) EncodeNumber(buffer, float(z.re), float(z.im));
  else EncodeNumber(buffer, float(z.re));
  return buffer;
}

ScriptValueRecord Record(const TVariable& v) {
  ScriptValueRecord r;
  r.type = v.type;
  r.hasObject = v.object != nullptr;
  char buffer[256];
  switch (v.type) {
    case INT:
    case NUMBER:
      EncodeNumber(buffer, v.GetNumber());
      r.text = buffer;
      r.re = v.GetNumber();
      break;
    case CMPLX:
      EncodeNumber(buffer, v.complexValue.re, v.complexValue.im);
      r.text = buffer;
      r.re = v.complexValue.re;
      r.im = v.complexValue.im;
      break;
    case STRING:
      r.text = v.GetText() ? v.GetText() : "";
      break;
    case IMAGE:
    case COMPLEXIMAGE:
      if (const TImage* image = v.Image()) {
        const TArray& a = *image->GetArray();
        r.width = a.width;
        r.height = a.height;
        r.complex = a.isComplex;
        r.imageName = image->GetName();
        r.calibrationUnit = image->mCalibrationUnit;
        r.realSpace = image->mRealSpace;
        r.pixels.assign(a.data, a.data + long(a.width) * a.height * (a.isComplex ? 2 : 1));
      }
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (const TImage3D* volume = v.Image3D()) {
        const TArray3D& a = *volume->array;
        r.width = a.nx;
        r.height = a.ny;
        r.depth = a.nz;
        r.complex = a.isComplex;
        r.imageName = volume->name;
        r.pixels.assign(a.data, a.data + long(a.nx) * a.ny * a.nz * (a.isComplex ? 2 : 1));
      }
      break;
    case IMAGESTACK:
      if (const TImageStack* stack = v.Stack()) {
        r.depth = stack->NumberOfImages();
        r.fileBacked = stack->mFileBacked;
        r.imageName = stack->mName;
        for (int i = 0; i < r.depth; ++i) {
          const TImage* image = stack->GetImage(i);
          if (!image) continue;
          const TArray& a = *image->GetArray();
          r.width = a.width;
          r.height = a.height;
          r.complex = a.isComplex;
          r.pixels.insert(r.pixels.end(), a.data, a.data + long(a.width) * a.height * (a.isComplex ? 2 : 1));
        }
      }
      break;
    case VECTOR:
    case COMPLEXVECTOR:
      if (const Vector* vector = v.GetVector()) {
        r.width = vector->data ? vector->count : 0;
        r.complex = vector->complex;
        for (int i = 0; i < r.width; ++i) r.elements.push_back(ElementText(vector->element(i), vector->complex));
      }
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      if (const Matrix* matrix = v.GetMatrix()) {
        r.width = matrix->data ? matrix->cols : 0;
        r.height = matrix->data ? matrix->rows : 0;
        r.complex = matrix->complex;
        for (int i = 0; i < r.height; ++i)
          for (int j = 0; j < r.width; ++j) r.elements.push_back(ElementText(matrix->element(i, j), matrix->complex));
      }
      break;
    case SCRIPTARRAY:
      if (const TScriptArray* array = v.Array())
        for (int i = 0; i < array->count; ++i) r.elements.push_back(ScriptValueText(Record(*array->elements[i])));
      break;
    default:
      break;
  }
  return r;
}

}  // namespace scriptHarness

const ScriptValueRecord& ScriptRunResult::operator[](const std::string& name) const {
  static const ScriptValueRecord missing = [] {
    ScriptValueRecord r;
    r.type = -1;
    return r;
  }();
  const auto it = variables.find(name);
  return it == variables.end() ? missing : it->second;
}

std::string ScriptValueText(const ScriptValueRecord& value) {
  if (value.type == -1) return "<missing>";
  if (value.type == UNTYPED) return "<empty>";
  return value.text;
}

ScriptRunResult ScriptHarness::Run(const std::string& text) {
  ScriptRunResult result;
  CapturingMessageSink sink;
  QStringList answers = mSaveAnswers;
  const SaveFileChooser previousChooser = SetSaveFileChooser([&](const QString&, const QString& proposed, unsigned) {
    result.proposedSaveNames << proposed;
    return answers.isEmpty() ? QString() : answers.takeFirst();
  });
  const ScriptRunObserver previousObserver = SetScriptRunObserver([&result](const std::vector<const TVariable*>& variables) {
    result.ended = true;
    for (const TVariable* v : variables) result.variables[v->name] = scriptHarness::Record(*v);
  });
  SetScriptStatementBudget(mBudget);
  result.ok = ExecuteScript(text.data(), long(text.size()));
  SetScriptStatementBudget(0);
  SetScriptRunObserver(previousObserver);
  SetSaveFileChooser(previousChooser);
  result.messages = sink.messages();
  result.log = sink.log();
  return result;
}

void ExpectScriptOutcome(const char* what, const char* script, const char* expectedText) {
  ScriptHarness harness;
  harness.SetStatementBudget(1000000);
  const ScriptRunResult r = harness.Run(script);
  const std::string expected = expectedText;
  if (expected[0] == '!') {
    ASSERT_EQ(r.messages.size(), 1) << what << ": " << r.messages.join(" | ").toStdString();
    EXPECT_TRUE(r.messages[0].startsWith(QString::fromLatin1(expected.c_str() + 1)))
        << what << ": " << r.messages[0].toStdString();
    return;
  }
  EXPECT_TRUE(r.messages.isEmpty()) << what << ": " << r.messages.join(" | ").toStdString();
  ASSERT_TRUE(r.ended) << what;
  size_t from = 0;
  while (from < expected.size()) {
    size_t to = expected.find(';', from);
    if (to == std::string::npos) to = expected.size();
    const std::string item = expected.substr(from, to - from);
    from = to + 1;
    const size_t eq = item.find('=');
    std::string name = item.substr(0, eq);
    const std::string value = item.substr(eq + 1);
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
      name.resize(name.size() - 2);
      std::string joined;
      const std::vector<std::string>& parts = r[name].elements;
      for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "," : "") + parts[i];
      EXPECT_EQ(joined, value) << what << ": " << name;
    } else {
      EXPECT_EQ(ScriptValueText(r[name]), value) << what << ": " << name;
    }
  }
}

std::map<std::string, std::vector<double>> ReadReferenceFile(const char* relativePath) {
  std::map<std::string, std::vector<double>> references;
  QFile file(SourceTreePath(QString::fromLatin1(relativePath)));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return references;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.size() < 2) continue;
    std::vector<double>& values = references[parts[0].toStdString()];
    for (int k = 1; k < parts.size(); ++k) values.push_back(parts[k].toDouble());
  }
  return references;
}

void CheckSavedImagesWithPython(const QString& json, const QJsonArray& checks) {
  QFile file(json);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(checks).toJson());
  file.close();
  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/script/check_saved_images.py"), json});
  // Skipped only when the checker says its readers are missing (exit 77); a
  // checker that cannot start, crashes or runs past a minute is a failure.
  if (!python.waitForStarted(10000)) FAIL() << "/usr/bin/python3 did not start: " << python.errorString().toStdString();
  if (!python.waitForFinished(60000)) {
    python.kill();
    python.waitForFinished();
    FAIL() << "the independent check did not end within a minute";
  }
  const std::string errors = python.readAllStandardError().toStdString();
  if (python.exitStatus() != QProcess::NormalExit) FAIL() << "the independent check crashed: " << errors;
  if (python.exitCode() == 77) GTEST_SKIP() << "numpy, tifffile or mrcfile missing: the files are not read independently";
  EXPECT_EQ(python.exitCode(), 0) << errors;
}

TemporaryScriptFolder::TemporaryScriptFolder() : mSaved(gTheScriptFilePath) { gTheScriptFilePath = mFolder.path(); }

TemporaryScriptFolder::~TemporaryScriptFolder() { gTheScriptFilePath = mSaved; }
