// Declarations, scopes and variable look-up.
//
// Scopes are dynamic: a function sees the variables of the functions that
// call it. Each name keeps the stack of its bindings in the open scopes,
// innermost last, so a look-up is one step whatever the depth of calls.

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>

#include <QByteArray>

#include <unistd.h>

#include "core/drawing/TString.h"
#include "core/files/TFile.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "core/linalg/Matrix.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "script/values/ScriptRefinements.h"

namespace scriptDeclarations {

void BindInScope(TVariable* v) {
  TScriptState& s = *gScript;
  if (s.scope_stack.empty() || s.passing_args || !v->name[0] || std::strcmp(v->name, "arg") == 0) return;
  const int32_t symbol = InternSymbol(v->name);
  const int32_t depth = int32_t(s.scope_stack.size());
  auto& chain = s.bindings[size_t(symbol)];
  if (!chain.empty() && chain.back().depth == depth) {
    chain.back().variable = v;
    return;
  }
  chain.push_back({depth, v});
  s.scope_stack.back().bound.push_back(symbol);
}

TVariable* FollowLinks(TVariable* v) {
  // A by-reference chain ends at the caller's variable; a cycle is cut.
  for (int guard = 0; v && v->next && guard < kMaxNestedCalls + 1; ++guard) v = v->next;
  return v;
}


bool StatementEnd() { return IsDelimiter(';') || tok == ENDOFLINE; }

long Truncated(TVariable& v) {
  const float x = v.GetNumber();
  if (!(x > -2147483648.0f && x < 2147483648.0f)) return 0;
  return long(x);
}

// Refuses a request that cannot fit in what can be had before it is made,
// so that the run ends with the allocation message rather than the process;
// smaller ones are left to the array buffers' own looks.
void CheckAllocation(double bytes) {
  if (bytes < double(kMachineMemoryStepBytes)) return;
  const int64_t asked = bytes < 9.0e18 ? int64_t(bytes) : INT64_MAX;
  if (const int64_t room = MemoryCanBeHadBytes(asked); asked > room) throw AllocationFailure(asked, room);
}

void EvaluateArgument(TVariable& value) {
  value.DeAllocate();
  get_token();
  eval_exp0(value);
}

// The image forms: ([name,] width, height [, depth] [, value]).
void ImageConstructor(TVariable* v, int kind, const char* nameAsWritten) {
  TScriptState& s = *gScript;
  const bool volume = kind == IMAGE3D || kind == COMPLEXIMAGE3D;
  const bool matrix = kind == MATRIX || kind == COMPLEXMATRIX;
  s.gScriptVariable = v;
  TVariable first;
  EvaluateArgument(first);
  std::string objectName;
  bool named = false;
  if (first.type == STRING) {
    named = true;
    objectName = first.GetText() ? first.GetText() : "";
    if (!IsDelimiter(',')) sntx_err(13);
    EvaluateArgument(first);
  }
  const long width = CheckedScriptInt(first.GetNumber(), "The dimensions");
  s.gScriptImageWidth = width;
  if (!IsDelimiter(',')) sntx_err(13);
  TVariable next;
  EvaluateArgument(next);
  const long height = CheckedScriptInt(next.GetNumber(), "The dimensions");
  s.gScriptImageHeight = height;
  long depthCount = 1;
  if (volume) {
    if (!IsDelimiter(',')) sntx_err(13);
    EvaluateArgument(next);
    depthCount = CheckedScriptInt(next.GetNumber(), "The dimensions");
    s.gScriptImageDepth = depthCount;
  }
  if (width < 1 || height < 1 || depthCount < 1) ScriptExecutionError("The dimensions must be at least 1");
  const bool complex = kind == COMPLEXIMAGE || kind == COMPLEXIMAGE3D || kind == COMPLEXMATRIX;
  CheckAllocation(double(width) * double(height) * double(depthCount) * (complex ? 8.0 : 4.0) * (matrix ? 2.0 : 1.0));
  TVariable value;
  bool hasValue = false;
  if (IsDelimiter(',')) {
    s.gScriptVariableIsComplex = complex;
    EvaluateArgument(value);
    hasValue = true;
  }
  if (!IsDelimiter(')')) sntx_err(12);
  get_token();
  if (matrix) {
    v->DeAllocate();
    v->type = kind;
    v->object = new Matrix(int(width), int(height), RowMajor, complex);
    return;
  }
  v->DeAllocate();
  v->borrowed = 0;
  v->type = kind;
  if (volume) {
    v->object = new TImage3D(int(width), int(height), int(depthCount), complex ? ComplexArraySpace : RealArraySpace, 90.0f);
  } else {
    v->object = new TImage(int(width), int(height), complex ? ComplexFloatData : FloatData, nullptr, 90.0f);
  }
  v->undeclared = 0;
  if (hasValue) *v = value;
  const QString finalName = QString::fromLatin1(named && hasValue ? objectName.c_str() : nameAsWritten);
  if (volume) {
    if (v->Image3D()) v->Image3D()->SetName(finalName);
  } else if (v->Image()) {
    v->Image()->SetName(finalName);
  }
}

void ConstructorArguments(TVariable* v, int kind, const char* nameAsWritten) {
  TVariable a;
  switch (kind) {
    case INT:
    case NUMBER:
      EvaluateArgument(a);
      if (kind == INT) v->intValue = int32_t(Truncated(a));
      else v->numberValue = a.GetNumber();
      break;
    case CMPLX:
      EvaluateArgument(a);
      if (IsDelimiter(',')) {
        TVariable b;
        EvaluateArgument(b);
        v->complexValue = Cmplx{a.GetNumber(), b.GetNumber()};
      } else if (a.IsNumber()) {
        v->complexValue = Cmplx{a.GetNumber(), 0.0f};
      } else if (a.type == CMPLX) {
        v->complexValue = a.complexValue;
      } else {
        v->complexValue = Cmplx{};
      }
      break;
    case IMAGE:
    case COMPLEXIMAGE:
    case IMAGE3D:
    case COMPLEXIMAGE3D:
    case MATRIX:
    case COMPLEXMATRIX:
      ImageConstructor(v, kind, nameAsWritten);
      return;
    case VECTOR:
    case COMPLEXVECTOR: {
      gScript->gScriptVariable = v;
      EvaluateArgument(a);
      const long n = CheckedScriptInt(a.GetNumber(), "The length of a vector");
      if (n < 0) ScriptExecutionError("The length of a vector cannot be negative");
      CheckAllocation(double(n) * 16.0);
      v->DeAllocate();
      v->type = kind;
      v->object = new Vector(int(n), kind == COMPLEXVECTOR);
      break;
    }
    case SCRIPTFILE:
      EvaluateArgument(a);
      if (a.type == STRING) {
        v->DeAllocate();
        v->type = SCRIPTFILE;
        v->object = new TFile(QString::fromLatin1(a.GetText() ? a.GetText() : ""));
      }
      break;
    case STRUCTUREREFINEMENT:
      // A structure file named as r.open names it: a text without "/" is a
      // file of the script folder.
      gScript->gScriptVariable = v;
      EvaluateArgument(a);
      if (a.type == STRING) {
        const QByteArray path = imageBuiltins::ScriptFilePath(a.GetText() ? a.GetText() : "").toUtf8();
        v->DeAllocate();
        v->type = STRUCTUREREFINEMENT;
        v->borrowed = 0;
        v->object = GetScriptRefinementHooks().open(path.constData());
      }
      break;
    default:
      // Strings, stacks and microscopes have no constructor form: the "("
      // stays and ends the declarator.
      return;
  }
  if (!IsDelimiter(')')) sntx_err(12);
  get_token();
}

void ArrayForm(TVariable* v, int kind) {
  TVariable size;
  get_token();
  if (IsDelimiter(']') || tok == ENDOFTEXT) sntx_err(2);
  eval_exp0(size);
  if (!IsDelimiter(']')) sntx_err(12);
  const long n = CheckedScriptInt(size.GetNumber(), "The size of an array");

  if (n < 0) ScriptExecutionError("The size of an array cannot be negative");
  CheckAllocation(double(n) * 256.0);
  v->DeAllocate();
  v->borrowed = 0;
  v->type = SCRIPTARRAY;
  v->undeclared = 0;
  v->object = new TScriptArray(int(n), kind, v->name, v);
  get_token();
}

void CopyObjectName(TVariable* v, const TVariable& source) {
  if (v->IsImageKind() && v->Image() && source.IsImageKind() && source.Image() && !source.Image()->GetName().isEmpty())
    v->Image()->SetName(source.Image()->GetName());
}

void CheckInitialisedKind(TVariable* v, int kind, const TVariable& value, bool global) {
  char message[256];
  if ((kind == IMAGE || kind == COMPLEXIMAGE) && !v->IsImageKind()) {
    std::snprintf(message, sizeof message, "Cannot assign a variable of type Image to %s which is not an image variable", value.name);
    ScriptExecutionError(message);
  }
  if ((kind == IMAGE3D || kind == COMPLEXIMAGE3D) && !v->IsImage3DKind()) {
    std::snprintf(message, sizeof message,
                  global ? "Cannot assign a variable of type Image3D to %s which is not an image variable"
                         : "Cannot assign a variable of type Image3D to %s which is not an Image3D variable",
                  value.name);
    ScriptExecutionError(message);
  }
  if (kind == IMAGESTACK && v->type != IMAGESTACK) {
    std::snprintf(message, sizeof message,
                  global ? "Cannot assign a variable of type ImageStack to %s which is not an image variable"
                         : "Cannot assign a variable of type ImageStack to %s which is not an ImageStack variable",
                  value.name);
    ScriptExecutionError(message);
  }
}

bool IsImageOrStackKind(int kind) {
  return kind == IMAGE || kind == COMPLEXIMAGE || kind == IMAGE3D || kind == COMPLEXIMAGE3D || kind == IMAGESTACK;
}

void Initialise(TVariable* v, int kind, bool global) {
  TScriptState& s = *gScript;
  const bool take = CurrentToken().op == OP_TAKE;
  if (!global && (kind == INT || kind == CMPLX || kind == NUMBER)) s.gScriptImageWidth = 1;
  s.gScriptVariable = v;
  if (kind == CMPLX || kind == COMPLEXIMAGE || kind == COMPLEXIMAGE3D) s.gScriptVariableIsComplex = true;
  TVariable value;
  get_token();
  if (take) {
    // A plain variable on the right is shared, not copied.
    const TScriptToken& t = CurrentToken();
    const TScriptToken& after = PeekToken();
    TVariable* source = nullptr;
    if (t.type == TK_IDENTIFIER && after.type == TK_DELIMITER && (after.op == ';' || after.op == ',' || after.tok == ENDOFLINE))
      source = find_var_symbol(t.symbol, t.text.c_str());
    if (source && IsImageOrStackKind(source->type) && source->object) {
      v->DeAllocate();
      v->type = source->type;
      v->object = source->object;
      v->borrowed = 1;
      get_token();
      return;
    }
    eval_exp0(value);
    if (!IsImageOrStackKind(value.type)) {
      char message[256];
      std::snprintf(message, sizeof message, global ? "%s is not an image variable" : "%s is not an image or stack variable",
                    value.name);
      ScriptExecutionError(message);
    }
    v->DeAllocate();
    v->type = value.type;
    v->object = value.object;
    v->borrowed = value.borrowed;
    value.object = nullptr;
    return;
  }
  eval_exp0(value);
  if (global || value.undeclared == 1) assign_var(v, value);
  else *v = value;
  CheckInitialisedKind(v, kind, value, global);
  CopyObjectName(v, value);
  if (global) value.DeAllocate();
}

void Declaration(bool global) {
  TScriptState& s = *gScript;
  s.gScriptVariableIsComplex = false;
  get_token();
  const int kind = tok;
  if (kind == STRUCTUREREFINEMENT && !ScriptRefinementsInstalled())
    ScriptExecutionError("structurerefinement: the structure refinement engine is not part of this build");
  for (;;) {
    get_token();
    if (tok == ENDOFTEXT) sntx_err(2);
    const std::string nameAsWritten = CurrentToken().text;
    auto* v = new TVariable(nameAsWritten.c_str(), tokens(kind));
    if (global) {
      if (long(s.global_vars.size()) >= kMaxGlobalVariables) {
        delete v;
        ScriptExecutionError("Too many global variables");
      }
      s.global_vars.push_back(v);
      s.globalBySymbol[size_t(InternSymbol(v->name))] = v;
    } else {
      local_push(v);
    }
    get_token();
    if (tok == ENDOFTEXT) sntx_err(2);
    if (IsDelimiter('(')) ConstructorArguments(v, kind, nameAsWritten.c_str());
    else if (IsDelimiter('[')) ArrayForm(v, kind);
    if (IsDelimiter('=') || IsDelimiter(OP_TAKE)) Initialise(v, kind, global);
    if (IsDelimiter(',')) {
      s.gScriptVariableIsComplex = false;
      continue;
    }
    if (StatementEnd() || tok == ENDOFTEXT) return;
    sntx_err(6);
  }
}

}  // namespace scriptDeclarations

