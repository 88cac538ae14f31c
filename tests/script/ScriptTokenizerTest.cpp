// The tokens of small texts: kinds, texts (operator codes), keywords by
// their position before "(", and the texts the tokenizer refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// "kind:text" per token, the end of the text left out; operator codes as
// "#n" repeated, line breaks as "NL".
std::string Tokens(const std::string& source, QStringList* messages = nullptr) {
  CapturingMessageSink sink;
  TScriptState state;
  state.text = source;
  state.p_end = long(source.size()) + 8;
  state.text.append(8, '\0');
  gScript = &state;
  std::string out;
  try {
    TokenizeProgram();
    for (const TScriptToken& t : state.tokens) {
      if (t.tok == ENDOFTEXT) break;
      if (!out.empty()) out += ' ';
      if (t.tok == ENDOFLINE) {
        out += "NL";
        continue;
      }
      const char* kinds[] = {"D", "I", "N", "K", "T", "S", "B"};
      out += kinds[t.type];
      out += ':';
      for (char c : t.text) {
        if (c > 0 && c < 32) {
          out += '#';
          out += std::to_string(int(c));
        } else {
          out += c;
        }
      }
      if (t.charLiteral) out += t.charLiteralBad ? "bad" : std::to_string(int(t.number));
    }
  } catch (ScriptAbort&) {
    out = "error";
  }
  gScript = nullptr;
  if (messages) *messages = sink.messages();
  return out;
}

TEST(ScriptTokenizer, TokensOfSmallTexts) {
  const struct {
    const char* source;
    const char* tokens;
  } cases[] = {
      {"x<=y", "I:x D:#2#2 I:y"},
      {"a**b a*=b a->b", "I:a D:#9#9 I:b I:a D:#12#12 I:b I:a D:-> I:b"},
      {"1.5e-3 2E+2 3abc 1.2.3", "N:1.5e-3 N:2E+2 N:3abc N:1.2.3"},
      {"x<.5 img.width", "I:x D:#1 N:.5 I:img D:. I:width"},
      {"IF While RETURN", "K:IF K:While K:RETURN"},
      {"int(x) int (x) int x if(x)", "I:int D:( I:x D:) K:int D:( I:x D:) K:int I:x K:if D:( I:x D:)"},
      {"}else{", "B:} I:else{"},
      {"a // note\nb", "I:a NL I:b"},
      {"a /* x\ny */ b", "I:a I:b"},
      {"\"a\\nb\" 'A' 'AB'", "S:a\\nb D:'65 D:'bad I:AB D:'bad"},
      {"a \\ rest\nb", "I:a I:b"},
      {"i++ --j x:=y", "I:i D:#14#14 D:#15#15 I:j I:x D::= I:y"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.source), c.tokens) << c.source;
}

TEST(ScriptTokenizer, RefusedTexts) {
  QStringList messages;
  EXPECT_EQ(Tokens("s = \"abc\nd\"", &messages), "error");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("syntax error in line 1")) << messages[0].toStdString();
  EXPECT_EQ(Tokens("a /* never closed", &messages), "error");
  EXPECT_TRUE(messages[0].startsWith("end of file encountered")) << messages[0].toStdString();
  EXPECT_EQ(Tokens("s = \"open", &messages), "error");
  EXPECT_TRUE(messages[0].startsWith("end of file encountered"));
  EXPECT_EQ(Tokens(std::string(256, 'w'), &messages), "error");
  std::string longest(255, 'w');
  EXPECT_EQ(Tokens(longest), "I:" + longest);
}

}  // namespace
