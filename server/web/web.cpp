// The web's answers: the request's path and query read strictly, then JSON or HTML written
// from the ranks; see web.h.
//
// [SECTION] Headers, escaping and numbers
// [SECTION] Query: the documented parameters and nothing else
// [SECTION] JSON: the API
// [SECTION] HTML: the pages
// [SECTION] Routes
#include "server/web/web.h"

#include <time.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <vector>

// The game's icon, 64 pixels square, as the build made it (web_icon.cpp, generated).
extern const unsigned char kGameIconPng[];
extern const size_t kGameIconPngSize;

namespace scores::web {

namespace {

// =============================================================================================
// [SECTION] Headers, escaping and numbers
// =============================================================================================

constexpr std::string_view kJsonType = "application/json; charset=utf-8";
// Every HTML answer, error pages included, goes out with this type, and every JSON answer, errors
// included, with the one above.
constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
constexpr std::string_view kCssType = "text/css; charset=utf-8";
constexpr std::string_view kPngType = "image/png";

// No script may run on any answer (the pages need none); the pages load their stylesheet and
// icon from here and send their search form here, and nothing else.
#define KX_SAFE_HEADERS                 \
  "X-Content-Type-Options: nosniff\r\n" \
  "Referrer-Policy: no-referrer\r\n"    \
  "X-Frame-Options: DENY\r\n"
// A cache may keep an API answer for one second, about as long as the footer says the boards take
// to be read again. The policy lets the answer load nothing at all, since JSON needs nothing.
constexpr std::string_view kApiHeaders =
    "Cache-Control: max-age=1\r\n" KX_SAFE_HEADERS
    "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n";
// Stylesheet, images and the search form may come from this host only. Scripts fall back to
// default-src 'none', so no script runs on a page.
constexpr std::string_view kPageHeaders =
    "Cache-Control: max-age=1\r\n" KX_SAFE_HEADERS
    "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'\r\n";
// The stylesheet and the icon are built into the program, so a cache may keep them for a day
// (86400 seconds).
constexpr std::string_view kStaticHeaders =
    "Cache-Control: max-age=86400\r\n" KX_SAFE_HEADERS
    "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n";
#undef KX_SAFE_HEADERS

// Board n is kBoardNames[n - 1]; BoardName keeps the index in range.
constexpr std::array<std::string_view, kBoards> kBoardNames = {"Easy", "Normal", "Hard"};

// 1234567 as "1,234,567".
std::string Grouped(int64_t n) {
  // Commas go between the digits of the magnitude only, and the sign is added afterwards. For
  // 1234567 (7 digits), a comma comes before i = 1 (7 - 1 = 6) and i = 4 (7 - 4 = 3), giving
  // "1,234,567".
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// A name as a page shows it: one of spaces alone would leave a link or a heading empty.
std::string NameText(std::string_view name) {
  // find_first_not_of also gives npos on an empty name, so an empty name shows as "(no name)" too.
  return name.find_first_not_of(' ') == std::string_view::npos ? "(no name)" : std::string(name);
}

// Microseconds since 1970 as "2026-12-13T10:11:12Z" (iso) or "2026-12-13 10:11 UTC".
std::string When(int64_t micros, bool iso) {
  // Whole seconds only, so 1500000 microseconds shows as 1970-01-01T00:00:01Z.
  const time_t seconds = static_cast<time_t>(micros / 1000000);
  tm t{};
  // gmtime_r writes into the local t rather than a shared buffer, so concurrent answers do not
  // overwrite each other's time.
  gmtime_r(&seconds, &t);
  // Either format fits easily; the ISO one is 20 characters.
  char text[32];
  std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M UTC", &t);
  return text;
}

// =============================================================================================
// [SECTION] Query
// =============================================================================================

int HexDigit(char c) {
  // Either case is accepted; -1 marks a character that Decode rejects.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A form value: %XX decoded, '+' a space. False for a broken %XX.
bool Decode(std::string_view in, std::string* out) {
  // Cleared first, so a reused string carries nothing over.
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    // '+' means a space only in form encoding; "%2B" still yields a literal plus.
    if (in[i] == '+') {
      *out += ' ';
    } else if (in[i] != '%') {
      *out += in[i];
    } else {
      // Two characters must follow the '%'. For "%4" (size 2, i = 0), 0 + 2 >= 2 fails.
      if (i + 2 >= in.size()) return false;
      const int high = HexDigit(in[i + 1]), low = HexDigit(in[i + 2]);
      if (high < 0 || low < 0) return false;
      *out += static_cast<char>(high * 16 + low);
      // Skips both digits here; the loop's ++i then moves past the second one.
      i += 2;
    }
  }
  return true;
}

struct Query {
  // std::less<> compares without building a string, so find takes the string_view names used by
  // ReadNumber and SearchPage.
  std::map<std::string, std::string, std::less<>> values;
  std::string error;  // empty when every parameter is known, once, and well formed
};

// The query of `target`, taking only the parameter names in `known`.
Query ReadQuery(std::string_view target, std::initializer_list<std::string_view> known) {
  Query q;
  // Without a '?' the query is empty and carries no error, so every parameter takes its fallback.
  const size_t mark = target.find('?');
  if (mark == std::string_view::npos) return q;
  std::string_view rest = target.substr(mark + 1);
  // A trailing '&' ends the loop with nothing left to read. An empty part, as in "a=1&&b=2", has
  // an empty name, which no caller lists, so it becomes an error.
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    // The last part has no '&' after it, so nothing is left.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // A part without '=' keeps an empty value. "page" alone then fails in ReadNumber, because its
    // text is empty.
    const size_t eq = part.find('=');
    std::string name, value;
    // Names are decoded before matching, so "p%61ge" counts as "page".
    if (!Decode(part.substr(0, eq), &name) ||
        (eq != std::string_view::npos && !Decode(part.substr(eq + 1), &value))) {
      q.error = "a parameter is not well formed";
      return q;
    }
    // An empty `known` list, as the player and static routes pass, turns any parameter into an
    // error.
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      q.error = name.empty() ? "an empty parameter" : "unknown parameter " + name;
      return q;
    }
    // emplace refuses a second copy, so "page=1&page=2" is rejected rather than one of the two
    // being picked.
    if (!q.values.emplace(name, value).second) {
      q.error = "parameter " + name + " given twice";
      return q;
    }
  }
  return q;
}

// A parameter's whole number within low..high (or `fallback` when it is not given).
bool ReadNumber(const Query& q, std::string_view name, size_t low, size_t high, size_t fallback,
                size_t* out, std::string* error) {
  const auto it = q.values.find(name);
  if (it == q.values.end()) {
    *out = fallback;
    return true;
  }
  const std::string& text = it->second;
  size_t value = 0;
  // from_chars reads plain digits only: no sign, no spaces. A value too large for size_t sets ec
  // to result_out_of_range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text such as "12abc". With low = 1, "limit=0" fails the range
  // check and gets the message with both bounds.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    *error = std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high);
    return false;
  }
  *out = value;
  return true;
}

