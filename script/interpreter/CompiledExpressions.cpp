// Plain numeric expressions, compiled once per run from their tokens and
// evaluated without walking the tokens again: loops that re-evaluate their
// conditions and arithmetic run several times faster. An expression
// qualifies when it holds only numbers, names of variables, parentheses and
// the operators below the assignment level; anything else (calls,
// indexing, strings, the conditional, increments, a name followed by an
// assignment) leaves it to the general evaluator. At run time a name that
// is not an INT or NUMBER variable sends the expression back to the general
// evaluator too, before anything is evaluated. The values, kinds (INT or
// NUMBER) and errors are those of the general evaluator.

#include <cmath>
#include <cstring>

#include "script/interpreter/InterpreterState.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptCompiled {

constexpr int kNumberNode = 0;
constexpr int kVariableNode = 1;
constexpr int kUnaryNode = 2;
constexpr int kBinaryNode = 3;
// A pixel of a real image: its two index nodes come first.
constexpr int kPixelNode = 4;
// A binary operator whose right operand is a number: the number rides in
// the node (made when the expression is put in evaluation order).
constexpr int kBinaryNumberNode = 5;
// A pixel whose indices are two plain variables (held in the node).
constexpr int kPixelVariablesNode = 6;
constexpr int kMaxCompileDepth = 48;
// The power operator's code among the binary operators.
constexpr int kPowerOperator = OP_POWER;

struct TCompileFailed {};

class TCompiler {
public:
  TCompiler(const std::vector<TScriptToken>& tokens, TFastExpression& out) : t(tokens), e(out) {}

  bool Compile(size_t start) {
    p = start;
    try {
      if (AssignmentFollowsName()) return false;
      e.root = Level1();
      if (Op() == '?') return false;
      e.end = int32_t(p);
      return true;
    } catch (TCompileFailed&) {
      return false;
    }
  }

private:
  int Op() const { return t[p].type == TK_DELIMITER ? t[p].op : 0; }
  int OpAt(size_t i) const { return i < t.size() && t[i].type == TK_DELIMITER ? t[i].op : 0; }

  // A name directly followed by an assignment is an assignment.
  bool AssignmentFollowsName() const {
    if (t[p].type != TK_IDENTIFIER) return false;
    const int op = OpAt(p + 1);
    return op == '=' || op == OP_TAKE || op == OP_ADD_ASSIGN || op == OP_SUB_ASSIGN || op == OP_MUL_ASSIGN ||
           op == OP_DIV_ASSIGN || op == OP_INCREMENT || op == OP_DECREMENT || op == '(' || op == '.' || op == OP_ARROW;
  }
  static bool IsAssignmentOperator(int op) {
    return op == '=' || op == OP_TAKE || op == OP_ADD_ASSIGN || op == OP_SUB_ASSIGN || op == OP_MUL_ASSIGN ||
           op == OP_DIV_ASSIGN || op == OP_INCREMENT || op == OP_DECREMENT;
  }

  int32_t Add(TFastNode node) {
    e.nodes.push_back(node);
    return int32_t(e.nodes.size() - 1);
  }

  int32_t Binary(int op, int32_t left, int32_t right) {
    TFastNode n;
    n.kind = kBinaryNode;
    n.op = op;
    n.left = left;
    n.right = right;
    n.after = int32_t(p);
    return Add(n);
  }

  void Enter() {
    if (++depth > kMaxCompileDepth) throw TCompileFailed{};
  }

  int32_t Level1() {
    Enter();
    int32_t n = Level2();
    for (int op = Op(); op == OP_AND || op == OP_OR; op = Op()) {
      ++p;
      const int32_t r = Level2();
      n = Binary(op, n, r);
    }
    --depth;
    return n;
  }

  int32_t Level2() {
    int32_t n = Level3();
    const int op = Op();
    if (op >= OP_LT && op <= OP_NE) {
      ++p;
      const int32_t r = Level3();
      n = Binary(op, n, r);
    }
    return n;
  }

  int32_t Level3() {
    int32_t n = Level4();
    for (int op = Op(); op == '+' || op == '-'; op = Op()) {
      ++p;
      const int32_t r = Level4();
      n = Binary(op, n, r);
    }
    return n;
  }

