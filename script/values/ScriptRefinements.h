#pragma once
// What the values of kind STRUCTUREREFINEMENT hold: an opaque holder of a
// structure refinement, made and released through these hooks, which the
// library of the StructureRefinement class fills (main installs it). The
// refinement engine stands above the interpreter, so a value never sees the
// refinement itself. A holder is one of the refinement's owners: releasing
// it never destroys a refinement that a run or its progress window still
// holds. Without the hooks a structurerefinement declaration ends the run.

struct TScriptRefinementHooks {
  // A holder of a new refinement with the defaults.
  void* (*make)() = nullptr;
  // A holder of a refinement of the structure file at the path; a file that
  // cannot be read gives a refinement without a structure, after a log line.
  void* (*open)(const char* path) = nullptr;
  // Lets go of the holder.
  void (*release)(void* holder) = nullptr;
};

TScriptRefinementHooks& GetScriptRefinementHooks();
inline bool ScriptRefinementsInstalled() {
  const TScriptRefinementHooks& h = GetScriptRefinementHooks();
  return h.make && h.open && h.release;
}