// "N" of a path "/prefix/N" for a board, or 0.
int BoardOf(std::string_view rest) {
  // Only a single character from '1' up to the digit for kBoards counts. "/boards/01" and
  // "/boards/" give 0, which the router answers with 404.
  if (rest.size() != 1 || rest[0] < '1' || rest[0] >= '1' + kBoards) return 0;
  return rest[0] - '0';
}

// =============================================================================================
// [SECTION] JSON
// =============================================================================================

WebReply Json(int status, std::string body) {
  // Every JSON body ends with a newline.
  return {status, std::move(body) + "\n", kJsonType, kApiHeaders};
}

WebReply JsonError(int status, std::string_view message) {
  // The message passes through JsonText, so a parameter name taken from the request cannot end the
  // string early.
  return Json(status, "{\"error\":\"" + JsonText(message) + "\"}");
}

std::string EntriesJson(const std::vector<Shown>& entries) {
  std::string out = "[";
  for (const Shown& e : entries) {
    // A size above 1 means an entry already follows "[", so commas fall only between entries.
    if (out.size() > 1) out += ',';
    out += EntryJson(e);
  }
  return out + "]";
}

// The fields come without braces, so the callers can add their own fields around them.
std::string BoardHeadJson(int board, int64_t players) {
  return "\"board\":" + std::to_string(board) + ",\"name\":\"" + std::string(BoardName(board)) +
         "\",\"players\":" + std::to_string(players);
}

