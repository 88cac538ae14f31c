#pragma once
// Small helpers the crystallographic windows build their forms with.

#include <QAbstractButton>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalMapper>
#include <QString>
#include <QToolButton>

#include <algorithm>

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

// The checkable tool button i (0 to 2) of those: "G1", "G2" or "RO".
inline QToolButton* LatticeToolButton(int i) {
  static const char* const captions[3] = {"G1", "G2", "RO"};
  auto* button = named(new QToolButton, kToolButtons[i]);
  button->setText(QString::fromLatin1(captions[i]));
  button->setCheckable(true);
  return button;
}

// The window's tool buttons, found by name, select tools 1 to count through
// the mapper: a click reaches the window's clickedEvent, whose clicked
// signal sets the current tool (the window's slot setCurrentTool(int)).
template <class Window>
void ConnectToolButtons(Window* window, QSignalMapper* mapper, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    QAbstractButton* tool = window->template findChild<QAbstractButton*>(QString::fromLatin1(names[i]));
    QObject::connect(tool, &QAbstractButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    mapper->setMapping(tool, i + 1);
  }
  QObject::connect(mapper, SIGNAL(mappedInt(int)), window, SLOT(clickedEvent(int)));
  QObject::connect(window, SIGNAL(clicked(int)), window, SLOT(setCurrentTool(int)));
}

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

// The crisp radius and its unit beside the radius tool, 40 pixels each or
// as wide as the unit's text.
inline void AddRadiusLabels(QHBoxLayout* row) {
  for (auto [name, text] : {std::pair{"radiusValue", "-"}, {"radiusValueLabel", "1 / Px"}}) {
    auto* l = label(name, text, 11);
    l->setFixedWidth(std::max(40, l->sizeHint().width()));
    l->setAlignment(Qt::AlignCenter);
    row->addWidget(l);
  }
}

} // namespace crystallographic_forms
