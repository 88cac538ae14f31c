// The lexical layer: the keyword table, the tokenization of the program
// text (once per run) and get_token/putback over the token array.
//
// Differences from scanning the text afresh on every pass, all settled:
// the line break after a "//" comment is a line-break token on every pass;
// a number with a signed exponent (1.5e-3) is one number; a token of more
// than 255 characters is a syntax error.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

const char* token = "";
int token_type = TK_DELIMITER;
int tok = 0;

namespace scriptTokenizer {

struct KeywordRow {
  const char* name;
  int code;
};

const KeywordRow gScriptKeywords[] = {
    {"if", IF},           {"else", ELSE},
    {"for", FOR},         {"do", DO},
    {"while", WHILE},     {"tert", TERT},
    {"try", TRY},         {"catch", CATCH},
    {"help", HELP},       {"void", VOID},
    {"number", NUMBER},   {"bool", NUMBER},
    {"int", INT},         {"long", INT},
    {"short", INT},       {"float", NUMBER},
    {"realnumber", NUMBER}, {"cmplx", CMPLX},
    {"complexnumber", CMPLX}, {"string", STRING},
    {"image", IMAGE},     {"realimage", IMAGE},
    {"image3d", IMAGE3D}, {"compleximage3", COMPLEXIMAGE3D},
    {"compleximage3d", COMPLEXIMAGE3D}, {"compleximage", COMPLEXIMAGE},
    {"vector", VECTOR},   {"complexvector", COMPLEXVECTOR},
    {"matrix", MATRIX},   {"complexmatrix", COMPLEXMATRIX},
    {"array", VECTOR},    {"file", SCRIPTFILE},
    {"imagestack", IMAGESTACK}, {"simulation", SIMULATION},
    {"structurerefinement", STRUCTUREREFINEMENT}, {"microscope", MICROSCOPE},
    {"mask", MASK},       {"return", RETURN},
    {"break", BREAK},     {"continue", CONTINUE},
    {"end", END},         {"", 0}};

const std::unordered_map<std::string, int>& KeywordMap() {
  static const std::unordered_map<std::string, int> map = [] {
    std::unordered_map<std::string, int> m;
    for (const KeywordRow* row = gScriptKeywords; row->name[0]; ++row) m[row->name] = row->code;
    return m;
  }();
  return map;
}

// The characters that end a word or a number (a word also ends at ".").
bool IsTerminator(char c) {
  switch (c) {
    case 0:
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '!':
    case ';':
    case ',':
    case '+':
    case '-':
    case '<':
    case '>':
    case '\'':
    case '/':
    case '*':
    case '%':
    case '^':
    case '=':
    case '(':
    case ')':
    case ':':
    case '[':
    case ']':
    case '|':
    case '&':
    case '?':
      return true;
    default:
      return false;
  }
}

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class TTokenizer {
public:
  explicit TTokenizer(TScriptState& state) : s(state), text(state.text), end(state.p_end) {}

  void Run() {
    long p = 0;
    for (;;) {
      TScriptToken t;
      if (!Next(p, t)) {
        t.type = TK_DELIMITER;
        t.tok = ENDOFTEXT;
        t.start = t.end = int32_t(p);
        s.tokens.push_back(std::move(t));
        break;
      }
      s.tokens.push_back(std::move(t));
    }
    MatchPairs();
  }

private:
  char At(long p) const { return p < end && p < long(text.size()) ? text[size_t(p)] : 0; }

  [[noreturn]] void Fail(long position, long n) {
    s.prog = position;
    sntx_err(n);
  }

  void Operator(TScriptToken& t, long& p, int code, int length) {
    t.type = TK_DELIMITER;
    t.op = code;
    t.text.assign(size_t(length), char(code));
    p += length;
  }

  void Literal(TScriptToken& t, long& p, const char* chars, int code) {
    t.type = TK_DELIMITER;
    t.op = code;
    const size_t length = std::strlen(chars);
    t.text.assign(chars, length);
    p += long(length);
  }

  // Reads the next token from p; false at the end of the text.
  bool Next(long& p, TScriptToken& t) {
    for (;;) {
      while (p < end && (At(p) == ' ' || At(p) == '\t')) ++p;
      t.start = int32_t(p);
      const char c = At(p);
      if (c == 0) return false;
      if (c == '\n' || c == '\r') {
        t.type = TK_DELIMITER;
        t.tok = ENDOFLINE;
        t.op = OP_NEWLINE;
        t.text.assign(1, char(OP_NEWLINE));
        p += c == '\r' ? 2 : 1;
        t.end = int32_t(p);
        return true;
      }
      if (c == '/' && At(p + 1) == '/') {
        while (p < end && At(p) && At(p) != '\n' && At(p) != '\r') ++p;
        continue;  // the line break that follows is a token of its own
      }
      if (c == '/' && At(p + 1) == '*') {
        // A comment left open is reported at its opening.
        const long opened = p;
        p += 2;
        while (!(At(p) == '*' && At(p + 1) == '/')) {
          if (At(p) == 0) Fail(opened, 18);
          ++p;
        }
        p += 2;
        continue;
      }
      if (c == '\\') {
        while (p < end && At(p) && At(p) != '\n') ++p;
        if (At(p) == '\n') ++p;
        continue;
      }
      Scan(p, t, c);
      t.end = int32_t(p);
      return true;
    }
  }

  void Scan(long& p, TScriptToken& t, char c) {
    const char d = At(p + 1);
    if (c == '{' || c == '}') {
      t.type = TK_BLOCK;
      t.op = c;
      t.text.assign(1, c);
      ++p;
      return;
    }
    if (c == '<') return d == '=' ? Operator(t, p, OP_LE, 2) : Operator(t, p, OP_LT, 1);
    if (c == '>') return d == '=' ? Operator(t, p, OP_GE, 2) : Operator(t, p, OP_GT, 1);
    if (c == '=' && d == '=') return Operator(t, p, OP_EQ, 2);
    if (c == '!' && d == '=') return Operator(t, p, OP_NE, 2);
    if (c == '&' && d == '&') return Operator(t, p, OP_AND, 2);
    if (c == '|' && d == '|') return Operator(t, p, OP_OR, 2);
    if (c == ':' && d == '=') return Literal(t, p, ":=", OP_TAKE);
    if (c == '.' && !IsDigit(d)) return Literal(t, p, ".", '.');
    if (c == '*' && d == '*') return Operator(t, p, OP_POWER, 2);
    if (c == '*' && d == '=') return Operator(t, p, OP_MUL_ASSIGN, 2);
    if (c == '+' && d == '+') return Operator(t, p, OP_INCREMENT, 2);
    if (c == '+' && d == '=') return Operator(t, p, OP_ADD_ASSIGN, 2);
    if (c == '-' && d == '-') return Operator(t, p, OP_DECREMENT, 2);
    if (c == '-' && d == '=') return Operator(t, p, OP_SUB_ASSIGN, 2);
    if (c == '-' && d == '>') return Literal(t, p, "->", OP_ARROW);
    if (c == '/' && d == '=') return Operator(t, p, OP_DIV_ASSIGN, 2);
    if (c == '\'') {
      // A character literal: the quote, one character, the closing quote.
      t.type = TK_DELIMITER;
      t.op = '\'';
      t.text.assign(1, '\'');
      t.charLiteral = true;
      if (At(p + 1) != 0 && At(p + 2) == '\'') {
        t.number = float(static_cast<signed char>(At(p + 1)));
        p += 3;
      } else {
        t.charLiteralBad = true;
        p += 1;
      }
      return;
    }
    if (std::strchr("+-*^/%=;(),[]!?:&", c)) {
      t.type = TK_DELIMITER;
      t.op = c;
      t.text.assign(1, c);
      ++p;
      return;
    }
    if (c == '"') {
      long q = p + 1;
      while (At(q) != '"') {
        if (At(q) == '\n' || At(q) == '\r') Fail(q, 0);
        if (At(q) == 0) Fail(q, 18);
        ++q;
      }
      if (q - p - 1 > 255) Fail(q, 0);
      t.type = TK_STRING;
      t.text.assign(text, size_t(p + 1), size_t(q - p - 1));
      p = q + 1;
      return;
    }
    if (IsLetter(c)) {
      long q = p;
      while (!IsTerminator(At(q)) && At(q) != '.') ++q;
      if (q - p > 255) Fail(q, 0);
      t.text.assign(text, size_t(p), size_t(q - p));
      std::string lower = t.text;
      for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      const int code = look_up(lower.c_str(), At(q) == '(');
      t.type = code ? TK_KEYWORD : TK_IDENTIFIER;
      t.tok = code;
      t.symbol = InternSymbol(lower.size() > 64 ? lower.substr(0, 64) : lower);
      p = q;
      return;
    }
    if (IsDigit(c) || c == '.') {
      long q = p;
      for (;;) {
        const char ch = At(q);
        if (!IsTerminator(ch)) {
          ++q;
          continue;
        }
        // A signed exponent belongs to the number: 1.5e-3.
        if ((ch == '+' || ch == '-') && q > p && (At(q - 1) == 'e' || At(q - 1) == 'E') && IsDigit(At(q + 1)) &&
            MantissaBefore(p, q - 1)) {
          q += 2;
          continue;
        }
        break;
      }
      if (q - p > 255) Fail(q, 0);
      t.type = TK_NUMBER;
      t.text.assign(text, size_t(p), size_t(q - p));
      t.number = float(std::atof(t.text.c_str()));
      p = q;
      return;
    }
    // Any other character: an empty delimiter, passed over.
    t.type = TK_DELIMITER;
    t.op = 0;
    t.text.clear();
    ++p;
  }

  // Digits with at most one dot between from and to (exclusive).
  bool MantissaBefore(long from, long to) const {
    int dots = 0;
    bool digits = false;
    for (long i = from; i < to; ++i) {
      const char ch = At(i);
      if (ch == '.') ++dots;
      else if (IsDigit(ch)) digits = true;
      else return false;
    }
    return digits && dots <= 1;
  }

  // The matching close of every "{" and "(" (unbalanced: the end of text),
  // and the brace to name when braces do not pair up.
  void MatchPairs() {
    std::vector<size_t> braces, parens, strayCloses;
    const size_t last = s.tokens.size() - 1;
    for (size_t i = 0; i < s.tokens.size(); ++i) {
      TScriptToken& t = s.tokens[i];
      if (t.type == TK_BLOCK && t.op == '{') braces.push_back(i);
      else if (t.type == TK_BLOCK && t.op == '}' && braces.empty()) strayCloses.push_back(i);
      else if (t.type == TK_BLOCK && t.op == '}') {
        s.tokens[braces.back()].match = int32_t(i);
        braces.pop_back();
      } else if (t.type == TK_DELIMITER && t.op == '(') parens.push_back(i);
      else if (t.type == TK_DELIMITER && t.op == ')' && !parens.empty()) {
        s.tokens[parens.back()].match = int32_t(i);
        parens.pop_back();
      }
    }
    for (size_t i : braces) s.tokens[i].match = int32_t(last);
    for (size_t i : parens) s.tokens[i].match = int32_t(last);
    s.unbalancedBrace = braces.empty() && strayCloses.empty() ? -1 : long(UnbalancedBrace(braces, strayCloses));
  }

  // The brace to name when braces do not pair up. A block left open names
  // its opening brace, a brace too many itself. In a text wrapped into main
  // the wrapper's own braces pair with the user's instead: a block left open
  // takes the wrapper's closing brace (and the wrapper's opening one is
  // left), and a closing brace too many closes the wrapper's main.
  size_t UnbalancedBrace(const std::vector<size_t>& openBraces, const std::vector<size_t>& strayCloses) const {
    if (!s.wrappedInMain) return openBraces.empty() ? strayCloses.front() : openBraces.back();
    const size_t wrapperOpen = FirstBrace('{');
    const size_t wrapperClose = LastBrace('}');
    const bool wrapperOpenLeft = !openBraces.empty() && openBraces.front() == wrapperOpen;
    if (wrapperOpenLeft && openBraces.size() == 1) {
      for (size_t i = 0; i < s.tokens.size(); ++i)
        if (s.tokens[i].match == int32_t(wrapperClose) && s.tokens[i].op == '{') return i;
    }
    if (!openBraces.empty()) return openBraces.back();
    const int32_t closesMain = s.tokens[wrapperOpen].match;
    return closesMain >= 0 && size_t(closesMain) != wrapperClose ? size_t(closesMain) : strayCloses.front();
  }

  size_t FirstBrace(int op) const {
    for (size_t i = 0; i < s.tokens.size(); ++i)
      if (s.tokens[i].type == TK_BLOCK && s.tokens[i].op == op) return i;
    return 0;
  }

  size_t LastBrace(int op) const {
    for (size_t i = s.tokens.size(); i-- > 0;)
      if (s.tokens[i].type == TK_BLOCK && s.tokens[i].op == op) return i;
    return 0;
  }

  TScriptState& s;
  const std::string& text;
  long end;
};

}  // namespace scriptTokenizer

