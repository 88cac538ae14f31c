#pragma once
// The tool palette: the floating window of fifteen tool buttons that holds
// the one current mouse tool of the application. Windows that take mouse
// input ask GetCurrentTool() what a press or drag means; windows that want a
// particular tool (most often the pointer after a one-shot action) select it
// through SetCurrentTool(). The palette itself only keeps the id, checks its
// button and gives the image windows the tool's cursor.
//
// One palette exists, made by the start-up and reached through gToolWindow
// (null before it is made and after it is destroyed); it installs itself as
// the tool holder of core/drawing/CurrentTool.h, so the free functions do
// nothing, or return 0, without it. Interface thread only.

#include <QIcon>
#include <QWidget>

#include <cstdint>

#include "core/drawing/CurrentTool.h"

class QAbstractButton;
class QCloseEvent;
class QSignalMapper;
class QToolButton;

class TToolWindow : public QWidget, public TCurrentToolHolder {
  Q_OBJECT

public:
  explicit TToolWindow(QWidget* parent = nullptr);
  ~TToolWindow() override;

  int CurrentTool() const override { return mCurrentTool; }
  void SelectTool(int tool) override { selectTool(tool); }
  QAbstractButton* CurrentButton() const { return mCurrentButton; }
  // The button of a tool id, or null for ids without one.
  QAbstractButton* ButtonForTool(int tool) const;

  void setLineTraceIcon();
  void setRotateIcon();

  // A button whose tool no window performs yet stays disabled; the part of
  // the program that brings the tool enables it here.
  void SetToolAvailable(int tool, bool available);

  void setVisible(bool visible) override;

Q_SIGNALS:
  void clicked(int tool);

public Q_SLOTS:
  void clickedEvent(int tool);
  void selectTool(int tool);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void buildForm();

  QIcon mRotateIcon;
  QIcon mLineTraceIcon;
  QSignalMapper* mMapper = nullptr;
  QToolButton* mButtons[15] = {};
  QAbstractButton* mCurrentButton = nullptr;
  int32_t mCurrentTool = 0;
};

// GetCurrentTool and SetCurrentTool (core/drawing/CurrentTool.h) reach the
// palette; these switch the icon of the line-trace/rotate button.
void setLineTraceIcon();
void setRotateIcon();
