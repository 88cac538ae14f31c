#pragma once
// The line-feed escape shared by the script's printing builtins and its
// string objects: the two characters backslash and n in a text become a real
// line feed (preceded by a blank, so the length of the text stays the same).

// The position of the first backslash of text when the character after it is
// the letter n; null when the first backslash is followed by anything else,
// or when there is none. text must not be null.
inline char* HasLineFeed(char* text) {
  for (char* p = text; *p; ++p) {
    if (*p == '\\') return p[1] == 'n' ? p : nullptr;
  }
  return nullptr;
}

// Turns each leading "\n" escape into a blank and a line feed, in place.
// Only the first backslash is ever looked at, so the rule stops at the first
// backslash that does not start "\n" ("a\tb\nc" stays as it is).
inline void ApplyLineFeedRule(char* text) {
  if (!text) return;
  while (char* p = HasLineFeed(text)) {
    p[0] = ' ';
    p[1] = '\n';
  }
}