using namespace scriptTokenizer;

bool keywordIsAssociatedWithParanthesis(const char* word) {
  static const char* const words[] = {"if", "else", "for", "do", "while", "tert", "try", "catch"};
  for (const char* w : words)
    if (std::strcmp(w, word) == 0) return true;
  return false;
}

int look_up(const char* word, bool parenthesisFollows) {
  char lower[256];
  int i = 0;
  for (; i < 255 && word[i]; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(word[i])));
  lower[i] = 0;
  const auto& map = KeywordMap();
  const auto it = map.find(lower);
  if (it == map.end()) return 0;
  if (parenthesisFollows && !keywordIsAssociatedWithParanthesis(lower)) return 0;
  return it->second;
}

int32_t InternSymbol(const std::string& lowerName) {
  auto it = gScript->symbolIds.find(lowerName);
  if (it != gScript->symbolIds.end()) return it->second;
  const int32_t id = int32_t(gScript->symbolNames.size());
  gScript->symbolIds.emplace(lowerName, id);
  gScript->symbolNames.push_back(lowerName);
  gScript->bindings.emplace_back();
  gScript->globalBySymbol.push_back(nullptr);
  return id;
}

void CheckBalancedBraces() {
  const long brace = gScript->unbalancedBrace;
  if (brace < 0) return;
  gScript->prog = gScript->tokens[size_t(brace)].start;
  sntx_err(7);
}

void TokenizeProgram() {
  gScript->tokens.clear();
  gScript->tokens.reserve(gScript->text.size() / 3 + 16);
  TTokenizer(*gScript).Run();
  gScript->next = 0;
  gScript->current = gScript->tokens.size() - 1;
}

