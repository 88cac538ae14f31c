// The StructureRefinement class of scripts: open a structure and the
// experimental image, set the areas, the comparison and the annealing
// schedule, run the refinement and show or save its result. A value holds
// its refinement by a shared pointer, as the refinement command and the
// progress window do, so a value released while a window shows the run
// never takes the refinement from under it.

#include "script/objects/refinement/StructureRefinementObject.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OpenFileChooser.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptSimulations.h"
#include "script/objects/MemberTable.h"
#include "script/values/ScriptRefinements.h"
#include "script/values/TVariable.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace scriptRefinementObject {

using namespace scriptMemberTable;

// What a value's object points to. currentFile is the file the last save
// wrote; empty until then (the structure file is taken).
struct RefinementHolder {
  std::shared_ptr<TStructureRefinement> refinement;
  QString currentFile;
};

#define MORE "\n\t\t\t - "

const TMemberRow gStructureRefinementFunctions[] = {
    {"addchemicalbond", Code("adBn"),
     "void addChemicalBond(string symbol1 ,string symbol2, number distance,number weight)" MORE
     "not yet implemented"},
    {"addrefinementarea", Code("addR"),
     "void addRefinementArea(number xmin,number ymin, number xmax,number ymax)" MORE
     "adds the atoms inside the fractional rectangle to those refined"},
    {"display", Code("DISP"), "void display()" MORE "shows the refinement's structure in a display window"},
    {"open", Code("OPEN"),
     "bool open([string filename])" MORE "opens a structure file; without a name the file is asked for"},
    {"openimage", Code("IMAG"),
     "bool OpenImage(String string)" MORE "opens the experimental image; without a name the file is asked for"},
    {"run", Code("EXEC"), "void run([bool showProgressWindow = false])" MORE "runs the refinement"},
    {"save", Code("SAVE"),
     "void save([string filename])" MORE "saves the refined structure; without a name to the current file"},
    {"setbondpotential", Code("sBnT"),
     "void setBondPotential(string potentialType)" MORE "valid types: 'lennardjones', 'tersoff' "},
    {"setcomparisonarea", Code("IREC"),
     "void setComparisonArea(number top,number left, number bottom,number right)" MORE
     "the part of the image compared, as fractions of its size"},
    {"setcomparisonmethod", Code("SMTD"),
     "void setComparisonMethod(String string)" MORE "x=cross-correlation, c=chi-square - Initial setting is Chi-Square"},
    {"setcomparisonobject", Code("CMPO"),
     "void setComparisonObject(String string)" MORE "image, amplitude, phase or complex exit wave"},
    {"setcomplexfittingmethod", Code("cMTD"),
     "void setComplexFittingMethod(String string)" MORE "real and imaginary parts or amplitude and phase"},
    {"setdeltatemperature", Code("DTMP"),
     "void setDeltaTemperature(number deltaT)" MORE "the factor the temperature falls by"},
    {"setendtemperature", Code("ETMP"), "void setEndTemperature(number endTemp)" MORE "the temperature the run ends at"},
    {"setimagearea", Code("IREC"),
     "void setImageArea(number top,number left, number bottom,number right)" MORE
     "the part of the image compared, as fractions of its size"},
    {"setimage", Code("stIM"),
     "void setImage(string imagePath, bool displayImage)" MORE "opens the experimental image, shown when asked"},
    {"setmaxdisplacement", Code("SDSP"),
     "void setMaxDisplacement(number maxAtomDisplacement)" MORE "the largest move of one trial"},
    {"setrefinementarea", Code("RECT"),
     "void setRefinementArea(number xmin,number ymin, number xmax,number ymax)" MORE
     "refines only the atoms inside the fractional rectangle"},
    {"setrefinementparameters", Code("SXYZ"),
     "void setRefinementParameters(String string)" MORE "five flags x, y, z, B, occupancy, e.g. \"11000\""},
    {"setstarttemperature", Code("STMP"),
     "void setStartTemperature(number startTemp)" MORE "the temperature the run starts at"},
    {"showfinalimage", Code("shIM"), "void showFinalImage()" MORE "shows the final image of the last run"},
    {"showfinalstructure", Code("shSt"),
     "void showFinalStructure()" MORE "shows the refined structure in a display window"},
    {"getsimulation", Code("gSim"),
     "Simulation getsimulation()" MORE "the refinement's own simulation: its members change the refinement"},
    {nullptr, 0, nullptr},
};

#undef MORE

[[noreturn]] void Fail(const std::string& text) { ScriptExecutionError(text.c_str()); }

[[noreturn]] void WrongCount(const char* member) {
  Fail(std::string("Wrong number of arguments to member function '") + member + "'");
}

