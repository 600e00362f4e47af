// The bitmap font's advance table: how far the text layout steps the pen after each
// character, in font pixels. Free of any other code, so the content generator draws every
// glyph inside the room the layout gives it.
#pragma once

constexpr int kFontKernFirst = 32;   // code of the table's first entry
constexpr int kFontKernCodes = 112;  // codes 32..143

// The start value of the table's entry for `code` (32..143).
constexpr int KovaFontAdvance(int code) {
  switch (code) {
    case ' ':
      return 24;
    case '!':
    case '\'':
    case ',':
    case '.':
    case ':':
    case ';':
    case '`':
    case 'l':
    case '|':
      return 9;
    case 'i':
      return 11;
    case '(':
    case ')':
    case '[':
    case ']':
      return 15;
    case '"':
      return 17;
    case 'j':
    case '{':
    case '}':
      return 18;
    case '*':
      return 23;
    default:
      return code >= 127 ? 0 : 22;
  }
}