  int32_t Level4() {
    int32_t n = Level6();
    for (int op = Op(); op == '*' || op == '/' || op == '%'; op = Op()) {
      ++p;
      const int32_t r = Level6();
      n = Binary(op, n, r);
    }
    return n;
  }

  int32_t Level6() {
    Enter();
    int prefix = Op();
    if (prefix == '!' || prefix == '+' || prefix == '-') ++p;
    else prefix = 0;
    int32_t n = Primary();
    if (Op() == OP_POWER) {
      ++p;
      const int32_t r = Level6();
      n = Binary(kPowerOperator, n, r);
    }
    if (prefix == '-' || prefix == '!') {
      TFastNode u;
      u.kind = kUnaryNode;
      u.op = prefix;
      u.left = n;
      n = Add(u);
    }
    --depth;
    return n;
  }

  int32_t Primary() {
    const TScriptToken& k = t[p];
    if (k.type == TK_NUMBER) {
      TFastNode n;
      n.kind = kNumberNode;
      n.number = k.number;
      ++p;
      return Add(n);
    }
    if (k.type == TK_IDENTIFIER && OpAt(p + 1) == '[') {
      // name[x, y]: a pixel read; any other bracket form (regions, a
      // third index, a compound assignment) is left to the evaluator.
      const size_t nameAt = p;
      p += 2;
      const int32_t x = Level1();
      if (Op() != ',') throw TCompileFailed{};
      ++p;
      const int32_t y = Level1();
      if (Op() != ']') throw TCompileFailed{};
      TFastNode n;
      n.kind = kPixelNode;
      n.symbol = k.symbol;
      n.nameToken = int32_t(nameAt);
      n.left = x;
      n.right = y;
      n.after = int32_t(p);
      ++p;
      if (IsAssignmentOperator(Op())) throw TCompileFailed{};
      return Add(n);
    }
    if (k.type == TK_IDENTIFIER) {
      const int op = OpAt(p + 1);
      if (op == '(' || op == '[' || op == '.' || op == OP_ARROW || op == OP_INCREMENT || op == OP_DECREMENT)
        throw TCompileFailed{};
      if (IsImplicitScriptName(k.text.c_str())) throw TCompileFailed{};
      TFastNode n;
      n.kind = kVariableNode;
      n.symbol = k.symbol;
      n.nameToken = int32_t(p);
      ++p;
      return Add(n);
    }
    if (Op() == '(' && !k.charLiteral) {
      ++p;
      if (AssignmentFollowsName()) throw TCompileFailed{};
      const int32_t n = Level1();
      if (Op() != ')') throw TCompileFailed{};
      ++p;
      return n;
    }
    throw TCompileFailed{};
  }

  const std::vector<TScriptToken>& t;
  TFastExpression& e;
  size_t p = 0;
  int depth = 0;
};

// Left uninitialised on purpose: the evaluation stack is filled before use.
struct TFastValue {
  union {
    int32_t i;
    float f;
  };
  bool isInt;
  float Number() const { return isInt ? float(i) : f; }
};

struct TNotNumeric {};

int32_t TruncatedInt(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0f) return 2147483647;
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return int32_t(x);
}

[[noreturn]] void DivisionByZero(int32_t after) {
  SetTokenPosition(size_t(after));
  get_token();
  ScriptExecutionError("Division by zero");
}

// The variable a name stands for now: the innermost binding when it is the
// variable itself (no link to follow), otherwise the general look-up.
TVariable* LookUpVariable(int32_t symbol, int32_t nameToken) {
  TScriptState& s = *gScript;
  if (symbol >= 0) {
    const auto& chain = s.bindings[size_t(symbol)];
    if (!chain.empty() && !chain.back().variable->next) return chain.back().variable;
  }
  return find_var_symbol(symbol, s.tokens[size_t(nameToken)].text.c_str());
}

// A node's variable: the one bound for the running compiled loop, else
// looked up.
[[gnu::always_inline]] inline TVariable* NodeVariable(const TFastNode& n) {
  return n.bound ? n.bound : LookUpVariable(n.symbol, n.nameToken);
}

[[gnu::always_inline]] inline TVariable* NumericVariable(const TFastNode& n) {
  TVariable* var = NodeVariable(n);
  if (!var || (var->type != INT && var->type != NUMBER)) throw TNotNumeric{};
  return var;
}

