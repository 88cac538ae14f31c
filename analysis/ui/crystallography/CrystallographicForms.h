#pragma once
// Small helpers the crystallographic windows build their forms with.

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include "image/TImage.h"

namespace crystallographic_forms {

inline QFont formFont(const char* family, int points) {
  QFont font(QString::fromLatin1(family));
  font.setPointSize(points);
  return font;
}

inline QFont pointFont(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

template <class T> T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

inline QLabel* label(const char* name, const char* text, int points) {
  auto* l = named(new QLabel(QString::fromLatin1(text)), name);
  l->setFont(pointFont(points));
  return l;
}

// An image shown in a window of its own, which then owns it; without a
// window to show it (no image windows in the program) it is let go.
inline void ShowInOwnWindow(TImage* image) {
  image->Display();
  if (image->GetWindow() == nullptr) delete image;
}

// The tool buttons of the two-spot windows, tools 1 to 3.
inline const char* const kToolButtons[3] = {"g1", "g2", "radius"};

// Row i (0 to 5) of the lattice values: a*, b*, γ*, a, b and γ, each with
// its caption, its value ("-" until a lattice is refined) and its unit.
inline QHBoxLayout* LatticeValueRow(int i) {
  static const char* const rows[6][3] = {{"label", "a* =   ", "aStar"},      {"label_4", "b* =   ", "bStar"},
                                         {"label_7", "ga* =   ", "gammaStar"}, {"label_10", "a =   ", "a"},
                                         {"label_13", "b =   ", "b"},          {"label_16", "ga =   ", "gamma"}};
  static const char* const units[6][2] = {{"aStarLabel", "1/Px"}, {"bStarLabel", "1/Px"}, {"label_9", "Deg."},
                                          {"aLabel", "Px"},       {"bLabel", "Px"},       {"label_11", "Deg."}};
  auto* row = new QHBoxLayout;
  row->addWidget(label(rows[i][0], rows[i][1], 12));
  row->addWidget(label(rows[i][2], "-", 12), 1);
  row->addWidget(label(units[i][0], units[i][1], 12));
  return row;
}

// The index fields of marked spot 1 or 2 ("g1h", "g1k" with 1, 0; "g2h",
// "g2k" with 0, 1), 13 points, width pixels wide.
inline void AddIndexFields(QHBoxLayout* row, int spot, int width) {
  const char* names[2][2] = {{"g1h", "g1k"}, {"g2h", "g2k"}};
  const char* values[2][2] = {{"1", "0"}, {"0", "1"}};
  for (int j = 0; j < 2; ++j) {
    auto* field = named(new QLineEdit(QString::fromLatin1(values[spot - 1][j])), names[spot - 1][j]);
    field->setFixedWidth(width);
    field->setFont(pointFont(13));
    row->addWidget(field);
  }
}

// The crisp radius and its unit beside the radius tool, 40 pixels each.
inline void AddRadiusLabels(QHBoxLayout* row) {
  for (auto [name, text] : {std::pair{"radiusValue", "-"}, {"radiusValueLabel", "1 / Px"}}) {
    auto* l = label(name, text, 11);
    l->setFixedWidth(40);
    l->setAlignment(Qt::AlignCenter);
    row->addWidget(l);
  }
}

} // namespace crystallographic_forms
