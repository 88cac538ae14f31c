#pragma once
// The two small modal dialogs that edit the drawing properties of lines:
// TLinePropertiesDialog for measuring lines, arrows, line vectors and rulers,
// TLineTracePropertiesDialog for line traces (with the integration width).
// On OK they write the fields back through the record's pointers (a width
// that is not a number is stored as 0) and say whether "set globally" was
// ticked; storing the values as defaults is the caller's business. Cancel
// writes nothing.

#include <QDialog>

#include "core/drawing/Colors.h"

struct TLineProperties {
  float* lineWidth = nullptr;
  float* handleSize = nullptr;
  TRGBColor* lineColor = nullptr;
  TRGBColor* handleColor = nullptr;
  bool global = false;
};

struct TLineTraceProperties {
  float* lineWidth = nullptr;
  float* handleSize = nullptr;
  float* integrationWidth = nullptr;
  TRGBColor* lineColor = nullptr;
  TRGBColor* handleColor = nullptr;
  bool global = false;
};

class TLinePropertiesDialog : public QDialog {
  Q_OBJECT

public:
  TLinePropertiesDialog(TLineProperties* properties, QWidget* parent);
  void accept() override;

private:
  TLineProperties* mProperties;
};

class TLineTracePropertiesDialog : public QDialog {
  Q_OBJECT

public:
  TLineTracePropertiesDialog(TLineTraceProperties* properties, QWidget* parent);
  void accept() override;

private:
  TLineTraceProperties* mProperties;
};