// The real image a pixel node reads; anything else goes back to the
// general evaluator.
[[gnu::always_inline]] inline TArray* PixelArray(const TFastNode& n) {
  TVariable* var = NodeVariable(n);
  if (!var || var->type != IMAGE || !var->object) throw TNotNumeric{};
  TArray* a = static_cast<TImage*>(var->object)->GetArray();
  if (!a || a->isComplex) throw TNotNumeric{};
  return a;
}

[[noreturn]] void PixelOutside(int32_t close) {
  SetTokenPosition(size_t(close));
  get_token();
  ScriptExecutionError("Outside Image bounds");
}

[[gnu::always_inline]] inline float ReadPixelAt(const TArray& a, float fx, float fy, int32_t close) {
  const int x = ScriptIndex(fx), y = ScriptIndex(fy);
  if (x < 0 || y < 0 || x >= a.width || y >= a.height) PixelOutside(close);
  return a.data[long(y) * a.width + x];
}

// Combines b into a in place (values stay in memory: packing them into one
// register costs a store-forwarding stall per operator).
inline void Combine(const TFastNode& n, TFastValue& a, const TFastValue& b) {
  const float y = b.Number();
  switch (n.op) {
    case '+':
      if (a.isInt) a.i = int32_t(int64_t(a.i) + TruncatedInt(y));
      else a.f += y;
      return;
    case '-':
      if (a.isInt) a.i = int32_t(int64_t(a.i) - TruncatedInt(y));
      else a.f -= y;
      return;
    case '*':
      if (a.isInt) a.i = TruncatedInt(float(a.i) * y);
      else a.f *= y;
      return;
    case '/':
      if (a.isInt) {
        if (y == 0.0f) DivisionByZero(n.after);
        a.i = TruncatedInt(float(a.i) / y);
      } else {
        if (y == 0.0f) NoteZeroDivisor();
        a.f /= y;
      }
      return;
    case '%': {
      const int32_t d = TruncatedInt(y);
      if (d == 0) DivisionByZero(n.after);
      if (a.isInt) a.i = d == -1 ? 0 : a.i % d;
      else a.f = float(d == -1 ? 0 : TruncatedInt(a.f) % d);
      return;
    }
    case kPowerOperator: {
      const float pw = std::pow(a.Number(), y);
      if (a.isInt) a.i = (pw > -2147483648.0f && pw < 2147483648.0f) ? int32_t(pw) : 0;
      else a.f = pw;
      return;
    }
    case OP_AND:
    case OP_OR: {
      const bool l = std::trunc(a.Number()) != 0.0f, r = std::trunc(y) != 0.0f;
      a.isInt = true;
      a.i = (n.op == OP_AND ? (l && r) : (l || r)) ? 1 : 0;
      return;
    }
    default: {
      const float x = a.Number();
      bool c = false;
      switch (n.op) {
        case OP_LT:
          c = x < y;
          break;
        case OP_LE:
          c = x <= y;
          break;
        case OP_GT:
          c = x > y;
          break;
        case OP_GE:
          c = x >= y;
          break;
        case OP_EQ:
          c = x == y;
          break;
        default:
          c = x != y;
          break;
      }
      a.isInt = true;
      a.i = c ? 1 : 0;
      return;
    }
  }
}

// The nodes in evaluation order (operands before their operator).
void Linearise(TFastExpression& e, int32_t index, std::vector<TFastNode>& code) {
  const TFastNode n = e.nodes[size_t(index)];
  if (n.kind == kUnaryNode) Linearise(e, n.left, code);
  if (n.kind == kBinaryNode && e.nodes[size_t(n.right)].kind == kNumberNode) {
    Linearise(e, n.left, code);
    TFastNode fused = n;
    fused.kind = kBinaryNumberNode;
    fused.number = e.nodes[size_t(n.right)].number;
    code.push_back(fused);
    return;
  }
  if (n.kind == kPixelNode && e.nodes[size_t(n.left)].kind == kVariableNode &&
      e.nodes[size_t(n.right)].kind == kVariableNode) {
    TFastNode fused = n;
    fused.kind = kPixelVariablesNode;
    code.push_back(fused);
    code.push_back(e.nodes[size_t(n.left)]);
    code.push_back(e.nodes[size_t(n.right)]);
    return;
  }
  if (n.kind == kBinaryNode || n.kind == kPixelNode) {
    Linearise(e, n.left, code);
    Linearise(e, n.right, code);
  }
  code.push_back(n);
}

