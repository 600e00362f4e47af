// Parses arbitrary text as a URL and checks what any parse must give: every part is a piece
// of the text, the path starts with "/", the full path starts with the path, and parsing the
// same text again (on a used object) gives the same parts. Input bytes are code units; a byte
// 0xFE makes the next two bytes one unit, so that any 16-bit unit can appear.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/http.h"

namespace {

String TextOf(const uint8_t* data, size_t size) {
  std::vector<String::Char> units;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 2 < size) {
      units.push_back(static_cast<String::Char>(data[i + 1] << 8 | data[i + 2]));
      i += 2;
    } else {
      units.push_back(data[i]);
    }
  }
  return String(units.data(), static_cast<int>(units.size()));
}

bool PieceOf(const String& part, const String& text) {
  return part.Length() == 0 || text.Find(part) >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String text = TextOf(data, size);
  c_Url* url = gc_new<c_Url>()->m_new(text, "http", 80);
  FUZZ_CHECK(url->m_url == text);
  FUZZ_CHECK(url->m_path.StartsWith("/"));
  FUZZ_CHECK(url->p_FullPath().StartsWith(url->m_path));
  for (const String* part :
       {&url->m_username, &url->m_password, &url->m_domain, &url->m_query, &url->m_fragment}) {
    FUZZ_CHECK(PieceOf(*part, text));
  }
  FUZZ_CHECK(url->m_path == String("/") || PieceOf(url->m_path, text));
  FUZZ_CHECK(url->m_scheme == String("http") || PieceOf(url->m_scheme, text));
  FUZZ_CHECK(url->m_domain.Length() + url->m_query.Length() + url->m_fragment.Length() <=
             text.Length());

  c_Url* again = gc_new<c_Url>()->m_new("u:p@other:1/x?y#z", "http", 80);
  again->p_Set2(text);
  FUZZ_CHECK(again->m_scheme == url->m_scheme && again->m_username == url->m_username &&
             again->m_password == url->m_password && again->m_domain == url->m_domain &&
             again->m_port == url->m_port && again->m_path == url->m_path &&
             again->m_query == url->m_query && again->m_fragment == url->m_fragment);
  FuzzCollect();
  return 0;
}
