#pragma once
// What the engine asks of the structure document a simulation belongs to
// (TSimulation::fDataObject). The document is a class of the library above
// the engine (simulation/document/); that library installs these answers in
// the file of the simulation's constructor from a document
// (SimulationFromDocument.cpp), which every program that gives a simulation
// a document links: whenever fDataObject is set, they are in place.

class TQuorixDataObject;
class TStackingInfo;

struct DocumentOfSimulation {
  // The document's modified flag.
  bool (*modified)(const TQuorixDataObject& document) = nullptr;
  void (*setModified)(TQuorixDataObject& document, bool modified) = nullptr;
  // The document's structure record lets go of the stacking when it holds
  // this one (the layered simulation that took it over deletes it).
  void (*releaseStacking)(TQuorixDataObject& document, const TStackingInfo* stacking) = nullptr;
};

// Installs the answers (before main, by the document's library).
void SetDocumentOfSimulation(const DocumentOfSimulation& answers);
const DocumentOfSimulation& GetDocumentOfSimulation();
