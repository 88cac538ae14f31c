#pragma once
// Which kinds of front window each item of the menu bar acts on: the table
// kept beside the menus (Menus.cpp), one entry per item, so that a new item
// says where it is enabled. The test of the menus opens every menu with
// each kind of window alone in front and checks the enabled items against
// it.
//
// The kinds are written as four letters: n (no window in front), i (a real
// image window), s (a structure window) and g (a graph window, a line
// plot); a dash where the item does not act. An item that needs more than
// the kind of window (a selection, a complex image, an experimental image,
// peaks, a running calculation) reads "----". With a structure window open
// behind another window the structure's commands reach it (the dispatch
// offers a command the front window does not take to the structure window)
// and stay enabled; the table describes each window alone.

#include <cstdint>

enum class FrontKind : uint8_t { None = 0, Image = 1, Structure = 2, Graph = 3 };

struct MenuItemScope {
  const char* name;  // the action's object name
  const char* kinds; // "nisg" with dashes
};

// The entry of the item, or null when the table has none.
const MenuItemScope* FindMenuItemScope(const char* name);
// Whether the item acts with that kind of window in front.
bool ActsOn(const MenuItemScope& scope, FrontKind kind);
