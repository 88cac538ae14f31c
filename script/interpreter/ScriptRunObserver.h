#pragma once
// Hooks of the execution driver. The observer and the statement budget are
// for tests only; the program installs the quit request.
//
// The observer is called once per run, when the body of main has finished
// normally, with the variables then alive: the globals in creation order,
// then main's own locals. A statement budget ends a run silently (as a stop
// request does) after that many statements, so that hostile scripts in
// tests cannot loop for ever.

#include <functional>
#include <vector>

class TVariable;

using ScriptRunObserver = std::function<void(const std::vector<const TVariable*>& variables)>;
// Installs the observer and returns the one it replaces.
ScriptRunObserver SetScriptRunObserver(ScriptRunObserver observer);
// 0 (the default) is unlimited.
void SetScriptStatementBudget(long long statements);

// The statement `end` asks the application to quit (which may ask about
// modified documents and be cancelled); the program installs the request.
void SetScriptQuitRequest(std::function<void()> request);

// Called by the call of main when its body has finished.
void NotifyScriptMainEnding();