WebReply ApiBoards(const Ranks& ranks) {
  std::string out = "{\"boards\":[";
  for (const BoardView& v : ranks.Tops(kTopRows)) {
    // A comma goes before every board but board 1, which requires Tops to list board 1 first.
    if (v.board > 1) out += ',';
    out += "{" + BoardHeadJson(v.board, v.players) + ",\"top\":" + EntriesJson(v.entries) + "}";
  }
  return Json(200, out + "]}");
}

WebReply ApiBoard(const Ranks& ranks, int board, std::string_view target) {
  const Query q = ReadQuery(target, {"offset", "limit"});
  if (!q.error.empty()) return JsonError(400, q.error);
  size_t offset = 0, limit = 0;
  std::string error;
  // The || stops at the first failure, so the error names only one parameter. The limit defaults
  // to kPageRows and the offset to 0.
  if (!ReadNumber(q, "offset", 0, kMaxOffset, 0, &offset, &error) ||
      !ReadNumber(q, "limit", 1, kMaxLimit, kPageRows, &limit, &error)) {
    return JsonError(400, error);
  }
  // An offset past the last player gives 200 with empty entries here, while BoardPage answers 404
  // in that case.
  const BoardView v = ranks.Page(board, offset, limit);
  // The offset and limit actually used are echoed back, defaults included.
  return Json(200, "{" + BoardHeadJson(board, v.players) + ",\"offset\":" + std::to_string(offset) +
                       ",\"limit\":" + std::to_string(limit) +
                       ",\"entries\":" + EntriesJson(v.entries) + "}");
}

WebReply ApiPlayer(const Ranks& ranks, std::string_view id, std::string_view target) {
  const Query q = ReadQuery(target, {});
  if (!q.error.empty()) return JsonError(400, q.error);
  // The id is passed on exactly as it appears in the path; an unknown one gives no views and so
  // 404.
  const std::vector<PlayerView> views = ranks.Player(id);
  if (views.empty()) return JsonError(404, "no such player");
  std::string out = "{\"player\":\"" + JsonText(id) + "\",\"boards\":[";
  for (const PlayerView& v : views) {
    // The character before the next board is '[' only for the first board, so it is the only one
    // without a leading comma.
    if (out.back() != '[') out += ',';
    out += "{\"board\":" + std::to_string(v.entry.board) + ",\"name\":\"" +
           std::string(BoardName(v.entry.board)) + "\",\"rank\":" + std::to_string(v.entry.rank) +
           ",\"above\":" + EntriesJson(v.above) + ",\"entry\":" + EntryJson(v.entry) +
           ",\"below\":" + EntriesJson(v.below) + "}";
  }
  return Json(200, out + "]}");
}

// =============================================================================================
// [SECTION] HTML
// =============================================================================================