constexpr size_t kMaxFastNodes = 64;

// A lone number or variable, without the evaluation stack.
[[gnu::always_inline]] inline TFastValue EvaluateSingle(const TFastNode& n) {
  TFastValue v;
  v.isInt = false;
  if (n.kind == kNumberNode) {
    v.f = n.number;
  } else {
    const TVariable* var = NumericVariable(n);
    v.f = var->type == NUMBER ? var->numberValue : float(var->intValue);
  }
  return v;
}

void EvaluateStack(const TFastExpression& e, TFastValue& out);

// Results pass through memory field by field: a value written in parts
// and read back whole stalls the store forwarding.
// A variable combined with a number (a loop condition such as x < 1024):
// without the evaluation stack.
[[gnu::always_inline]] inline bool EvaluatePair(const TFastExpression& e, TFastValue& out) {
  if (e.nodes.size() != 2 || e.nodes[0].kind != kVariableNode || e.nodes[1].kind != kBinaryNumberNode) return false;
  const TVariable* var = NumericVariable(e.nodes[0]);
  const float x = var->type == NUMBER ? var->numberValue : float(var->intValue);
  const TFastNode& n = e.nodes[1];
  if (n.op >= OP_LT && n.op <= OP_NE) {
    // A comparison gives the INT 1 or 0 whatever the variable's kind.
    const float y = n.number;
    bool c;
    switch (n.op) {
      case OP_LT: c = x < y; break;
      case OP_LE: c = x <= y; break;
      case OP_GT: c = x > y; break;
      case OP_GE: c = x >= y; break;
      case OP_EQ: c = x == y; break;
      default: c = x != y; break;
    }
    out.isInt = true;
    out.i = c ? 1 : 0;
    return true;
  }
  out.isInt = false;
  out.f = x;
  TFastValue b;
  b.isInt = false;
  b.f = e.nodes[1].number;
  Combine(e.nodes[1], out, b);
  return true;
}

// The rest of a number chain from an operator other than *, + and -.
[[gnu::noinline]] void EvaluateChainRest(const TFastNode* n, const TFastNode* end, float f, TFastValue& out) {
  TFastValue a;
  a.isInt = false;
  a.f = f;
  for (; n != end; ++n) {
    TFastValue b;
    b.isInt = false;
    b.f = n->number;
    Combine(*n, a, b);
  }
  out.isInt = a.isInt;
  if (a.isInt) out.i = a.i;
  else out.f = a.f;
}

// A number chain: the operand, then each operator with its number. Runs of
// *, + and - keep the value in a register (no call may interrupt them:
// every floating-point register is lost across a call).
[[gnu::always_inline]] inline void EvaluateChain(const TFastExpression& e, TFastValue& out) {
  const TFastNode* n = e.nodes.data();
  const TFastNode* const end = n + e.nodes.size();
  float f;
  if (n->kind == kPixelVariablesNode) {
    const TArray& a = *PixelArray(*n);
    const TVariable* vx = NumericVariable(n[1]);
    const TVariable* vy = NumericVariable(n[2]);
    f = ReadPixelAt(a, vx->type == NUMBER ? vx->numberValue : float(vx->intValue),
                    vy->type == NUMBER ? vy->numberValue : float(vy->intValue), n->after);
    n += 3;
  } else {
    f = EvaluateSingle(*n).f;
    ++n;
  }
  for (; n != end; ++n) {
    if (n->op == '*') f *= n->number;
    else if (n->op == '+') f += n->number;
    else if (n->op == '-') f -= n->number;
    else break;
  }
  if (n != end) {
    EvaluateChainRest(n, end, f, out);
    return;
  }
  out.isInt = false;
  out.f = f;
}

[[gnu::always_inline]] inline void Evaluate(const TFastExpression& e, TFastValue& out) {
  if (EvaluatePair(e, out)) return;
  if (e.numberChain) {
    EvaluateChain(e, out);
    return;
  }
  if (e.nodes.size() == 1) {
    const TFastValue v = EvaluateSingle(e.nodes[0]);
    out.isInt = false;
    out.f = v.f;
    return;
  }
  EvaluateStack(e, out);
}