std::string CannotOpenText(const QString& path) {
  return "The file '" + path.toUtf8().toStdString() + "' cannot be opened";
}

QString PathOf(const TVariable& argument) {
  return imageBuiltins::ScriptFilePath(argument.GetText() ? argument.GetText() : "");
}

QString TextOf(const TVariable& argument) { return QString::fromUtf8(argument.GetText() ? argument.GetText() : ""); }

// The one string argument of a setter.
QString StringArgument(TVariable* args, int n, const char* member, const char* notAString) {
  if (n != 1) WrongCount(member);
  if (args[0].type != STRING) Fail(notAString);
  return TextOf(args[0]);
}

float NumberArgument(TVariable* args, int n, const char* member) {
  if (n != 1) WrongCount(member);
  if (!args[0].IsNumber()) Fail("First Argument is not a Number");
  return args[0].GetNumber();
}

struct FourNumbers {
  float a, b, c, d;
};

FourNumbers FourNumberArguments(TVariable* args, int n, const char* member) {
  if (n != 4) WrongCount(member);
  return {args[0].GetNumber(), args[1].GetNumber(), args[2].GetNumber(), args[3].GetNumber()};
}

// The display flag of setimage and openimage: a second argument, when
// exactly two are given.
int DisplayFlag(TVariable* args, int n) {
  return n == 2 && args[1].IsNumber() ? ScriptTruncate(args[1].GetNumber()) : 0;
}

void Open(RefinementHolder& holder, TVariable* args, int n, TVariable* result) {
  if (n > 0 && args[0].type != STRING) Fail("Wrong Type of argument to member function 'open'");
  const QString path = n > 0 ? PathOf(args[0]) : QString();
  // A progress window that still shows the refinement keeps it as it is:
  // the value goes on with a new refinement of the same settings. (Owners
  // here: the value and the call.)
  if (holder.refinement.use_count() > 2)
    holder.refinement = std::make_shared<TStructureRefinement>(*holder.refinement);
  TStructureRefinement& r = *holder.refinement;
  // The refinement is about to replace its simulation.
  ForgetSimulationValues(r.mRefinementSimulation.get());
  holder.currentFile.clear();
  const bool opened = r.open(path);
  if (!opened && n > 0) Report(QString::fromStdString(CannotOpenText(path)) + "\n");
  result->SetNumber(opened ? 1.0f : 0.0f);
}

void Save(RefinementHolder& holder, TVariable* args, int n, TVariable* result) {
  TStructureRefinement& r = *holder.refinement;
  if (n > 1) WrongCount("save");
  if (n == 1 && args[0].type != STRING) Fail("First Argument is not a file name ");
  // Without a name the refinement's current file: the one saved last, else
  // the structure file it was opened from.
  QString path = n == 1 ? PathOf(args[0]) : holder.currentFile;
  if (path.isEmpty()) path = r.mStructureFileName;
  if (path.isEmpty() || !r.save(path)) Fail(CannotOpenText(path));
  holder.currentFile = path;
  result->SetNumber(1.0f);
}

// openimage without a path: the file is asked for.
bool AskForImage(TStructureRefinement& r, int display) {
  QString path;
  if (!ChooseOpenFile(path) || path.isEmpty()) return false;
  return r.openImage(path, display);
}

void OpenImage(TStructureRefinement& r, TVariable* args, int n, TVariable* result, bool setImage) {
  if (n > 0 && args[0].type == STRING) {
    const QString path = PathOf(args[0]);
    if (!r.openImage(path, DisplayFlag(args, n))) Fail(CannotOpenText(path));
    if (!setImage) result->SetNumber(1.0f);
    return;
  }
  if (setImage) return;
  const int display = n > 0 ? ScriptTruncate(args[0].GetNumber()) : 0;
  result->SetNumber(AskForImage(r, display) ? 1.0f : 0.0f);
}

void GetSimulation(TStructureRefinement& r, TVariable* result) {
  result->DeAllocate();
  result->type = SIMULATION;
  result->object = r.mRefinementSimulation.get();
  result->borrowed = 1;
}

void NotImplemented(const std::string& name) {
  PutMessage(QString::fromStdString(name + " is not yet implemented of class StructureRefinement"));
}

