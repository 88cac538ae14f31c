#pragma once
// The interpreter's process-wide state, serving one run at a time, and the
// lexical layer under it. The driver tokenizes the prepared program text
// once per run into `tokens`; get_token and putback move through that
// array, and control flow moves the read position back and forth in it.
// Positions (`prog`) are still byte offsets into the program text, so that
// errors name lines and quote the source as written.

#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files/ScriptFolder.h"
#include "script/values/TVariable.h"

// One token of the program text.
struct TScriptToken {
  int32_t type = TK_DELIMITER;  // token_types
  int32_t tok = 0;              // keyword code, ENDOFLINE, ENDOFTEXT or 0
  int32_t op = 0;               // delimiters: the character or operator code
  int32_t start = 0;            // first byte of the token in the text
  int32_t end = 0;              // one past its last byte
  int32_t symbol = -1;          // identifiers and keywords: the interned lower-case name
  int32_t match = -1;           // "{" and "(": index of the matching close
  int32_t function = -2;        // identifiers: cached user-function entry (-2 unknown, -1 none)
  float number = 0.0f;          // numbers: the value; character literals: the code
  bool charLiteral = false;     // a single quote with its character and closing quote
  bool charLiteralBad = false;  // a single quote without a closing quote after one character
  std::string text;             // the token text as the language defines it
};

// A plain numeric expression compiled from its tokens: numbers, variables,
// parentheses and the operators of the levels below assignment (no calls,
// indexing, strings or conditionals). Evaluated without the token walk;
// the results are those of the general evaluator.
struct TFastNode {
  int32_t kind = 0;      // 0 number, 1 variable, 2 unary, 3 binary
  int32_t op = 0;        // the operator
  int32_t left = -1;     // operand nodes
  int32_t right = -1;
  int32_t symbol = -1;   // variables: the name
  int32_t nameToken = -1;
  int32_t after = -1;    // binary: the token after the right operand
  float number = 0.0f;
  // Variables and pixels: the variable the name stands for while a compiled
  // loop runs (names cannot be rebound inside one), else null.
  mutable TVariable* bound = nullptr;
};

struct TFastExpression {
  std::vector<TFastNode> nodes;
  int32_t root = -1;
  int32_t end = -1;  // the token that ends the expression
  // One operand (a number, variable or pixel read) followed only by
  // operators with a number on their right, such as a[x, y] * 2 + 1.
  bool numberChain = false;
};

// A simple statement compiled from its tokens: a number variable assigned a
// plain numeric expression, a pixel of an image assigned one, or a number
// variable incremented or decremented.
struct TFastStatement {
  int32_t kind = 0;  // 1 assignment, 2 pixel assignment, 3 increment or decrement
  int32_t nameToken = -1;
  int32_t op = 0;
  int32_t expression[3] = {-1, -1, -1};
  int32_t end = -1;  // the token that ends the statement
  // The assigned variable while a compiled loop runs, else null.
  mutable TVariable* bound = nullptr;
};

// One open call: the local stack top saved before its arguments, and the
// names it bound (so that closing it unbinds them).
struct TScopeRecord {
  long savedTop = 0;
  std::vector<int32_t> bound;
};

inline constexpr int kMaxGlobalVariables = 1000;
inline constexpr int kMaxLocalVariables = 2000;
inline constexpr int kMaxFunctions = 1000;
inline constexpr int kMaxNestedCalls = 1000;
inline constexpr int kMaxFunctionArguments = 64;
// Nesting of expressions and blocks beyond this ends the run with an error.
inline constexpr int kMaxNestingDepth = 20000;

struct TScriptState {
  // ---- program text ----
  std::string text;  // p_buf: the prepared text and 8 zero bytes of slack
  long p_end = 0;
  long prog = 0;
  bool wrappedInMain = false;
  // The brace the tokenizer found unpaired (an index of tokens), or -1.
  long unbalancedBrace = -1;
  std::vector<long> lineStarts;

  // ---- tokens ----
  std::vector<TScriptToken> tokens;
  size_t next = 0;     // index of the next token to read
  size_t current = 0;  // index of the current token

  // ---- names ----
  std::unordered_map<std::string, int32_t> symbolIds;
  std::vector<std::string> symbolNames;
  // Per symbol: the variables bound to it in open scopes, innermost last,
  // with the depth of the scope that bound each.
  struct Binding {
    int32_t depth;
    TVariable* variable;
  };
  std::vector<std::vector<Binding>> bindings;
  std::vector<TVariable*> globalBySymbol;

  // ---- variables ----
  std::vector<TVariable*> global_vars;  // in creation order
  std::vector<TVariable*> local_var_stack;
  // Per local stack entry: pushed without a scope entry under a real name
  // (argument values), so only the stack scan can find it.
  std::vector<uint8_t> unscoped;
  long unscopedCount = 0;
  long lvartos = 0;