// The game's colours: the deep-space ink of its icon and screens, the planet's crust for the
// text, the shell's cyan and gold for links and marks.
constexpr std::string_view kStyle = R"(:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;background:#0c0820;color:#e8dcff;font:16px/1.5 system-ui,"DejaVu Sans",sans-serif}
a{color:#4de8ff}
a:focus-visible,input:focus-visible,button:focus-visible{outline:3px solid #ffc23a;outline-offset:2px}
header,main,footer,nav.boards{max-width:60rem;margin:0 auto;padding:0 .75rem}
header{display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;gap:.5rem;padding-top:.75rem}
.brand{display:flex;align-items:center;gap:.5rem;color:#e8dcff;text-decoration:none;font-weight:bold;font-size:1.25rem}
form{display:flex;flex-wrap:wrap;align-items:center;gap:.4rem}
input{width:10rem;padding:.3rem .4rem;border:2px solid #8f7fc4;border-radius:4px;background:#1b1440;color:#e8dcff;font:inherit}
button{padding:.3rem .8rem;border:0;border-radius:4px;background:#ffc23a;color:#0c0820;font:inherit;font-weight:bold;cursor:pointer}
.tabs{display:flex;gap:.25rem;margin:1rem 0 0;padding:0;list-style:none;border-bottom:2px solid #3b2f78}
.tabs a{display:block;padding:.5rem 1rem;border-radius:6px 6px 0 0;text-decoration:none;color:#e8dcff;background:#1b1440}
.tabs a[aria-current]{background:#3b2f78;color:#fff;font-weight:bold}
h1{font-size:1.5rem;margin:1rem 0 .25rem}
h2{font-size:1.2rem;margin:1.5rem 0 .25rem}
table{width:100%;border-collapse:collapse;margin:.5rem 0}
caption{text-align:left;color:#c9bcec;padding:.25rem 0}
th,td{padding:.35rem .5rem;text-align:left;border-bottom:1px solid #2a2160}
th{color:#c9bcec;font-weight:bold}
.n{text-align:right;font-variant-numeric:tabular-nums}
tr.mine td{background:#3b2f78;font-weight:bold}
.verified{color:#ffc23a;text-decoration:none;margin-left:.3rem}
.pages{display:flex;justify-content:space-between;margin:1rem 0}
footer{margin-top:2rem;padding-bottom:2rem;color:#c9bcec;border-top:1px solid #2a2160}
@media (max-width:30rem){.wide{display:none}th,td{padding:.3rem .3rem}input{width:8rem}}
)";

// Error, player and search pages pass 0, which matches no board, so no tab is marked current.
std::string Tabs(int current) {
  std::string out = "<nav class=\"boards\" aria-label=\"Boards\"><ul class=\"tabs\">";
  for (int b = 1; b <= kBoards; ++b) {
    out += "<li><a href=\"/boards/" + std::to_string(b) + "\"";
    // aria-current is also what the stylesheet uses to highlight the current tab.
    if (b == current) out += " aria-current=\"page\"";
    out += ">" + std::string(BoardName(b)) + "</a></li>";
  }
  return out + "</ul></nav>";
}

// A whole page around `main` (already HTML); `title` and `search` are text.
std::string Page(std::string_view title, int tab, std::string_view main, const WebOptions& options,
                 std::string_view search = {}) {
  // `title` and `search` are escaped here, but `main` goes in as it is, so callers must escape any
  // text they put into it.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += HtmlText(title);
  out +=
      " - Slingward high scores</title>\n"
      "<link rel=\"icon\" type=\"image/png\" href=\"/static/icon.png\">\n"
      "<link rel=\"stylesheet\" href=\"/static/style.css\">\n</head>\n<body>\n<header>\n"
      "<a class=\"brand\" href=\"/\"><img src=\"/static/icon.png\" alt=\"\" width=\"40\" "
      "height=\"40\">Slingward high scores</a>\n"
      "<form action=\"/search\" method=\"get\" role=\"search\">"
      "<label for=\"name\">Find a player</label> <input id=\"name\" name=\"name\" type=\"search\" "
      "maxlength=\"13\" value=\"";
  // The search box keeps the name just searched for.
  out += HtmlText(search);
  out += "\"> <button type=\"submit\">Search</button></form>\n</header>\n";
  out += Tabs(tab);
  out += "\n<main>\n";
  out += main;
  out += "\n</main>\n<footer>\n<p>Slingward is a free arcade game for the Linux desktop: ";
  // game_url sits inside a quoted href, which HtmlText escapes.
  if (options.game_url.empty()) {
    out += "install its Debian package <code>slingward</code>, or build it from its source.";
  } else {
    out += "<a href=\"" + HtmlText(options.game_url) + "\">get the game here</a>.";
  }
  out +=
      " Every score on these boards was played in it and sent by it. Boards are read again "
      "every second.</p>\n</footer>\n</body>\n</html>\n";
  return out;
}

WebReply Html(int status, std::string body) {
  return {status, std::move(body), kHtmlType, kPageHeaders};
}

WebReply HtmlError(int status, std::string_view message, const WebOptions& options) {
  // Any status other than 404 and 503 is titled "Bad request".
  const std::string title = status == 404   ? "Not found"
                            : status == 503 ? "Not ready"
                                            : "Bad request";
  return Html(status, Page(title, 0,
                           "<h1>" + HtmlText(title) + "</h1>\n<p>" + HtmlText(message) +
                               "</p>\n<p><a href=\"/\">The boards</a></p>",
                           options));
}

// The caption is escaped, so callers may build it from raw names. Each row comes from EntryRow.
std::string Table(std::string_view caption, const std::vector<Shown>& rows, bool show_board,
                  std::string_view mine = {}) {
  std::string out = "<table>\n<caption>" + HtmlText(caption) + "</caption>\n<thead><tr>";
  if (show_board) out += "<th scope=\"col\">Board</th>";
  out +=
      "<th scope=\"col\" class=\"n\">Rank</th><th scope=\"col\">Name</th>"
      "<th scope=\"col\" class=\"n\">Score</th><th scope=\"col\" class=\"n wide\">Kills</th>"
      "<th scope=\"col\" class=\"wide\">When</th></tr></thead>\n<tbody>\n";
  for (const Shown& e : rows) {
    // `mine` is a public id; the matching row gets the highlighted class.
    std::string row = EntryRow(e, !mine.empty() && e.player == mine);
    if (show_board) {
      // The first '>' closes the opening tr tag in both forms EntryRow writes, so the board cell
      // becomes the row's first cell. Board names come from a fixed table and need no escaping.
      row.insert(row.find('>') + 1, "<td>" + std::string(BoardName(e.board)) + "</td>");
    }
    out += row;
  }
  return out + "</tbody>\n</table>";
}

WebReply BoardPage(const Ranks& ranks, int board, std::string_view target,
                   const WebOptions& options) {
  const Query q = ReadQuery(target, {"page"});
  if (!q.error.empty()) return HtmlError(400, q.error, options);
  size_t page = 1;
  std::string error;
  // The upper bound keeps (page - 1) * kPageRows within kMaxOffset.
  if (!ReadNumber(q, "page", 1, kMaxOffset / kPageRows, 1, &page, &error)) {
    return HtmlError(400, error, options);
  }
  // The page is fetched before the count of pages is known, because the number of players comes
  // with it.
  const BoardView v = ranks.Page(board, (page - 1) * kPageRows, kPageRows);
  // Ceiling division, at least 1, so an empty board still has page 1. With 101 players and pages
  // of 50 rows, (101 + 49) / 50 = 3.
  const size_t pages =
      std::max<size_t>(1, (static_cast<size_t>(v.players) + kPageRows - 1) / kPageRows);
  const std::string name(BoardName(board));
  // A page past the last one gets 404, with a message giving the board's number of pages.
  if (page > pages) {
    return HtmlError(
        404,
        "The " + name + " board has " + std::to_string(pages) + (pages == 1 ? " page." : " pages."),
        options);
  }
  std::string main = "<h1>" + name + " board</h1>\n<p>" + Grouped(v.players) +
                     (v.players == 1 ? " player" : " players") + ", best first. Page " +
                     Grouped(static_cast<int64_t>(page)) + " of " +
                     Grouped(static_cast<int64_t>(pages)) + ".</p>\n";
  // Since page <= pages at this point, this happens only on an empty board.
  if (v.entries.empty()) {
    main += "<p>No scores yet.</p>";
  } else {
    // The caption uses the ranks actually shown, so a short last page reads, say, "101 to 101".
    main += Table(name + " board, ranks " + Grouped(v.entries.front().rank) + " to " +
                      Grouped(v.entries.back().rank),
                  v.entries, false);
  }
  const std::string here = "/boards/" + std::to_string(board) + "?page=";
  // Both spans are always written, so the layout keeps "Previous" on the left and "Next" on the
  // right even when one link is missing.
  main += "\n<nav class=\"pages\" aria-label=\"Pages\"><span>";
  if (page > 1)
    main += "<a rel=\"prev\" href=\"" + here + std::to_string(page - 1) + "\">Previous page</a>";
  main += "</span><span>";
  if (page < pages)
    main += "<a rel=\"next\" href=\"" + here + std::to_string(page + 1) + "\">Next page</a>";
  main += "</span></nav>";
  const std::string title =
      name + " board" + (page > 1 ? ", page " + std::to_string(page) : std::string());
  return Html(200, Page(title, board, main, options));
}

WebReply PlayerPage(const Ranks& ranks, std::string_view id, std::string_view target,
                    const WebOptions& options) {
  const Query q = ReadQuery(target, {});
  if (!q.error.empty()) return HtmlError(400, q.error, options);
  const std::vector<PlayerView> views = ranks.Player(id);
  if (views.empty()) return HtmlError(404, "There is no such player on the boards.", options);
  // The name sent with the player's best on the board they rank highest on.
  const Shown& best =
      std::min_element(views.begin(), views.end(), [](const auto& a, const auto& b) {
        return a.entry.rank < b.entry.rank;
      })->entry;
  // NameText turns a blank name into "(no name)"; the heading escapes the result, and Table
  // escapes the caption built from it.
  const std::string name = NameText(best.name);
  std::string main = "<h1>" + HtmlText(name) + "</h1>\n";
  for (const PlayerView& v : views) {
    const std::string board(BoardName(v.entry.board));
    main += "<h2>" + board + ": rank " + Grouped(v.entry.rank) + ", " + Grouped(v.entry.score) +
            " points</h2>\n";
    // `above` and `below` are both best first, so above + entry + below stays in rank order.
    std::vector<Shown> rows = v.above;
    rows.push_back(v.entry);
    rows.insert(rows.end(), v.below.begin(), v.below.end());
    main += Table(board + " board around " + name, rows, false, v.entry.player);
    // The board page that holds this rank. With pages of 50 rows, rank 51 gives 50 / 50 + 1 = 2,
    // and rank 50 gives page 1.
    const size_t page = static_cast<size_t>(v.entry.rank - 1) / kPageRows + 1;
    main += "\n<p><a href=\"/boards/" + std::to_string(v.entry.board) +
            "?page=" + std::to_string(page) + "\">This page of the " + board + " board</a></p>\n";
  }
  return Html(200, Page(name, 0, main, options));
}

WebReply SearchPage(const Ranks& ranks, std::string_view target, const WebOptions& options) {
  const Query q = ReadQuery(target, {"name"});
  if (!q.error.empty()) return HtmlError(400, q.error, options);
  const auto it = q.values.find("name");
  // A missing name is treated like an empty one.
  const std::string name = it == q.values.end() ? std::string() : it->second;
  // The length is checked on the decoded bytes.
  if (name.size() > kMaxSearch) {
    return HtmlError(400, "A name has at most " + std::to_string(kMaxSearch) + " characters.",
                     options);
  }
  for (const char c : name) {
    // Decoded control bytes and every byte of 128 or more are rejected whether char is signed or
    // not: negative values fail c < 32, and unsigned ones fail c > 126.
    if (c < 32 || c > 126) return HtmlError(400, "A name has only printable characters.", options);
  }
  std::string main = "<h1>Find a player</h1>\n";
  // An empty name shows the prompt only; no search is made.
  if (name.empty()) {
    main += "<p>Type the beginning of a name, in any case.</p>";
    return Html(200, Page("Find a player", 0, main, options));
  }
  const std::vector<Shown> found = ranks.Search(name, kSearchRows);
  if (found.empty()) {
    main += "<p>No name begins with \"" + HtmlText(name) + "\".</p>";
  } else {
    // Reaching the cap means more names may exist, so the caption says only the first ones are
    // shown.
    main += Table("Names beginning with \"" + name + "\"" +
                      (found.size() >= kSearchRows ? ", the first " + std::to_string(kSearchRows)
                                                   : std::string()),
                  found, true);
  }
  // The name is passed as `search`, so the box shows it again.
  return Html(200, Page("Players named " + name, 0, main, options, name));
}

// =============================================================================================
// [SECTION] Routes
// =============================================================================================

bool TakePrefix(std::string_view& path, std::string_view prefix) {
  // The path changes only when the prefix matches.
  if (!path.starts_with(prefix)) return false;
  path.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string_view BoardName(int board) {
  // Outside 1..kBoards the name is empty.
  return board >= 1 && board <= kBoards ? kBoardNames[static_cast<size_t>(board - 1)] : "";
}

// Escaping these five characters lets text sit in element content and in single- or double-quoted
// attributes without ending them.
std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The cast makes bytes above 127 compare as 128..255 rather than as negative numbers.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (c >= 32 && c < 127) {
          out += ch;
        } else {
          char ref[16];
          // Control characters have no place in a page: the replacement character stands in.
          std::snprintf(ref, sizeof ref, "&#x%X;", c < 32 || c == 127 ? 0xFFFDu : unsigned{c});
          out += ref;
        }
    }
  }
  return out;
}

std::string JsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 32 && c < 127 && c != '<' && c != '>' && c != '&') {
      out += ch;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{c});
      out += escape;
    }
  }
  return out;
}

std::string EntryJson(const Shown& e) {
  // The time goes out in ISO form, and both text fields pass through JsonText.
  return "{\"rank\":" + std::to_string(e.rank) + ",\"player\":\"" + JsonText(e.player) +
         "\",\"name\":\"" + JsonText(e.name) + "\",\"score\":" + std::to_string(e.score) +
         ",\"kills\":" + std::to_string(e.kills) + ",\"when\":\"" + When(e.achieved, true) +
         "\",\"verified\":" + (e.verified ? "true" : "false") + "}";
}

std::string EntryRow(const Shown& e, bool mine) {
  std::string out = mine ? "<tr class=\"mine\">" : "<tr>";
  // The link goes by public id; a highlighted row also carries aria-current.
  out += "<td class=\"n\">" + Grouped(e.rank) + "</td><td><a href=\"/players/" +
         HtmlText(e.player) + "\"" + (mine ? " aria-current=\"true\"" : "") + ">" +
         HtmlText(NameText(e.name)) + "</a>";
  if (e.verified) {
    out +=
        "<abbr class=\"verified\" title=\"Verified: the game was replayed and checked\">"
        "&#x2713;<span class=\"wide\"> verified</span></abbr>";
  }
  // The cells of class "wide" are hidden on narrow screens by the stylesheet's media rule.
  out += "</td><td class=\"n\">" + Grouped(e.score) + "</td><td class=\"n wide\">" +
         Grouped(e.kills) + "</td><td class=\"wide\">" + When(e.achieved, false) + "</td></tr>\n";
  return out;
}

std::optional<WebReply> Answer(const Ranks& ranks, std::string_view target,
                               const WebOptions& options) {
  // The path stops at '?'; each handler reads the query from the whole target.
  std::string_view path = target.substr(0, target.find('?'));
  // Static files are answered before the Ready check, so pages can load them while the boards are
  // still being read.
  if (path == "/static/style.css" || path == "/static/icon.png") {
    if (!ReadQuery(target, {}).error.empty())
      return HtmlError(400, "This file takes no parameters.", options);
    if (path == "/static/icon.png") {
      return WebReply{200,
                      std::string(reinterpret_cast<const char*>(kGameIconPng), kGameIconPngSize),
                      kPngType, kStaticHeaders};
    }
    return WebReply{200, std::string(kStyle), kCssType, kStaticHeaders};
  }
  // Only "/api/" with its slash marks an API path; "/api" alone falls through as a page path and
  // gets nullopt. For an API path, "/api" is cut off and the rest is routed like a page path.
  const bool api = path.starts_with("/api/") && TakePrefix(path, "/api");
  int board = 0;
  std::string_view player;
  enum class Kind { kBoards, kBoard, kPlayer, kSearch, kNone } kind = Kind::kNone;
  if (api && path == "/boards") {
    kind = Kind::kBoards;
  } else if (!api && path == "/") {
    kind = Kind::kBoard;
    board = 1;
  } else if (!api && path == "/search") {
    kind = Kind::kSearch;
  } else if (TakePrefix(path, "/boards/")) {
    kind = Kind::kBoard;
    board = BoardOf(path);
  } else if (TakePrefix(path, "/players/")) {
    kind = Kind::kPlayer;
    // The id is taken as it stands, with no decoding. An empty one finds no player and so gets
    // 404.
    player = path;
  } else if (!api) {
    // Unknown page paths are left to other handlers, while unknown paths under /api/ get a JSON
    // 404.
    return std::nullopt;  // not the web's
  }
  if (kind == Kind::kNone || (kind == Kind::kBoard && board == 0)) {
    return api ? JsonError(404, "not found") : HtmlError(404, "There is no such page.", options);
  }
  // Unknown paths get 404 before readiness is checked, so a bad path never waits on the boards.
  if (!ranks.Ready()) {
    return api ? JsonError(503, "the boards are being read")
               : HtmlError(503, "The boards are being read; try again in a moment.", options);
  }
  switch (kind) {
    case Kind::kBoards:
      // The board list takes no parameters.
      if (const Query q = ReadQuery(target, {}); !q.error.empty()) return JsonError(400, q.error);
      return ApiBoards(ranks);
    case Kind::kBoard:
      return api ? ApiBoard(ranks, board, target) : BoardPage(ranks, board, target, options);
    case Kind::kPlayer:
      return api ? ApiPlayer(ranks, player, target) : PlayerPage(ranks, player, target, options);
    case Kind::kSearch:
      return SearchPage(ranks, target, options);
    case Kind::kNone:
      break;
  }
  // Reached only through kNone, which the check above has already answered.
  return std::nullopt;
}

}  // namespace scores::web
