// Statements and blocks, interpreted from the token array: a statement or a
// brace block, the control statements and the skipping of a statement that
// does not run. Loops move the read position back to a remembered token.
//
// `return` ends the function from any depth: it sets the returning flag,
// which every block, loop and try statement honours on its way out.

#include <cmath>

#include "script/builtins/ScriptHelp.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptStatements {


bool Truth(TVariable& condition) {
  const float x = condition.GetNumber();
  return std::trunc(x) != 0.0f;
}

void SkipLineBreaks() {
  do get_token();
  while (tok == ENDOFLINE);
}

// The token after the ")" that closes the "(" at index i.
size_t AfterMatch(size_t i) {
  const int32_t m = gScript->tokens[i].match;
  return m < 0 ? gScript->tokens.size() - 1 : size_t(m) + 1;
}

void func_ret() {
  TVariable value;
  value.type = NUMBER;
  eval_exp(value);
  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  assign_var(&ret_value, value);
  ret_value.MakeOwnCopy();
  gScript->returning = true;
}

void exec_if() {
  TVariable condition;
  eval_exp(condition);
  if (Truth(condition)) {
    interp_block();
    return;
  }
  find_eob();
  SkipLineBreaks();
  if (token_type == TK_KEYWORD && tok == ELSE) interp_block();
  else putback();
}

// Runs the body; true when the loop is to end (a break signal or a return).
bool RunLoopBody(size_t bodyStart, bool* broke) {
  *broke = false;
  try {
    interp_block();
  } catch (ScriptLoopSignal& signal) {
    // Break and continue both leave the body at its end: break ends the
    // loop, continue goes on to the loop's test (in a do loop, the while
    // after the body).
    SetTokenPosition(bodyStart);
    find_eob();
    if (signal.isBreak) {
      *broke = true;
      return true;
    }
  }
  return gScript->returning;
}

void exec_while() {
  putback();
  const size_t start = gScript->next;
  for (;;) {
    SetTokenPosition(start);
    get_token();
    TVariable condition;
    eval_exp(condition);
    const size_t bodyStart = gScript->next;
    if (!Truth(condition)) {
      find_eob();
      return;
    }
    bool broke = false;
    if (RunLoopBody(bodyStart, &broke)) return;
  }
}

// Skips the condition after the while of a do statement.
void SkipDoCondition() {
  get_token();
  if (IsDelimiter('(')) SetTokenPosition(AfterMatch(gScript->current));
  else putback();
}

void exec_do() {
  const size_t bodyStart = gScript->next;
  for (;;) {
    SetTokenPosition(bodyStart);
    bool broke = false;
    if (RunLoopBody(bodyStart, &broke)) {
      if (broke) {
        SkipLineBreaks();
        if (tok == WHILE) SkipDoCondition();
        else putback();
      }
      return;
    }
    SkipLineBreaks();
    if (token_type != TK_KEYWORD || tok != WHILE) sntx_err(14);
    TVariable condition;
    eval_exp(condition);
    if (!Truth(condition)) return;
  }
}

void exec_for() {
  TScriptState& s = *gScript;
  get_token();
  if (!IsDelimiter('(')) sntx_err(12);
  const size_t header = s.current;
  const size_t bodyStart = AfterMatch(header);
  if (PeekToken().type == TK_DELIMITER && PeekToken().op == ';') {
    get_token();
  } else {
    TVariable init;
    eval_exp(init);
    get_token();
    if (!IsDelimiter(';')) sntx_err(6);
  }
  const size_t conditionStart = s.next;
  // The first token of the body, past line breaks: a simple body statement
  // runs through its compiled form without a block around it.
  size_t bodyFirst = bodyStart;
  while (bodyFirst < s.tokens.size() && s.tokens[bodyFirst].tok == ENDOFLINE) ++bodyFirst;
  const bool simpleBody = bodyFirst < s.tokens.size() && s.tokens[bodyFirst].type == TK_IDENTIFIER;
  bool resumeAtIncrement = false;
  if (simpleBody && !(PeekToken().type == TK_DELIMITER && PeekToken().op == ';')) {
    const int compiled = RunCompiledForLoop(conditionStart, bodyFirst);
    if (compiled == 0) {
      SetTokenPosition(bodyStart);
      find_eob();
      return;
    }
    resumeAtIncrement = compiled == 2;
  }
  for (;;) {
    SetTokenPosition(conditionStart);
    if (resumeAtIncrement) {
      // The compiled loop ran this iteration's body: only its increment is left.
      resumeAtIncrement = false;
      get_token();
      if (EvaluateCompiledTruth() < 0) {
        TVariable condition;
        putback();
        eval_exp(condition);
        get_token();
      }
      const size_t incrementStart = s.next;
      SetTokenPosition(incrementStart);
      TVariable increment;
      eval_exp(increment);
      continue;
    }
    bool run = true;
    if (PeekToken().type == TK_DELIMITER && PeekToken().op == ';') {
      get_token();
    } else {
      get_token();
      const int compiled = EvaluateCompiledTruth();
      if (compiled >= 0) {
        if (!IsDelimiter(';')) sntx_err(6);
        run = compiled == 1;
      } else {
        TVariable condition;
        putback();
        eval_exp(condition);
        get_token();
        if (!IsDelimiter(';')) sntx_err(6);
        run = Truth(condition);
      }
    }
    const size_t incrementStart = s.next;
    SetTokenPosition(bodyStart);
    if (!run) {
      find_eob();
      return;
    }
    bool ranSimple = false;
    if (simpleBody) {
      PollScriptEvents();
      ranSimple = ExecuteCompiledStatement(bodyFirst);
      if (ranSimple && !IsDelimiter(';') && tok != ENDOFLINE) sntx_err(6);
    }
    if (!ranSimple) {
      bool broke = false;
      if (RunLoopBody(bodyStart, &broke)) return;
    }
    SetTokenPosition(incrementStart);
    if (!(PeekToken().type == TK_DELIMITER && PeekToken().op == ')') && !ExecuteCompiledStatement(incrementStart)) {
      TVariable increment;
      eval_exp(increment);
    }
  }
}