[[gnu::always_inline]] inline float EvaluateNumber(const TFastExpression& e) {
  if (e.nodes.size() == 1) return EvaluateSingle(e.nodes[0]).f;
  TFastValue v;
  if (EvaluatePair(e, v)) return v.isInt ? float(v.i) : v.f;
  if (e.numberChain) EvaluateChain(e, v);
  else EvaluateStack(e, v);
  return v.isInt ? float(v.i) : v.f;
}

void EvaluateStack(const TFastExpression& e, TFastValue& out) {
  // The top of the stack is held apart, in registers: most nodes change
  // only the top, and a chain of them then never goes through memory.
  TFastValue stack[kMaxFastNodes];
  int sp = 0;
  bool topInt = false;
  float topF = 0.0f;
  int32_t topI = 0;
  const auto push = [&](float f) {
    stack[sp].isInt = topInt;
    if (topInt) stack[sp].i = topI;
    else stack[sp].f = topF;
    ++sp;
    topInt = false;
    topF = f;
  };
  const auto combineTop = [&](const TFastNode& n, TFastValue& a) {
    TFastValue b;
    b.isInt = topInt;
    if (topInt) b.i = topI;
    else b.f = topF;
    Combine(n, a, b);
    topInt = a.isInt;
    if (topInt) topI = a.i;
    else topF = a.f;
  };
  const size_t count = e.nodes.size();
  for (size_t k = 0; k < count; ++k) {
    const TFastNode& n = e.nodes[k];
    switch (n.kind) {
      case kPixelVariablesNode: {
        // The two index variables follow the node.
        const TArray& a = *PixelArray(n);
        const TVariable* vx = NumericVariable(e.nodes[k + 1]);
        const TVariable* vy = NumericVariable(e.nodes[k + 2]);
        k += 2;
        const float fx = vx->type == NUMBER ? vx->numberValue : float(vx->intValue);
        const float fy = vy->type == NUMBER ? vy->numberValue : float(vy->intValue);
        push(ReadPixelAt(a, fx, fy, n.after));
        break;
      }
      case kNumberNode:
        push(n.number);
        break;
      case kVariableNode: {
        const TVariable* var = NumericVariable(n);
        push(var->type == NUMBER ? var->numberValue : float(var->intValue));
        break;
      }
      case kPixelNode: {
        // Resolved before the indices are used, so a variable of another
        // kind returns to the evaluator with nothing changed.
        const TArray& a = *PixelArray(n);
        const float fy = topInt ? float(topI) : topF;
        const float fx = stack[--sp].Number();
        topF = ReadPixelAt(a, fx, fy, n.after);
        topInt = false;
        break;
      }
      case kUnaryNode:
        if (n.op == '-') {
          if (topInt) topI = WrappedNegate(topI);
          else topF = -topF;
        } else {
          topF = 1.0f - std::trunc(topInt ? float(topI) : topF);
          topInt = false;
        }
        break;
      case kBinaryNumberNode: {
        if (!topInt) {
          if (n.op == '*') {
            topF *= n.number;
            break;
          }
          if (n.op == '+') {
            topF += n.number;
            break;
          }
          if (n.op == '-') {
            topF -= n.number;
            break;
          }
        }
        // The number becomes the top and the old top its left operand.
        TFastValue a;
        a.isInt = topInt;
        if (topInt) a.i = topI;
        else a.f = topF;
        topInt = false;
        topF = n.number;
        combineTop(n, a);
        break;
      }
      default:
        combineTop(n, stack[--sp]);
        break;
    }
  }
  out.isInt = topInt;
  if (topInt) out.i = topI;
  else out.f = topF;
}

bool IsNumberChain(const std::vector<TFastNode>& code) {
  if (code.size() < 2) return false;
  size_t k = 1;
  if (code[0].kind == kPixelVariablesNode) k = 3;
  else if (code[0].kind != kNumberNode && code[0].kind != kVariableNode) return false;
  if (k >= code.size()) return false;
  for (; k < code.size(); ++k)
    if (code[k].kind != kBinaryNumberNode) return false;
  return true;
}

