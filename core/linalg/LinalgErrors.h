#pragma once
// How the vector and matrix classes refuse an operation. The classes know
// nothing of the script language: a refusal goes to the installed handler,
// which the script interpreter sets for the length of a run (so that a
// refusal ends the run, or is thrown as text a script can catch). Without a
// handler, or when the handler returns, a LinalgError is thrown.

#include <stdexcept>
#include <string>

enum class LinalgFailure {
  Error,       // ends a script run with the message and its line
  ThrownText,  // thrown as text: a script's try catches it
};

struct LinalgError : std::runtime_error {
  LinalgError(const std::string& text, LinalgFailure kind) : std::runtime_error(text), kind(kind) {}
  LinalgFailure kind;
};

using LinalgErrorHandler = void (*)(const char* text, LinalgFailure kind);

// Installs the handler; returns the one it replaces (null: none).
LinalgErrorHandler SetLinalgErrorHandler(LinalgErrorHandler handler);

// Hands the refusal to the handler and, should it return, throws.
[[noreturn]] void LinalgFail(const char* text, LinalgFailure kind = LinalgFailure::Error);
