#pragma once
// Single entries of a combo box, counted from 1 as the menus of the program
// count them: enable, disable or rename one. They work on the box's
// standard item model (the default); an entry number outside the list
// changes nothing. A disabled entry is greyed out and cannot be chosen.

#include <QString>

class QComboBox;

void EnableMenuItem(QComboBox* box, int item);
void DisableMenuItem(QComboBox* box, int item);
void setEnabled(QComboBox* box, int item, bool enabled);
void SetMenuItemText(QComboBox* box, int item, QString text);
