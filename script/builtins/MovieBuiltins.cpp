// Movies recorded by scripts: CreateNewMovie opens a movie file (MPEG-2
// video; a name without "/" is a file of the script folder, and any suffix
// becomes ".mpg"), AddImageToMovie and AddWindowToMovie add an image's
// displayed picture as the next frame, and CloseMovie finishes the file.
// Scripts record one movie at a time; it stays open between runs until
// CloseMovie, until the next CreateNewMovie, which finishes it first, or
// until the program ends.

#include <QString>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/numeric/Messages.h"
#include "display/movie/TMovieRecorder.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace {

// FFmpeg's codec id of MPEG-2 video.
constexpr int kMpeg2Video = 2;

// The movie scripts record. Made on first use, so that a movie still open
// when the program ends is finished before the message sinks go.
std::unique_ptr<TMovieRecorder>& ScriptMovie() {
  static std::unique_ptr<TMovieRecorder> movie;
  return movie;
}

TMovieRecorder& OpenMovie() {
  if (!ScriptMovie()) ScriptExecutionError("There is no current movie track open");
  return *ScriptMovie();
}

// Writes the frames the encoder holds, ends the stream and closes the file.
void FinishMovie() {
  std::unique_ptr<TMovieRecorder>& movie = ScriptMovie();
  if (!movie) return;
  movie->stopVideoEncoding();
  movie.reset();
}

int AddFrame() {
  TVariable args[kMaxBuiltinArguments];
  // A frame rate (which the help texts offer) is not taken: no frame.
  if (GetFunctionParameters(args) != 1) {
    ret_value.SetNumber(0.0f);
    return 1;
  }
  TVariable& value = NamedArgument(args[0]);
  if (!value.IsImageKind()) FailWith("Argument %s to AddImageToMovie is not an image", args[0]);
  TImage* image = value.Image();
  if (!image) FailWith("The image %s does not exist", args[0]);
  ret_value.SetNumber(0.0f);
  TMovieRecorder& movie = OpenMovie();
  // The picture of the data as they are now: a script may have changed
  // them since the image was last drawn.
  image->Update(true);
  ret_value.SetNumber(movie.AddImageToMovie(image) ? 1.0f : 0.0f);
  return 1;
}

}  // namespace

// The value is 1 when the movie file is open, 0 after "Error writing ...".
int call_CreateNewMovie() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1 || args[0].type != STRING) {
    char text[256];
    std::snprintf(text, sizeof text, "Argument %s to CreateNewMovie is not a string", count < 1 ? "" : args[0].name);
    ScriptExecutionError(text);
  }
  const QString path = TMovieRecorder::movieFileName(ScriptFilePath(args[0].GetText()));
  FinishMovie();
  try {
    ScriptMovie() = std::make_unique<TMovieRecorder>(path, kMpeg2Video);
  } catch (const std::exception& e) {
    PutMessage(QStringLiteral("Error writing %1: %2").arg(path, QString::fromLocal8Bit(e.what())));
    ret_value.SetNumber(0.0f);
    return 1;
  }
  ret_value.SetNumber(1.0f);
  return 1;
}

int call_AddImageToMovie() { return AddFrame(); }

int call_AddWindowToMovie() { return AddFrame(); }

int call_CloseMovie() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  OpenMovie();
  FinishMovie();
  return 0;
}
