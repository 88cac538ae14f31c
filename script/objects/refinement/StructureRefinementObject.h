#pragma once
// The StructureRefinement class of the script language, above the
// refinement engine: InstallStructureRefinementObjects fills the hooks the
// values of kind STRUCTUREREFINEMENT are made and released with and
// registers the class's member function (main calls it at start).

class TVariable;

void InstallStructureRefinementObjects();

void call_StructureRefinementMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportStructureRefinementMemberFunctions();
