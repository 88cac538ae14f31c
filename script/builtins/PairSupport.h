#pragma once
// What the builtins over two images share: the image an argument names,
// the size check and the image analysis hooks.

class TImage;
class TVariable;
struct TScriptAnalysisHooks;

// The image of the caller's variable an argument names (the value itself
// when computed): another kind ends the run with the message, an image
// variable without an image with "The Image %s does not exist".
TImage* SourceImage(TVariable& argument, const char* message);
// Whether the images have one size; else "Images need to have the same
// dimensions" in a message box.
bool SameSize(TImage* a, TImage* b);
// The installed analysis hooks; without them the run ends with "Image
// analysis is not available".
const TScriptAnalysisHooks& AnalysisHooks();