// Compiles the expression at token i (once); its index or -1.
int32_t CompiledAt(size_t i) {
  TScriptState& s = *gScript;
  if (s.fastIndex.size() != s.tokens.size()) s.fastIndex.assign(s.tokens.size(), -2);
  if (i >= s.tokens.size()) return -1;
  int32_t index = s.fastIndex[i];
  if (index != -2) return index;
  TFastExpression e;
  if (!TCompiler(s.tokens, e).Compile(i) || e.nodes.size() > kMaxFastNodes) {
    s.fastIndex[i] = -1;
    return -1;
  }
  std::vector<TFastNode> code;
  Linearise(e, e.root, code);
  e.nodes = std::move(code);
  e.numberChain = IsNumberChain(e.nodes);
  s.fastExpressions.push_back(std::move(e));
  index = int32_t(s.fastExpressions.size() - 1);
  s.fastIndex[i] = index;
  return index;
}

bool EndsStatement(const TScriptToken& t) {
  return t.tok == ENDOFLINE || (t.type == TK_DELIMITER && (t.op == ';' || t.op == ')'));
}

bool IsOp(size_t i, int op) {
  const auto& tokens = gScript->tokens;
  return i < tokens.size() && tokens[i].type == TK_DELIMITER && tokens[i].op == op;
}

bool CompileStatement(size_t start, TFastStatement& st) {
  const auto& t = gScript->tokens;
  if (t[start].type != TK_IDENTIFIER) return false;
  st.nameToken = int32_t(start);
  if (IsOp(start + 1, OP_INCREMENT) || IsOp(start + 1, OP_DECREMENT)) {
    if (start + 2 >= t.size() || !EndsStatement(t[start + 2])) return false;
    st.kind = 3;
    st.op = t[start + 1].op;
    st.end = int32_t(start + 2);
    return true;
  }
  if (IsOp(start + 1, '=')) {
    const int32_t e = CompiledAt(start + 2);
    if (e < 0) return false;
    const int32_t end = gScript->fastExpressions[size_t(e)].end;
    if (!EndsStatement(t[size_t(end)])) return false;
    st.kind = 1;
    st.expression[0] = e;
    st.end = end;
    return true;
  }
  if (IsOp(start + 1, '[')) {
    const int32_t x = CompiledAt(start + 2);
    if (x < 0) return false;
    const size_t comma = size_t(gScript->fastExpressions[size_t(x)].end);
    if (!IsOp(comma, ',')) return false;
    const int32_t y = CompiledAt(comma + 1);
    if (y < 0) return false;
    const size_t close = size_t(gScript->fastExpressions[size_t(y)].end);
    if (!IsOp(close, ']') || !IsOp(close + 1, '=')) return false;
    const int32_t v = CompiledAt(close + 2);
    if (v < 0) return false;
    const int32_t end = gScript->fastExpressions[size_t(v)].end;
    if (!EndsStatement(t[size_t(end)])) return false;
    st.kind = 2;
    st.expression[0] = x;
    st.expression[1] = y;
    st.expression[2] = v;
    st.end = end;
    return true;
  }
  return false;
}

}  // namespace scriptCompiled

using namespace scriptCompiled;

