#pragma once
// Where the calculator's "New" takes its image from: the application's New
// Image dialog on the shared record, or a replacement (tests).

#include <functional>

class QWidget;
class TImage;

using NewCalculatorImageSource = std::function<TImage*(QWidget* parent)>;
// An empty source puts back the dialog.
void SetNewCalculatorImageSource(NewCalculatorImageSource source);
// The new image (owned by the caller), or null when the dialog was cancelled
// or no image could be made.
TImage* AskForNewCalculatorImage(QWidget* parent);
