#pragma once
// Colours script text line by line: type words, control words, constants,
// implicit variables, builtin calls, member calls after "." or "->", other
// calls, Q-words, line and block comments and strings, in a dark and a
// light scheme. The builtin and member names are read from the builtin
// table and the registered member listings when the highlighter is made.

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class Highlighter : public QSyntaxHighlighter {
public:
  // Starts in the dark scheme when gDarkMode is set, else in the light one.
  explicit Highlighter(QTextDocument* document);

  // Set the colours of the scheme and rebuild the rules; the caller
  // highlights the document again (rehighlight).
  void setDarkModeScheme();
  void setLightModeScheme();
  void applyColorScheme();
  bool isDarkScheme() const { return mDark; }

protected:
  void highlightBlock(const QString& text) override;

private:
  struct Rule {
    QRegularExpression pattern;
    QTextCharFormat format;
  };
  struct Scheme;
  void setScheme(const Scheme& scheme);
  void appendRules(const QStringList& patterns, const QTextCharFormat& format);
  void appendCombinedRule(const QStringList& patterns, const QTextCharFormat& format);

  QVector<Rule> mRules;
  QRegularExpression mCommentStart{QStringLiteral("/\\*")};
  QRegularExpression mCommentEnd{QStringLiteral("\\*/")};
  QRegularExpression mLineComment{QStringLiteral("//[^\n]*")};
  QRegularExpression mQuotation{QStringLiteral("\"")};
  QRegularExpression mCall{QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()")};
  QRegularExpression mQWord{QStringLiteral("\\bQ[A-Za-z]+\\b")};

  QTextCharFormat mBase, mType, mControl, mConstant, mImplicit, mQ, mLineCommentFormat, mBlockComment, mQuote,
      mBuiltinCall, mOtherCall, mMemberCall;
  QStringList mTypeWords, mControlWords, mImplicitWords, mConstants, mBuiltinCalls, mMemberCalls;
  bool mDark = false;
};