  // ---- functions ----
  std::unordered_map<std::string, long> func_map;  // name (first 31 chars) to the token after "("
  long func_index = 0;
  std::vector<long> call_stack;
  long functos = 0;
  std::vector<TScopeRecord> scope_stack;
  bool passing_args = false;
  bool returning = false;

  // ---- implicit-loop globals ----
  long gScriptImageWidth = 0;
  long gScriptImageHeight = 0;
  long gScriptImageDepth = 0;
  TVariable* gScriptVariable = nullptr;
  bool gScriptVariableIsComplex = false;
  bool warnOutsideBounds = true;
  // The variable just made for the first reference of a window tag, until
  // the primary level reads it.
  const TVariable* freshWindowTag = nullptr;

  // ---- compiled numeric expressions ----
  // Per token: -2 not tried yet, -1 not a plain numeric expression, else the
  // index of its compiled form.
  std::vector<int32_t> fastIndex;
  std::vector<TFastExpression> fastExpressions;
  std::vector<int32_t> fastStatementIndex;
  std::vector<TFastStatement> fastStatements;

  // ---- run control ----
  int depth = 0;
  // The ticks of kScriptEventInterval the run's event clock counts from the
  // run's start, and where the count stood at the last statement and when
  // the interface's events were last handled (PollScriptEvents).
  std::atomic<uint32_t> clockTicks{0};
  uint32_t ticksAtLastPoll = 0;
  uint32_t ticksAtLastEvents = 0;
  int pollCountdown = 32;
  // False when the process had no thread for the clock: the run then counts
  // the ticks since runStart itself, every clockCountdown statements.
  bool clockTicking = true;
  std::chrono::steady_clock::time_point runStart;
  int clockCountdown = 32;
  long long statementBudget = 0;  // tests only: 0 is unlimited
  // A value's image went with its window during the run (the user closed
  // it): the first message box a builtin then gives ends the run, instead
  // of one box per builtin and pass.
  bool valueLostItsWindow = false;
  // A string was cut at its 255 characters (the log says so once a run).
  bool stringCutNoted = false;
};


extern TScriptState* gScript;
extern TVariable ret_value;

// The current token: its text, token_types value and code.
extern const char* token;
extern int token_type;
extern int tok;

// ---- tokenizer ----
inline int get_token() {
  TScriptState& s = *gScript;
  const size_t i = s.next;
  const TScriptToken& t = s.tokens[i];
  s.current = i;
  if (t.tok != ENDOFTEXT) s.next = i + 1;
  s.prog = t.end;
  token = t.text.c_str();
  token_type = t.type;
  tok = t.tok;
  return token_type;
}
inline void putback() {
  TScriptState& s = *gScript;
  const TScriptToken& t = s.tokens[s.current];
  if (t.tok == ENDOFTEXT) return;
  s.next = s.current;
  s.prog = t.start;
}
// The keyword code of a word, 0 for a non-keyword (the position after the
// word decides for keywords written directly before "(").
int look_up(const char* word, bool parenthesisFollows);
bool keywordIsAssociatedWithParanthesis(const char* word);
// Tokenizes the prepared program text into gScript->tokens.
void TokenizeProgram();
// Syntax error 7 ("unbalanced braces") when the braces of the tokenized text
// do not pair up, naming the line of the block left open or of the brace too
// many; found before anything runs.
void CheckBalancedBraces();
// The token under the read index without reading it.
inline const TScriptToken& PeekToken() { return gScript->tokens[gScript->next]; }
inline const TScriptToken& CurrentToken() { return gScript->tokens[gScript->current]; }
// The operator of the current token (0 unless it is a delimiter).
inline int CurrentOperator() {
  const TScriptToken& t = gScript->tokens[gScript->current];
  return t.type == TK_DELIMITER ? t.op : 0;
}
inline bool IsDelimiter(int op) { return CurrentOperator() == op; }
// Moves the read position so that the next get_token reads token i.
inline void SetTokenPosition(size_t i) {
  TScriptState& s = *gScript;
  if (i >= s.tokens.size()) i = s.tokens.size() - 1;
  s.next = i;
  s.prog = s.tokens[i].start;
}
// The interned symbol of a lower-case name.
int32_t InternSymbol(const std::string& lowerName);

// True when the run has used nearly all of the machine stack it may use.
extern const char* gScriptStackBase;
extern long gScriptStackAllowance;
inline bool ScriptStackIsNearlyFull() {
  if (!gScriptStackBase) return false;
  const char here = 0;
  const long used = long(gScriptStackBase - &here);
  return used > gScriptStackAllowance || used < -gScriptStackAllowance;
}

