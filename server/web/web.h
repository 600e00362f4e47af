// The boards on the web: a read-only JSON API and server-rendered pages, both answered from
// the ranks in memory (ranks.h), with no script anywhere. Every answer takes only its own
// query parameters (anything else is a 400), bounds its offsets, limits and searches, escapes
// every name, and carries headers that forbid scripts and content sniffing.
//   GET /api/boards                          the three boards, their players and top 10
//   GET /api/boards/N?offset=O&limit=L       a page of board N (limit 1..100, default 50)
//   GET /api/players/P                       a player's entry, rank and neighbours per board
//   GET /  /boards/N?page=K  /players/P  /search?name=TEXT   the pages
//   GET /static/style.css  /static/icon.png  the page's stylesheet and the game's icon
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/web/ranks.h"

namespace scores::web {

inline constexpr size_t kPageRows = 50;   // entries on a page
inline constexpr size_t kTopRows = 10;    // entries per board in /api/boards
inline constexpr size_t kMaxLimit = 100;  // entries one API request may ask for
inline constexpr size_t kMaxOffset = 1000000000;
inline constexpr size_t kSearchRows = 50;          // entries a search shows, at most
inline constexpr size_t kMaxSearch = kNameLength;  // a name is no longer

struct WebReply {
  int status = 200;
  std::string body;
  std::string_view type;     // Content-Type
  std::string_view headers;  // further header lines, each ended by CRLF
};

struct WebOptions {
  // Where players get the game, linked from every page; empty: the pages name the Debian
  // package and the source instead.
  std::string game_url;
};

// The boards' names, board 1 first.
std::string_view BoardName(int board);

// The answer for `target` (the request line's raw target), or none when its path is not one
// of the web's.
std::optional<WebReply> Answer(const Ranks& ranks, std::string_view target,
                               const WebOptions& options = {});

// Text as it may stand in HTML (element content or a quoted attribute), and in a JSON string:
// every byte outside printable ASCII is a character reference or escape of its own, read as
// Latin-1, and markup characters are never themselves.
std::string HtmlText(std::string_view text);
std::string JsonText(std::string_view text);

// One entry as a JSON object, and as a row of a board's table (`mine` marks the player's own).
std::string EntryJson(const Shown& entry);
std::string EntryRow(const Shown& entry, bool mine);

}  // namespace scores::web
