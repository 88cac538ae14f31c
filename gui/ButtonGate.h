#pragma once
// The work gate for every push button of the program. A button's click
// reaches its handler on one of two roads: a window's control mapper
// (TWindow::clickedEvent and the set-up dialogs' clickedEvent, through
// GateTheClick) or a connection made here (ConnectClick), never a plain
// connect of the button's click signal, so no button can start a work
// around the one-work rule. A connection to a dialog's own end (accept,
// reject, close) or to the stop of the work under way stays plain: it
// starts nothing. tests/app/ButtonGateTest scans the sources for a button
// wired around both roads.
//
// Interface thread only.

#include <QAbstractButton>
#include <QObject>
#include <QString>

#include <functional>
#include <type_traits>

// The rule for a click of `button` in a window or dialog of `where`: a
// switch (a check box, a radio button) goes, and so does a click in the
// dialog the work under way opened and waits on (the set-up dialog of a
// calculation's own run: a step of that work); any other push button passes
// the gate by its text (NamedCommandRefused; `aRunUsesIt`: a run uses what
// the window shows; a refused toggle is left as it was), and one the gate
// knows as a work names that work while `click` runs.
void GateTheButton(QAbstractButton* button, bool aRunUsesIt, const QString& where,
                   const std::function<void()>& click);

// The same for a button of any window: a run uses what the window shows when
// a run uses its document (a structure window) or, for another window or
// dialog, when any calculation runs.
void GateTheButtonOfItsWindow(QAbstractButton* button, const std::function<void()>& click);

// Connects the button's click to `slot` of `receiver` (a member function or
// a callable, taking the checked state or nothing) through the gate.
template <class Button, class Receiver, class Slot>
  requires(!std::is_convertible_v<Slot, const char*>)
QMetaObject::Connection ConnectClick(Button* button, Receiver* receiver, Slot slot) {
  static_assert(std::is_base_of_v<QAbstractButton, Button>);
  QAbstractButton* gated = button;
  return QObject::connect(button, &QAbstractButton::clicked, receiver, [gated, receiver, slot](bool checked) {
    GateTheButtonOfItsWindow(gated, [&] {
      if constexpr (std::is_member_function_pointer_v<Slot>) {
        if constexpr (std::is_invocable_v<Slot, Receiver*, bool>)
          (receiver->*slot)(checked);
        else
          (receiver->*slot)();
      } else if constexpr (std::is_invocable_v<Slot, bool>) {
        slot(checked);
      } else {
        slot();
      }
    });
  });
}

// The same for a slot named by Qt's SLOT() macro.
QMetaObject::Connection ConnectClick(QAbstractButton* button, QObject* receiver, const char* slot);