namespace scriptCompiled {

// The compiled statement at token i (compiled on first use), or null.
const TFastStatement* StatementAt(size_t start) {
  TScriptState& s = *gScript;
  if (s.fastStatementIndex.size() != s.tokens.size()) s.fastStatementIndex.assign(s.tokens.size(), -2);
  if (start >= s.tokens.size()) return nullptr;
  int32_t index = s.fastStatementIndex[start];
  if (index == -1) return nullptr;
  if (index == -2) {
    TFastStatement st;
    if (!CompileStatement(start, st)) {
      s.fastStatementIndex[start] = -1;
      return nullptr;
    }
    s.fastStatements.push_back(st);
    index = int32_t(s.fastStatements.size() - 1);
    s.fastStatementIndex[start] = index;
  }
  return &s.fastStatements[size_t(index)];
}

// Runs a compiled statement without moving the read position (errors
// place it themselves); false, with nothing changed, when its variables
// are not of the kinds it was compiled for.
// name = value for a number variable. Throws TNotNumeric, with nothing
// changed, when a name of the expression is not of its compiled kind.
void AssignNumber(TVariable* var, const TFastStatement& st) {
  TScriptState& s = *gScript;
  const float value = EvaluateNumber(s.fastExpressions[size_t(st.expression[0])]);
  s.gScriptImageWidth = 1;
  s.gScriptImageHeight = s.gScriptImageDepth = 0;
  s.gScriptVariableIsComplex = false;
  s.gScriptVariable = var;
  if (var->type == INT) {
    if (!std::isfinite(value)) {
      SetTokenPosition(size_t(st.end));
      get_token();
    }
    var->intValue = IntToStore(value, var->name);
  } else {
    var->numberValue = value;
  }
  ret_value.DeAllocate();
}

// name[x, y] = value for an image; TNotNumeric as above.
void AssignPixel(TVariable* var, const TFastStatement& st) {
  TScriptState& s = *gScript;
  const float x = EvaluateNumber(s.fastExpressions[size_t(st.expression[0])]);
  const float y = EvaluateNumber(s.fastExpressions[size_t(st.expression[1])]);
  const float value = EvaluateNumber(s.fastExpressions[size_t(st.expression[2])]);
  TImage* image = var->Image();
  TArray& a = *image->GetArray();
  // Coordinates far outside any image (also infinite ones and NaN) stay
  // outside: ScriptIndex converts them without leaving the int range.
  const int px = ScriptIndex(x), py = ScriptIndex(y);
  if (px < 0 || py < 0 || px >= a.width || py >= a.height) {

    SetTokenPosition(size_t(st.end));
    get_token();
    ScriptExecutionError("Outside Image bounds");
  }
  const long i = long(py) * a.width + px;
  if (a.isComplex) a.data[2 * i] = value;
  else a.data[i] = value;
  if (a.cachedMean != kStatisticNotComputed || a.cachedMin != float(kStatisticNotComputed)) a.InvalidateStatistics();
  image->mMean = kStatisticNotComputed;
  image->mStandardDeviation = kStatisticNotComputed;
  image->mModified = true;
}

bool RunStatement(const TFastStatement& st) {
  TScriptState& s = *gScript;
  TVariable* var = st.bound ? st.bound : LookUpVariable(s.tokens[size_t(st.nameToken)].symbol, st.nameToken);
  if (!var) return false;
  switch (st.kind) {
    case 1:
      if (var->type != NUMBER && var->type != INT) return false;
      try {
        AssignNumber(var, st);
      } catch (TNotNumeric&) {
        return false;
      }
      return true;
    case 2:
      if (!var->IsImageKind() || !var->Image()) return false;
      try {
        AssignPixel(var, st);
      } catch (TNotNumeric&) {
        return false;
      }
      return true;
    case 3:
      if (var->type == INT) var->intValue = WrappedAdd(var->intValue, st.op == OP_INCREMENT ? 1 : -1);
      else if (var->type == NUMBER) var->numberValue += st.op == OP_INCREMENT ? 1.0f : -1.0f;
      else return false;
      return true;
    default:
      return false;
  }
}

}  // namespace scriptCompiled

bool ExecuteCompiledStatement(size_t start) {
  const TFastStatement* st = StatementAt(start);
  if (!st || !RunStatement(*st)) return false;
  SetTokenPosition(size_t(st->end));
  get_token();
  return true;
}

namespace scriptCompiled {

// The increment or decrement of a number variable bound for the loop, the
// usual last part of a for statement; false leaves it to RunStatement.
inline bool StepVariable(const TFastStatement& st) {
  TVariable* var = st.bound;
  if (st.kind != 3 || !var) return false;
  const bool up = st.op == OP_INCREMENT;
  if (var->type == NUMBER) var->numberValue += up ? 1.0f : -1.0f;
  else if (var->type == INT) var->intValue = WrappedAdd(var->intValue, up ? 1 : -1);
  else return false;
  return true;
}

// Binds the names of a compiled loop's condition, body and increment to
// their variables for the length of the loop: nothing a compiled loop runs
// declares, calls or returns, so no name can be rebound inside it, and the
// iterations no longer look their names up. The kinds and objects of the
// variables are still checked on every use.
class TLoopBinding {
public:
  TLoopBinding(const TFastExpression& condition, const TFastStatement& body, const TFastStatement& increment)
      : mCondition(condition), mBody(body), mIncrement(increment) {
    Bind(mCondition, true);
    Bind(mBody, true);
    Bind(mIncrement, true);
  }
  ~TLoopBinding() {
    Bind(mCondition, false);
    Bind(mBody, false);
    Bind(mIncrement, false);
  }
  TLoopBinding(const TLoopBinding&) = delete;
  TLoopBinding& operator=(const TLoopBinding&) = delete;

private:
  static void Bind(const TFastExpression& e, bool on) {
    for (const TFastNode& n : e.nodes)
      if (n.kind == kVariableNode || n.kind == kPixelNode || n.kind == kPixelVariablesNode)
        n.bound = on ? LookUpVariable(n.symbol, n.nameToken) : nullptr;
  }
  static void Bind(const TFastStatement& st, bool on) {
    st.bound = on ? LookUpVariable(gScript->tokens[size_t(st.nameToken)].symbol, st.nameToken) : nullptr;
    for (const int32_t e : st.expression)
      if (e >= 0) Bind(gScript->fastExpressions[size_t(e)], on);
  }

