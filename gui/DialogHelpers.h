#pragma once
// Small pieces shared by the application's dialogs and panels that build
// their forms in code. For source files only.

#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"

// A label at a fixed place, 20 pixels high unless asked otherwise.
inline QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h = 20) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(x, y, w, h);
  return label;
}

// An empty text field at a fixed place, 22 pixels high.
inline QLineEdit* AddField(QWidget* parent, const char* name, int x, int y, int w) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setGeometry(x, y, w, 22);
  return field;
}

// A number in the shorter of fixed and exponent form with the given
// significant digits.
inline QString General(double v, int digits = 6) { return QString::number(v, 'g', digits); }

// The nearest integer, halves away from zero: slider positions and pixels.
inline int Nearest(double v) { return int(std::lround(v)); }

// An image of type 'stkI' that belongs to an image stack.
inline bool IsStackImage(TImage* image) {
  return image->GetType() == FourCharCode("stkI") && image->mImageStack != nullptr;
}