// From the catch keyword: passes over "(...)" after it, if any.
void PassCatchHeader() {
  get_token();
  if (IsDelimiter('(')) {
    SetTokenPosition(AfterMatch(gScript->current));
    return;
  }
  putback();
}

void exec_try() {
  const size_t tryStart = gScript->next;
  bool failed = false;
  try {
    interp_block();
  } catch (ScriptAbort&) {
    throw;
  } catch (ScriptEndRequest&) {
    throw;
  } catch (...) {
    failed = true;
  }
  if (gScript->returning) return;
  if (failed) {
    SetTokenPosition(tryStart);
    find_eob();
  }
  SkipLineBreaks();
  if (token_type != TK_KEYWORD || tok != CATCH) {
    putback();
    return;
  }
  PassCatchHeader();
  if (failed) interp_block();
  else find_eob();
}

void exec_help() {
  // help, help word, help prefix* or help *; the word may be a keyword
  // (help image lists the image members).
  get_token();
  std::string text;
  if (token_type == TK_IDENTIFIER || token_type == TK_KEYWORD) {
    text = token;
    get_token();
    if (IsDelimiter('*')) text += '*';
    else putback();
  } else if (IsDelimiter('*')) {
    text = "*";
  } else {
    putback();
  }
  do_script_help(text.empty() ? nullptr : text.c_str());
}

// Skips tokens up to ";" or a line break, then the line breaks after it.
void SkipSimpleStatement() {
  for (;;) {
    get_token();
    if (tok == ENDOFTEXT || tok == ENDOFLINE || IsDelimiter(';')) break;
    if (IsDelimiter('(')) SetTokenPosition(AfterMatch(gScript->current));
  }
  SkipLineBreaks();
  putback();
}

}  // namespace scriptStatements

using namespace scriptStatements;

void ScriptNestingTooDeep() { ScriptExecutionError("Expressions, blocks or calls are nested too deeply"); }

void find_eob() {
  for (;;) {
    SkipLineBreaks();
    if (token_type == TK_BLOCK && CurrentToken().op == '{') {
      SetTokenPosition(AfterMatch(gScript->current));
      SkipLineBreaks();
      putback();
      return;
    }
    if (token_type == TK_KEYWORD) {
      if (tok == BREAK || tok == CONTINUE) return;
      const int keyword = tok;
      get_token();
      if (token_type == TK_BLOCK && CurrentToken().op == '{') {
        putback();
        if (keyword == DO) {
          // The block, then its while and condition.
          get_token();
          SetTokenPosition(AfterMatch(gScript->current));
          SkipLineBreaks();
          if (tok == WHILE) SkipDoCondition();
          else putback();
          return;
        }
        continue;
      }
      if (IsDelimiter('(')) {
        SetTokenPosition(AfterMatch(gScript->current));
        continue;
      }
      if (keyword == ELSE || keyword == DO || keyword == TRY) {
        putback();
        continue;
      }
      // A declaration, return and the like: to the end of the statement.
      putback();
      SkipSimpleStatement();
      return;
    }
    if (token_type == TK_IDENTIFIER) {
      SkipSimpleStatement();
      return;
    }
    return;
  }
}

void interp_block() {
  TScriptDepthGuard guard;
  TScriptState& s = *gScript;
  SkipLineBreaks();
  putback();
  int braces = 0;
  TVariable scratch;
  do {
    PollScriptEvents();
    ForgetZeroDivisors();
    scratch.DeAllocate();
    get_token();
    switch (token_type) {
      case TK_BLOCK:
        if (CurrentToken().op == '{') {
          ++braces;
        } else {
          SkipLineBreaks();
          putback();
          if (--braces <= 0) return;
        }
        break;
      case TK_IDENTIFIER:
        if (!ExecuteCompiledStatement(s.current)) {
          putback();
          eval_exp(scratch);
          get_token();
        }
        if (!IsDelimiter(';') && tok != ENDOFLINE) sntx_err(6);
        break;
      case TK_KEYWORD:
        if (IsTypeKeyword(tok)) {
          putback();
          decl_local();
          break;
        }
        switch (tok) {
          case IF:
            exec_if();
            break;
          case ELSE:
            find_eob();
            break;
          case FOR:
            exec_for();
            break;
          case DO:
            exec_do();
            break;
          case WHILE:
            exec_while();
            break;
          case TRY:
            exec_try();
            break;
          case CATCH:
            PassCatchHeader();
            interp_block();
            break;
          case RETURN:
            func_ret();
            return;
          case BREAK:
            throw ScriptLoopSignal{true};
          case CONTINUE:
            throw ScriptLoopSignal{false};
          case END:
            throw ScriptEndRequest{};
          case HELP:
            exec_help();
            break;
          default:
            break;
        }
        break;
      case TK_DELIMITER: {
        const int op = CurrentToken().op;
        // ++i; and --i; change i.
        if (op == OP_INCREMENT || op == OP_DECREMENT) {
          putback();
          eval_exp(scratch);
          get_token();
          if (!IsDelimiter(';') && tok != ENDOFLINE) sntx_err(6);
        }
        break;
      }
      default:
        break;
    }
    if (s.returning) return;
  } while (braces > 0 && tok != ENDOFTEXT);
}
