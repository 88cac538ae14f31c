#pragma once
// Member calls on script values (name.member(...) or name->member(...)).
// Each object class registers its member function for the value kinds it
// serves, so the interpreter never links the libraries of later classes.
// A member function reads its own argument list (the next token is its
// "("), stores the call's value in result, and ends the run for a member
// name its class lacks.

class TVariable;

using TMemberFunction = void (*)(TVariable* object, const char* member, TVariable* result);
using TMemberListing = void (*)();

// Registers the member function and listing of a class for a value kind
// (tokens); a later registration for the same kind replaces the earlier.
void RegisterMemberFunction(int kind, TMemberFunction function, TMemberListing listing);
// The member function and listing registered for a kind, or null.
TMemberFunction MemberFunction(int kind);
TMemberListing MemberListing(int kind);

// Gives a value that borrows its object a private copy first, checks that
// the value holds its object (ending the run with its kind's message) and
// hands the call to the class of its kind; kinds without members do
// nothing.
void call_memberfunction(TVariable* object, const char* member, TVariable* result);

// The complex-number class.
void call_ComplexNumberMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportComplexNumberMemberFunctions();

// The vector and matrix classes.
void call_VectorMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportVectorMemberFunctions();
void call_MatrixMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportMatrixMemberFunctions();

// The Image class.
void call_ImageMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportImageMemberFunctions();

// The Image3D class.
void call_Image3DMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportImage3DMemberFunctions();

// The File class.
void call_FileMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportFileMemberFunctions();
// The microscope class.
void call_MicroscopeMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportMicroscopeMemberFunctions();
// The ImageStack class.
void call_ImageStackMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportImageStackMemberFunctions();
