#pragma once
// Runs script texts headless through ExecuteScript, the way the script
// window will: answers the save-file questions from a list, records the
// message boxes and the log, and returns the variables alive when main
// ended normally (the globals, then main's locals), keyed by name.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

struct ScriptValueRecord {
  int type = 0;
  // Numbers and complex numbers in the language's number text, strings as
  // they are.
  std::string text;
  // Numbers as the value holds them (INT and NUMBER in re, CMPLX in both).
  float re = 0.0f;
  float im = 0.0f;
  bool hasObject = false;
  // Images and volumes: size, name and pixels or voxels (pairs for complex
  // data), voxel (x, y, z) at (z * height + y) * width + x; stacks as
  // volumes, one image per plane, named after the stack.
  int width = 0;
  int height = 0;
  int depth = 0;
  bool complex = false;
  QString imageName;
  // Images: the calibration unit and the storage (real space or not).
  int calibrationUnit = 0;
  bool realSpace = true;
  // Stacks: read image by image from their file.
  bool fileBacked = false;
  std::vector<float> pixels;
  // Arrays: the text of every element.
  std::vector<std::string> elements;
};

struct ScriptRunResult {
  bool ok = false;
  QStringList messages;
  QString log;
  // The names the save-file questions proposed, in order.
  QStringList proposedSaveNames;
  // Empty unless main ended normally.
  std::map<std::string, ScriptValueRecord> variables;
  bool ended = false;

  bool Has(const std::string& name) const { return variables.count(name) > 0; }
  const ScriptValueRecord& operator[](const std::string& name) const;
};

class ScriptHarness {
public:
  // The save-file questions are answered from this list, in order; an
  // exhausted list answers with a cancel.
  void AnswerSaveFiles(const QStringList& paths) { mSaveAnswers = paths; }
  // Statements a run may execute (0: no limit).
  void SetStatementBudget(long long statements) { mBudget = statements; }

  ScriptRunResult Run(const std::string& text);

private:
  QStringList mSaveAnswers;
  long long mBudget = 0;
};

// The text of a value as the language writes numbers.
std::string ScriptValueText(const ScriptValueRecord& value);

// Runs a script with a budget of a million statements and checks its
// outcome against expected: "name=text;..." compares the variables' texts
// ("name[]=a,b" an array's elements), "!text" expects one message box that
// begins with text. Failures name the case by what.
void ExpectScriptOutcome(const char* what, const char* script, const char* expected);

// The lines "name value value ..." of a reference file (a path relative to
// the source tree), by name; empty when the file cannot be read.
std::map<std::string, std::vector<double>> ReadReferenceFile(const char* relativePath);

// Writes the checks to json and has check_saved_images.py read the files
// they name with independent readers (tifffile, mrcfile, numpy); the test
// is skipped without them, and fails when the checker crashes or hangs.
void CheckSavedImagesWithPython(const QString& json, const class QJsonArray& checks);

// A temporary folder that is the script folder while the object lives; the
// folder before it comes back at the end.
class TemporaryScriptFolder {
public:
  TemporaryScriptFolder();
  ~TemporaryScriptFolder();
  TemporaryScriptFolder(const TemporaryScriptFolder&) = delete;
  TemporaryScriptFolder& operator=(const TemporaryScriptFolder&) = delete;
  QString path() const { return mFolder.path(); }
  QString filePath(const QString& name) const { return mFolder.filePath(name); }

private:
  QTemporaryDir mFolder;
  QString mSaved;
};