void Perform(uint32_t code, const std::string& name, RefinementHolder& holder, TVariable* args, int n,
             TVariable* result) {
  TStructureRefinement& r = *holder.refinement;
  switch (code) {
    case Code("adBn"):
    case Code("sBnT"): NotImplemented(name); break;
    case Code("addR"): {
      const FourNumbers f = FourNumberArguments(args, n, "addRefinementArea");
      r.addRefinementArea(f.a, f.b, f.c, f.d);
      break;
    }
    case Code("RECT"): {
      const FourNumbers f = FourNumberArguments(args, n, "setRefinementArea");
      r.setRefinementArea(f.a, f.b, f.c, f.d);
      break;
    }
    case Code("IREC"): {
      const FourNumbers f = FourNumberArguments(args, n, "setImageArea");
      r.setImageArea(f.a, f.b, f.c, f.d);
      break;
    }
    case Code("DISP"): r.display(); break;
    case Code("shIM"): r.showFinalImage(); break;
    case Code("shSt"): r.showFinalStructure(); break;
    case Code("OPEN"): Open(holder, args, n, result); break;
    case Code("SAVE"): Save(holder, args, n, result); break;
    case Code("IMAG"): OpenImage(r, args, n, result, false); break;
    case Code("stIM"): OpenImage(r, args, n, result, true); break;
    case Code("EXEC"): r.run(n == 1 && ScriptTruncate(args[0].GetNumber()) != 0); break;
    case Code("SMTD"):
      r.setComparisonMethod(StringArgument(args, n, "setComparisonMethod", "First Argument is not a character"));
      break;
    case Code("CMPO"):
      r.setComparisonObject(StringArgument(args, n, "setComparisonObject", "First Argument is not a character"));
      break;
    case Code("cMTD"):
      r.setComplexFittingMethod(
          StringArgument(args, n, "setComplexFittingMethod", "First Argument is not a character"));
      break;
    case Code("SXYZ"):
      r.setRefinementParameters(StringArgument(args, n, "setRefinementParameters",
                                               "First Argument to setRefinementParameters is not a string"));
      break;
    case Code("STMP"): r.setStartTemp(NumberArgument(args, n, "setStartTemp")); break;
    case Code("ETMP"): r.setEndTemp(NumberArgument(args, n, "setEndTemp")); break;
    case Code("DTMP"): r.setDeltaTemp(NumberArgument(args, n, "setDeltaTemp")); break;
    case Code("SDSP"): r.setMaxDisplacement(NumberArgument(args, n, "setMaxDisplacement")); break;
    case Code("gSim"): GetSimulation(r, result); break;
    default: break;
  }
}

// ---- the value hooks ----

void* MakeHolder() {
  auto* holder = new RefinementHolder;
  holder->refinement = std::make_shared<TStructureRefinement>();
  return holder;
}

void* OpenHolder(const char* path) {
  auto* holder = new RefinementHolder;
  const QString file = QString::fromUtf8(path);
  try {
    holder->refinement = std::make_shared<TStructureRefinement>(file);
  } catch (const std::bad_alloc&) {
    delete holder;
    throw;
  } catch (...) {
    Report(QString::fromStdString(CannotOpenText(file)) + "\n");
    holder->refinement = std::make_shared<TStructureRefinement>();
  }
  return holder;
}

void ReleaseHolder(void* object) {
  auto* holder = static_cast<RefinementHolder*>(object);
  // The last owner going takes the simulation with it.
  if (holder->refinement.use_count() == 1) ForgetSimulationValues(holder->refinement->mRefinementSimulation.get());
  delete holder;
}

}  // namespace scriptRefinementObject

using namespace scriptRefinementObject;

void ReportStructureRefinementMemberFunctions() {
  ReportMemberRows("Available StructureRefinement Member Functions:\n\n", gStructureRefinementFunctions);
}

void call_StructureRefinementMemberFunction(TVariable* object, const char* member, TVariable* result) {
  const std::string name = LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  result->SetNumber(0.0f);
  static const std::unordered_map<std::string, int> map = NameMap(gStructureRefinementFunctions);
  const auto it = map.find(name);
  if (it == map.end()) Fail(name + " is not a member function of class StructureRefinement");
  // The value may go during the call (a run processes events): the call
  // keeps its own reference.
  RefinementHolder& holder = *static_cast<RefinementHolder*>(object->object);
  const std::shared_ptr<TStructureRefinement> keep = holder.refinement;
  Perform(gStructureRefinementFunctions[it->second].code, name, holder, args, n, result);
  ret_value.DeAllocate();
}

void InstallStructureRefinementObjects() {
  TScriptRefinementHooks& hooks = GetScriptRefinementHooks();
  hooks.make = &MakeHolder;
  hooks.open = &OpenHolder;
  hooks.release = &ReleaseHolder;
  RegisterMemberFunction(STRUCTUREREFINEMENT, call_StructureRefinementMemberFunction,
                         ReportStructureRefinementMemberFunctions);
}
