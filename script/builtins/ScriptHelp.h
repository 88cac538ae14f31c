#pragma once
// The language documents itself: the help statement and Help("...") list
// builtin names and help texts and the member functions of the object kinds
// in the log, GenerateWordFile() writes every name a script can use into a
// word list. The names are read from the builtin table and from the member
// listings the object classes registered, so whatever exists is listed.

#include <string>
#include <vector>

// The builtin names in table order, every row (a name on several rows
// stands several times).
std::vector<std::string> BuiltinNames();
// The member-function names a value kind's class lists, in its order; empty
// for a kind without a registered class.
std::vector<std::string> MemberFunctionNames(int kind);
// The member-function names of the listed kinds, one kind after the other.
std::vector<std::string> MemberFunctionNames(const std::vector<int>& kinds);

// The help statement: null or empty text prints the syntax lines; "*" every
// builtin name, "prefix*" the names that begin with it, a name its help
// texts, and a kind word ("image", "cmplx", ...) that kind's member list.
// Opens the log window first (see ScriptWindowHooks).
void do_script_help(const char* text);

// The names GenerateWordFile writes, in order, each once.
std::vector<std::string> WordFileNames();
