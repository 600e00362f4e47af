// The bitmap font's advance table: how far the text layout steps the pen after each
// character, so the generator draws every glyph inside its own room.
#pragma once

namespace cg {

// Advance in font units of each code 32..126, as the text layout steps the pen.
inline int Advance(int c) {
  switch (c) {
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
      return 22;
  }
}

}  // namespace cg
