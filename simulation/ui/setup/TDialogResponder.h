#pragma once
// Dialog controls addressed by small item numbers: a mixin beside a window's
// or dialog's Qt base. The owner creates the control mapper (a
// QSignalMapper with the owner as its parent), registers its controls under
// their numbers, connects the clicks of buttons to the mapper's map() and
// the mapper's mappedInt to its clickedEvent slot, which re-emits
// clicked(int) for its handler. The mixin then fills, reads, ticks, enables
// and hides controls by number. A number without a control is ignored
// (reads give 0, an empty text, or leave the string as it was). Text
// operations act on line edits and labels, value operations on checkable
// buttons; on a control of another kind they do nothing and reads give 0 or
// an empty text. The mixin must come after the Qt base of its owner, so the
// mapper it deletes is still the owner's child.
// Interface thread only.

#include "image/ui/dialogs/ComboBoxEntries.h"

class QComboBox;
class QObject;
class QSignalMapper;
class QString;

class TDialogResponder {
public:
  TDialogResponder() = default;
  TDialogResponder(const TDialogResponder&) = delete;
  TDialogResponder& operator=(const TDialogResponder&) = delete;
  // Deletes the control mapper, ending every registration through it.
  ~TDialogResponder();

  // A checkable button is checked for value 1 and unchecked otherwise.
  void SetControlValue(int item, int value);
  // 1 for a checked button, 0 otherwise.
  int GetControlValue(int item);
  void SetDialogItemText(int item, const char* text);  // UTF-8; null empties the field
  // The line edit's text in Latin-1, at most 255 characters, into a buffer of
  // 256 bytes; an empty string when the item has no control.
  void GetDialogItemText(int item, char* text);
  void SetDialogItemText(int item, const QString& text);
  // Leaves the string unchanged when the item has no control; a registered
  // control without text gives an empty string.
  void GetDialogItemText(int item, QString& text);
  void EnableControl(int item);
  void DisableControl(int item);
  void SetVisible(int item, bool visible);

  QSignalMapper* mControlMapper = nullptr;

protected:
  QObject* ControlFor(int item) const;
};

// Makes entry item (counted from 1) of the combo box current.
void SelectMenuItem(QComboBox* menu, int item);
// EnableMenuItem and DisableMenuItem of single entries: image/ui/dialogs/ComboBoxEntries.h.