// ---- nesting guard ----
[[noreturn]] void ScriptNestingTooDeep();
class TScriptDepthGuard {
public:
  TScriptDepthGuard() {
    if (++gScript->depth > kMaxNestingDepth || ScriptStackIsNearlyFull()) ScriptNestingTooDeep();
  }
  ~TScriptDepthGuard() { --gScript->depth; }
  TScriptDepthGuard(const TScriptDepthGuard&) = delete;
  TScriptDepthGuard& operator=(const TScriptDepthGuard&) = delete;
};

// ---- driver ----
// Runs the text (8-bit Latin-1) as a script. True when the run ended
// normally or with a thrown message; false after a script error, a stop
// request, or when another run is going on.
bool ExecuteScript(const char* text, long length);
bool ScriptIsRunning();
// The refusal of a second run while a script runs: a line in the log, "Script
// is currently running: \"<command>\" waits for <the running script>; stop it
// or let it end first", never a box that would hold the running script.
void ReportScriptCurrentlyRunning(const QString& command);
// Asks the running script to stop ("Aborting Script..." on the status line);
// it ends at its next statement. False, doing nothing, when none runs.
bool RequestScriptStop();
// Whether a script runs and was asked to stop (gAbort, which belongs to the
// script while it runs, or its own record of a stop).
bool ScriptStopped();
long find_func(const char* name);
// Whether the run is between the statements of main: only there may the
// events it hands out close a window at once (a statement that calls a
// user function holds its values until it ends).
bool ScriptAtRest();
// The interface's pass over its events from the run: at rest between the
// statements of main (ScriptAtRest), else a pass of work. Every pass the
// run hands out (its statements, DoEvents, ClearLogWindow) is this one.
void ProcessScriptEvents();
void InitializeWorkingDirectory();
// Honours the stop flag and lets the interface handle its events once
// kScriptEventInterval or more has passed since the run began or the events
// were last handled (after a long statement at once, else within 32
// statements); every statement calls it.
void PollScriptEvents();
constexpr std::chrono::milliseconds kScriptEventInterval{20};

// ---- statements ----
void interp_block();
void find_eob();

// ---- declarations and look-up ----
void decl_local();
void decl_global();
void local_push(TVariable* value);
TVariable* find_var(const char* name);
TVariable* find_var_symbol(int32_t symbol, const char* name);
bool is_var(const char* name);

// ---- functions ----
void call();

// ---- expressions ----
// After a script changed an image's pixels: the cached statistics marked
// not computed, automatic display limits, contrast 1.0, brightness 0.5, and
// a shown image redrawn.
void MarkImageChanged(TImage* image);
void eval_exp(TVariable& result);
void eval_exp0(TVariable& result);
// The element of a script array that an index in brackets names, "[" current
// and "]" current after; its index in index. Ends the run for an index
// outside the array or an empty entry.
TVariable* IndexedArrayElement(TScriptArray* array, long& index);
void eval_exp1(TVariable& result);
void eval_exp2(TVariable& result);
void eval_exp3(TVariable& result);
void eval_exp4(TVariable& result, bool mayBorrow);
void eval_exp5(TVariable& result, bool mayBorrow);
void eval_exp6(TVariable& result, bool mayBorrow);
void eval_exp7(TVariable& result, bool mayBorrow);
void atom(TVariable* result, bool mayBorrow);
// tert(condition, a, b), entered with the keyword read; the token after
// ")" is read.
void exec_tert(TVariable* result);
// The selection by an image or 3-D image condition (which holds its data)
// that tert and the conditional operator share: result becomes a copy of
// the condition taking a's pixel (or number) where the condition's pixel
// is true and b's elsewhere. The forms differ in their messages and in
// operands of other kinds (tert reads them as numbers, the conditional
// leaves those pixels as copied).
enum class TSelectionForm { Tert, Conditional };
void SelectByImage(TVariable* result, TVariable& condition, TVariable& a, TVariable& b, TSelectionForm form);
// Evaluates a plain numeric expression at the current token through its
// compiled form; false (nothing read) when there is none or a variable in
// it is not a number.
bool EvaluateCompiledExpression(TVariable& result);
// The truth of a plain numeric expression at the current token through its
// compiled form: 1 or 0, or -1 (nothing read) as above.
int EvaluateCompiledTruth();
// Runs the simple statement that starts at token i through its compiled
// form; false (nothing read or changed) when it has none or its variables
// are not of the kinds it was compiled for. On success the token that ends
// the statement is the current token.
bool ExecuteCompiledStatement(size_t i);
// Runs a for loop whose condition (at conditionStart), simple body
// statement and increment all have compiled forms, iteration by iteration
// without the token walk. 0: the condition became false; 1: the general
// loop must go on from the start of an iteration; 2: from the increment.
int RunCompiledForLoop(size_t conditionStart, size_t bodyFirst);
int internal_func(const char* name);
// The names of the coordinate images and target sizes (irow, iwidth, ...),
// which are refreshed whenever they are read.
bool IsImplicitScriptName(const char* name);
