// URL parsing: every form the parser distinguishes, and the full path.
#include <gtest/gtest.h>

#include "net/http.h"
#include "tests/runtime/collector_fixture.h"
#include "tests/support/string_print.h"

namespace {

// Expected results for one URL; port is 0 when the text after the colon is empty or not digits,
// and full_path adds "?query" and "#fragment" to the path only when they are non-empty, as "/?x=1"
// and "/#f?x" show.
struct UrlCase {
  const char* url;
  const char* scheme;
  const char* username;
  const char* password;
  const char* domain;
  int port;
  const char* path;
  const char* query;
  const char* fragment;
  const char* full_path;
};

// Defaults: scheme "http", port 80.
const UrlCase kUrlCases[] = {
    {"http://u@srv:8080/p/q?x=1#top", "http", "u", "", "srv", 8080, "/p/q", "x=1", "top",
     "/p/q?x=1#top"},
    {"http://u:pw@srv:8080/p/q?x=1#top", "http", "u", "pw", "srv", 8080, "/p/q", "x=1", "top",
     "/p/q?x=1#top"},
    {"srv", "http", "", "", "srv", 80, "/", "", "", "/"},
    {"srv/a:b", "http", "", "", "srv", 80, "/a:b", "", "", "/a:b"},
    {"srv#f?x", "http", "", "", "srv", 80, "/", "", "f?x", "/#f?x"},
    {"srv:99", "http", "", "", "srv", 99, "/", "", "", "/"},
    {"ftp://srv/a?b#c", "ftp", "", "", "srv", 80, "/a", "b", "c", "/a?b#c"},
    {"https://srv?x=1", "https", "", "", "srv", 80, "/", "x=1", "", "/?x=1"},
    {"srv?a#b", "http", "", "", "srv", 80, "/", "a", "b", "/?a#b"},
    {"srv?a=http://x", "http", "", "", "srv", 80, "/", "a=http://x", "", "/?a=http://x"},
    {"srv/p?q@r", "http", "", "", "srv", 80, "/p", "q@r", "", "/p?q@r"},
    {"srv/p@x", "http", "srv/p", "", "x", 80, "/", "", "", "/"},
    {"u:@srv", "http", "u", "", "srv", 80, "/", "", "", "/"},
    {"srv:abc/x", "http", "", "", "srv", 0, "/x", "", "", "/x"},
    {"srv:", "http", "", "", "srv", 0, "/", "", "", "/"},
    {"127.0.0.1:8080/Scores.php?Game=1&Score=5", "http", "", "", "127.0.0.1", 8080, "/Scores.php",
     "Game=1&Score=5", "", "/Scores.php?Game=1&Score=5"},
    {"", "http", "", "", "", 80, "/", "", "", "/"},
    {"http://", "http", "", "", "", 80, "/", "", "", "/"},
    {"?#", "http", "", "", "", 80, "/", "", "", "/"},
};

class UrlTest : public CollectorTest {};

TEST_F(UrlTest, ParsesEveryPart) {
  // Starts with every part filled, so any field a later parse failed to reset would show in the
  // checks.
  c_Url* reused = gc_new<c_Url>()->m_new("http://a:b@c:1/d?e#f", "http", 80);
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(c.url);
    c_Url* url = gc_new<c_Url>()->m_new(c.url, "http", 80);
    // Each case is parsed both into a fresh object and into the reused one, and both must give the
    // same parts.
    reused->p_Set2(c.url);  // a second parse leaves nothing of the first
    for (c_Url* u : {url, reused}) {
      EXPECT_EQ(u->m_url, String(c.url));
      EXPECT_EQ(u->m_scheme, String(c.scheme));
      EXPECT_EQ(u->m_username, String(c.username));
      EXPECT_EQ(u->m_password, String(c.password));
      EXPECT_EQ(u->p_Domain(), String(c.domain));
      EXPECT_EQ(u->p_Port(), c.port);
      EXPECT_EQ(u->m_path, String(c.path));
      EXPECT_EQ(u->m_query, String(c.query));
      EXPECT_EQ(u->m_fragment, String(c.fragment));
      EXPECT_EQ(u->p_FullPath(), String(c.full_path));
    }
  }
}

TEST_F(UrlTest, DefaultsComeFromTheConstructor) {
  // "srv/x" names no scheme or port, so both come from the constructor's arguments.
  c_Url* url = gc_new<c_Url>()->m_new("srv/x", "ws", 9000);
  EXPECT_EQ(url->m_scheme, String("ws"));
  EXPECT_EQ(url->p_Port(), 9000);
  // Built without a URL, the domain is empty and the port is 0 rather than any default.
  c_Url* empty = gc_new<c_Url>()->m_new2();
  EXPECT_EQ(empty->p_Domain(), String());
  EXPECT_EQ(empty->p_Port(), 0);
}

}  // namespace