using namespace scriptDeclarations;

void decl_local() { Declaration(false); }
void decl_global() { Declaration(true); }

void local_push(TVariable* value) {
  TScriptState& s = *gScript;
  if (s.lvartos >= kMaxLocalVariables) {
    delete value;
    sntx_err(17);
  }
  s.local_var_stack[size_t(s.lvartos)] = value;
  const bool unscoped = s.passing_args && std::strcmp(value->name, "arg") != 0;
  s.unscoped[size_t(s.lvartos)] = unscoped;
  if (unscoped) ++s.unscopedCount;
  ++s.lvartos;
  if (!s.passing_args) BindInScope(value);
}

TVariable* find_var_symbol(int32_t symbol, const char* name) {
  TScriptState& s = *gScript;
  if (symbol >= 0) {
    const auto& chain = s.bindings[size_t(symbol)];
    if (!chain.empty()) return FollowLinks(chain.back().variable);
  }
  if (s.unscopedCount > 0) {
    char lower[65];
    int i = 0;
    for (; i < 64 && name[i]; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    lower[i] = 0;
    for (long k = s.lvartos - 1; k >= 0; --k) {
      TVariable* v = s.local_var_stack[size_t(k)];
      if (v && s.unscoped[size_t(k)] && std::strcmp(v->name, lower) == 0) return FollowLinks(v);
    }
  }
  if (symbol >= 0) return s.globalBySymbol[size_t(symbol)];
  return nullptr;
}

TVariable* find_var(const char* name) {
  if (!gScript || !name) return nullptr;
  std::string lower(name);
  if (lower.size() > 64) lower.resize(64);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto it = gScript->symbolIds.find(lower);
  return find_var_symbol(it == gScript->symbolIds.end() ? -1 : it->second, lower.c_str());
}

bool is_var(const char* name) { return find_var(name) != nullptr; }
