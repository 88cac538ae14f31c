#pragma once
// The codes of the script language: the kinds of script values and the
// keyword codes share one enumeration, as the keyword table maps the type
// keywords straight onto value kinds. The file kind is spelled SCRIPTFILE,
// since the C library owns the name FILE.

#include <cstdint>

enum tokens : int32_t {
  UNTYPED = 0,
  VOID = 1,
  INT = 2,
  CMPLX = 3,
  NUMBER = 4,
  STRING = 5,
  IMAGE = 6,
  COMPLEXIMAGE = 7,
  IMAGE3D = 8,
  COMPLEXIMAGE3D = 9,
  SCRIPTFILE = 10,
  VECTOR = 11,
  COMPLEXVECTOR = 12,
  MATRIX = 13,
  COMPLEXMATRIX = 14,
  SCRIPTARRAY = 15,
  IMAGESTACK = 17,
  SIMULATION = 18,
  STRUCTUREREFINEMENT = 19,
  MICROSCOPE = 20,
  MASK = 21,
  IF = 22,
  ELSE = 23,
  FOR = 24,
  DO = 25,
  WHILE = 26,
  TERT = 28,
  TRY = 29,
  CATCH = 30,
  RETURN = 33,
  BREAK = 34,
  CONTINUE = 35,
  ENDOFLINE = 36,
  ENDOFTEXT = 37,
  END = 38,
  HELP = 39
};

// The kinds that script variables hold (2 to 15 and 17 to 20).
inline bool IsScriptVariable(int kind) { return (kind >= INT && kind <= SCRIPTARRAY) || (kind >= IMAGESTACK && kind <= MICROSCOPE); }
// The declaration keywords (2 to 14 and 17 to 20).
inline bool IsTypeKeyword(int code) { return (code >= INT && code <= COMPLEXMATRIX) || (code >= IMAGESTACK && code <= MICROSCOPE); }

enum token_types : int32_t {
  TK_DELIMITER = 0,
  TK_IDENTIFIER = 1,
  TK_NUMBER = 2,
  TK_KEYWORD = 3,
  TK_TEMP = 4,
  TK_STRING = 5,
  TK_BLOCK = 6
};

// The one-byte codes that relational, logical and compound operators leave
// in the token text.
enum operator_codes : int32_t {
  OP_LT = 1,
  OP_LE = 2,
  OP_GT = 3,
  OP_GE = 4,
  OP_EQ = 5,
  OP_NE = 6,
  OP_AND = 7,
  OP_OR = 8,
  OP_POWER = 9,
  OP_ADD_ASSIGN = 10,
  OP_SUB_ASSIGN = 11,
  OP_MUL_ASSIGN = 12,
  OP_DIV_ASSIGN = 13,
  OP_INCREMENT = 14,
  OP_DECREMENT = 15,
  OP_NEWLINE = 16,
  // Operators that keep their two characters as text; their code is only
  // the tokenizer's shorthand.
  OP_ARROW = 17,
  OP_TAKE = 18
};
