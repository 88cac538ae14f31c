// Hostile scripts: a few thousand mutations of small working scripts (bytes
// deleted, inserted, doubled, swapped, the text cut short), each run with a
// statement budget. Every run must end, normally or with an orderly message;
// under the AddressSanitizer build (scripts/test) this also shows that no
// mutation reads or writes memory it must not.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/script/ScriptHarness.h"

namespace {

const char* const kCorpus[] = {
    "number a = 2 + 3 * 4; number b = (a - 1) / 2 ** 2; string s = \"x\" + a;",
    "number i; number n = 0; for (i = 0; i < 10; i++) { if (i == 3) continue; if (i > 7) break; n += i; }",
    "number k = 0; while (k < 5) { k++; } do { k--; } while (k > 2);",
    "fact(number n) { if (n <= 1) return 1; return n * fact(n - 1); }\nmain() { number r = fact(5); }",
    "swap(number &a, number &b) { number t = a; a = b; b = t; }\nmain() { number x = 1; number y = 2; swap(x, y); }",
    "image img(16, 16, 1); img[3, 4] = 7; img[0, 0, 4, 4] = 2; img[0:4, 0:2] = 3; image b(16, 16); b = img * 2 + 1;",
    "image a(8, 8, 2); image m(8, 8); m = a > 1; image r(8, 8); r = 10 - a; r = a ** 2; r += 1;",
    "number v[4]; v[1] = 3; v[2] += v[1]; int w[2]; w[0] = 2.7; cmplx z(1, -1); cmplx q = z * z / 2;",
    "string s = \"abc\"; try { if (s) s = \"y\"; } catch { s = \"caught\"; } string t = s + 1.5 + 'A';",
    "number x = 1 // comment\nnumber y = 1 + x++; /* block */ int j = -7 % 3; number q = !x || y && 0;",
    "image c(4, 4); A3 = c; number p = 2 ? 3 : 4; number Width = 1; width = 2;",
    "f(number a, number b) { return a + b; }\nmain() { number r = f(1, f(2, 3)); image i(2, 2); image j := i; }",
    "image3d v(3, 2, 4, 5); v[1, 1, 1] = 2; imagestack s = v; image3d w; w = s; image one; one = s; imagestack t; t = v;",
    "image3d v(4, 4, 2); v[0:2, 0:2, 0:1] = 3; image3d b(2, 2, 1, 1); v[0:2, 0:2, 1:2] = b; v = v * 2 + 1;",
    "file f(\"x.txt\"); microscope m; microscope n; n = m; string s = \"a\"; s += 3;",
};

const char kAlphabet[] = "(){}[];,=+-*/%<>!&|?:'\"\\.#\n 0123456789aAxi";

std::string Mutate(std::string text, std::mt19937& random) {
  const int count = 1 + int(random() % 3);
  for (int m = 0; m < count && !text.empty(); ++m) {
    const size_t at = random() % text.size();
    switch (random() % 5) {
      case 0:
        text.erase(at, 1 + random() % 3);
        break;
      case 1:
        text.insert(at, 1, kAlphabet[random() % (sizeof kAlphabet - 1)]);
        break;
      case 2: {
        const size_t length = 1 + random() % 8;
        text.insert(at, text.substr(at, length));
        break;
      }
      case 3:
        std::swap(text[at], text[random() % text.size()]);
        break;
      default:
        text.resize(at);
        break;
    }
  }
  return text;
}

TEST(ScriptMutation, MutatedScriptsEndInOrder) {
  std::mt19937 random(20261218);
  ScriptHarness harness;
  harness.SetStatementBudget(20000);
  int ended = 0, failed = 0;
  for (int run = 0; run < 3000; ++run) {
    const std::string source = kCorpus[run % (sizeof kCorpus / sizeof kCorpus[0])];
    const std::string text = Mutate(source, random);
    const ScriptRunResult r = harness.Run(text);
    // An error shows exactly one report; a normal end shows at most the
    // message boxes of the run.
    if (r.ok) {
      ++ended;
    } else {
      ++failed;
      EXPECT_LE(r.messages.size(), 2) << text;
    }
  }
  // Both outcomes occur, so the mutations reach past the first token.
  EXPECT_GT(ended, 100);
  EXPECT_GT(failed, 100);
}

TEST(ScriptMutation, TheUnmutatedCorpusRuns) {
  ScriptHarness harness;
  for (const char* text : kCorpus) {
    const ScriptRunResult r = harness.Run(text);
    EXPECT_TRUE(r.ok) << text << ": " << r.messages.join(" | ").toStdString();
    EXPECT_TRUE(r.ended) << text;
  }
}

}  // namespace