  const TFastExpression& mCondition;
  const TFastStatement& mBody;
  const TFastStatement& mIncrement;
};

}  // namespace scriptCompiled

int RunCompiledForLoop(size_t conditionStart, size_t bodyFirst) {
  TScriptState& s = *gScript;
  const int32_t condition = CompiledAt(conditionStart);
  if (condition < 0 || !IsOp(size_t(s.fastExpressions[size_t(condition)].end), ';')) return 1;
  const size_t incrementStart = size_t(s.fastExpressions[size_t(condition)].end) + 1;
  // Both compiled first: compiling one may move the other in the table.
  if (!StatementAt(bodyFirst) || !StatementAt(incrementStart)) return 1;
  const TFastStatement* body = StatementAt(bodyFirst);
  const TFastStatement* increment = StatementAt(incrementStart);
  const TScriptToken& bodyEnd = s.tokens[size_t(body->end)];
  if (!(bodyEnd.tok == ENDOFLINE || (bodyEnd.type == TK_DELIMITER && bodyEnd.op == ';'))) return 1;
  if (!IsOp(size_t(increment->end), ')')) return 1;
  const TFastExpression& e = s.fastExpressions[size_t(condition)];
  const TLoopBinding binding(e, *body, *increment);
  for (;;) {
    TFastValue v;
    try {
      Evaluate(e, v);
    } catch (TNotNumeric&) {
      return 1;
    }
    if (v.isInt ? v.i == 0 : std::trunc(v.f) == 0.0f) return 0;
    PollScriptEvents();
    if (!RunStatement(*body)) return 1;
    if (!StepVariable(*increment) && !RunStatement(*increment)) return 2;
  }
}


bool EvaluateCompiledExpression(TVariable& result) {
  TScriptState& s = *gScript;
  const int32_t index = CompiledAt(s.current);
  if (index < 0) return false;
  const TFastExpression& e = s.fastExpressions[size_t(index)];
  TFastValue v{};
  try {
    Evaluate(e, v);
  } catch (TNotNumeric&) {
    return false;
  }
  if (result.object) result.DeAllocate();
  // A lone variable gives its name to the value, as a variable read does.
  if (e.nodes.size() == 1 && e.nodes[0].kind == kVariableNode)
    std::memcpy(result.name, NumericVariable(e.nodes[0])->name, sizeof result.name);
  else if (const TFastNode* pixel = e.nodes.back().kind == kPixelNode ? &e.nodes.back()
                                    : e.nodes.size() == 3 && e.nodes[0].kind == kPixelVariablesNode ? &e.nodes[0]
                                                                                                    : nullptr)
    std::memcpy(result.name, find_var_symbol(pixel->symbol, s.tokens[size_t(pixel->nameToken)].text.c_str())->name,
                sizeof result.name);
  if (v.isInt) {
    result.type = INT;
    result.intValue = v.i;
  } else {
    result.type = NUMBER;
    result.numberValue = v.f;
  }
  SetTokenPosition(size_t(e.end));
  get_token();
  return true;
}

int EvaluateCompiledTruth() {
  TScriptState& s = *gScript;
  const int32_t index = CompiledAt(s.current);
  if (index < 0) return -1;
  const TFastExpression& e = s.fastExpressions[size_t(index)];
  TFastValue v{};
  try {
    Evaluate(e, v);
  } catch (TNotNumeric&) {
    return -1;
  }
  SetTokenPosition(size_t(e.end));
  get_token();
  return std::trunc(v.Number()) != 0.0f ? 1 : 0;
}
