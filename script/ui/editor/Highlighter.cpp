#include "script/ui/editor/Highlighter.h"

#include <set>

#include "gui/QuorinGlobals.h"
#include "script/builtins/ScriptHelp.h"
#include "script/values/Tokens.h"

namespace {

QStringList WordPatterns(std::initializer_list<const char*> words) {
  QStringList patterns;
  for (const char* w : words) patterns << QStringLiteral("\\b%1\\b").arg(QLatin1String(w));
  return patterns;
}

}  // namespace

struct Highlighter::Scheme {
  QColor base, type, control, constant, implicit, q, lineComment, blockComment, quote, builtin, other, member;
};

Highlighter::Highlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  mTypeWords = WordPatterns({"char", "class", "const", "number", "complexnumber", "cmplx", "image", "compleximage",
                             "image3d", "compleximage3d", "microscope", "simulation", "realimage", "file",
                             "realnumber", "imagestack", "float", "string", "vector", "complexvector", "matrix",
                             "array", "double", "bool", "complexmatrix", "int", "long", "short", "signed",
                             "unsigned", "void"});
  mControlWords = WordPatterns(
      {"for", "do", "while", "if", "else", "tert", "try", "catch", "help", "return", "break", "continue", "end"});
  mImplicitWords = WordPatterns(
      {"icol", "irow", "itheta", "iradius", "ipoints", "iwidth", "iheight", "idepth", "icolumn", "iplane"});
  mConstants = WordPatterns({"yes", "no", "true", "false", "pi", "raster", "surface", "rgb", "line", "table",
                             "argand", "polar", "horizontal", "vertical"});
  // One pattern per row of the builtin table (a name on several rows gives
  // the same pattern again, which colours the same).
  for (const std::string& name : BuiltinNames())
    mBuiltinCalls << QStringLiteral("\\b%1+(?=\\()").arg(QString::fromStdString(name));
  // Member names are matched after "." or "->"; each distinct name once.
  std::set<std::string> seen;
  for (const std::string& name : MemberFunctionNames(
           {IMAGE, IMAGESTACK, STRUCTUREREFINEMENT, MICROSCOPE, IMAGE3D, SCRIPTFILE, CMPLX, SIMULATION, VECTOR})) {
    if (!seen.insert(name).second) continue;
    const QString n = QString::fromStdString(name);
    mMemberCalls << QStringLiteral("\\.%1+(?=\\()").arg(n) << QStringLiteral("->%1+(?=\\()").arg(n);
  }

  mType.setFontWeight(700);
  mControl.setFontWeight(700);
  mConstant.setFontWeight(700);
  mImplicit.setFontWeight(700);
  mQ.setFontWeight(700);
  mBuiltinCall.setFontItalic(true);
  mBuiltinCall.setFontWeight(800);
  mOtherCall.setFontItalic(true);
  mMemberCall.setFontItalic(true);
  mMemberCall.setFontWeight(800);
  if (gDarkMode) setDarkModeScheme();
  else setLightModeScheme();
}

void Highlighter::setScheme(const Scheme& s) {
  mBase.setForeground(s.base);
  mType.setForeground(s.type);
  mControl.setForeground(s.control);
  mConstant.setForeground(s.constant);
  mImplicit.setForeground(s.implicit);
  mQ.setForeground(s.q);
  mLineCommentFormat.setForeground(s.lineComment);
  mBlockComment.setForeground(s.blockComment);
  mQuote.setForeground(s.quote);
  mBuiltinCall.setForeground(s.builtin);
  mOtherCall.setForeground(s.other);
  mMemberCall.setForeground(s.member);
  applyColorScheme();
}

void Highlighter::setDarkModeScheme() {
  mDark = true;
  setScheme({Qt::white, QColor(158, 209, 205), QColor(201, 83, 140), QColor(216, 105, 6), QColor(179, 236, 0),
             QColor(237, 172, 87), QColor(235, 203, 139), QColor(235, 203, 139), QColor(236, 130, 52),
             QColor(224, 197, 142), Qt::white, QColor(69, 169, 202)});
}

void Highlighter::setLightModeScheme() {
  mDark = false;
  setScheme({Qt::black, QColor(130, 27, 128), QColor(0, 0, 128), QColor(216, 105, 6), QColor(128, 0, 0),
             QColor(128, 0, 128), QColor(255, 0, 0), QColor(255, 0, 0), QColor(193, 87, 17), QColor(0, 0, 255),
             Qt::black, QColor(108, 62, 3)});
}

void Highlighter::appendRules(const QStringList& patterns, const QTextCharFormat& format) {
  for (const QString& p : patterns) mRules.append({QRegularExpression(p), format});
}

void Highlighter::applyColorScheme() {
  mRules.clear();
  appendRules(mTypeWords, mType);
  appendRules(mConstants, mConstant);
  mRules.append({mQWord, mQ});
  mRules.append({mLineComment, mLineCommentFormat});
  mRules.append({mQuotation, mQuote});
  mRules.append({mCall, mOtherCall});
  appendRules(mControlWords, mControl);
  appendRules(mImplicitWords, mImplicit);
  // The call patterns of one format colour alike whichever of them matches,
  // so each list runs as one expression (hundreds of names per line).
  appendCombinedRule(mBuiltinCalls, mBuiltinCall);
  appendCombinedRule(mMemberCalls, mMemberCall);
}

void Highlighter::appendCombinedRule(const QStringList& patterns, const QTextCharFormat& format) {
  if (patterns.isEmpty()) return;
  mRules.append({QRegularExpression("(?:" + patterns.join(")|(?:") + ")"), format});
}

void Highlighter::highlightBlock(const QString& text) {
  if (text.isEmpty()) {
    setCurrentBlockState(previousBlockState() == 1 ? 1 : 0);
    return;
  }
  const QRegularExpressionMatch comment = mLineComment.match(text);
  const qsizetype k = comment.hasMatch() ? comment.capturedStart() : -1;
  setFormat(0, int(text.size()), mBase);

  for (const Rule& rule : mRules) {
    QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      if (k >= 0 && m.capturedStart() > k) break;
      setFormat(int(m.capturedStart()), int(m.capturedLength()), rule.format);
    }
  }

  // Strings: from an opening quote up to the next quote (or the line's end,
  // or the line comment).
  qsizetype q = text.indexOf('"');
  while (q >= 0 && (k < 0 || q < k)) {
    qsizetype e = text.indexOf('"', q + 1);
    if (e < 0) e = text.size();
    if (k >= 0 && e >= k) e = k;
    setFormat(int(q), int(e - q), mQuote);
    if (e >= text.size() || (k >= 0 && e >= k)) break;
    q = text.indexOf('"', e + 1);
  }

  // Block comments, carried from line to line by the block state.
  setCurrentBlockState(0);
  qsizetype start = 0;
  if (previousBlockState() != 1) {
    start = text.indexOf(mCommentStart);
    if (start < 0 || (k >= 0 && k < start)) return;
  }
  while (start >= 0) {
    const QRegularExpressionMatch end = mCommentEnd.match(text, start);
    qsizetype length;
    if (!end.hasMatch()) {
      setCurrentBlockState(1);
      length = text.size() - start;
    } else {
      length = end.capturedEnd() - start;
    }
    setFormat(int(start), int(length), mBlockComment);
    start = text.indexOf(mCommentStart, start + length);
  }
}
