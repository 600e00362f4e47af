// The game object: its creation, the per-update mode machine (loading screen, main menu, the
// start of a game, play with pause, the end banner and the hand-back to the menu), the render,
// and the screens it owns. The rules of one frame of play are in play.cpp; the record layout
// they use is in records.h.
#pragma once

#include "app/app.h"
#include "net/http.h"
#include "runtime/array.h"

// The music of play: a track in the game's "sfx" folder, looped.
inline constexpr char kGameTune[] = "Retaliation";

class c_MyGame : public c_App, public virtual c_IOnHttpRequestComplete {
 public:
  gc_ref<c_HttpRequest> m_request;  // the score request in flight, null when none
  int m_requestSentAt = 0;          // host clock (ms) when m_request was sent
  Array<float> m_trailX;            // 500: x of the three shells' trails (records.h)
  Array<float> m_trailY;            // 500: y of the same points

  c_MyGame* m_new();
  void mark() override;

  int p_OnCreate() override;
  int p_OnResume() override;
  int p_OnUpdate() override;
  int p_OnRender() override;
  void p_OnHttpRequestComplete(c_HttpRequest* request) override;

  // The one-update transitions: into a new game (mode 11) and back to the menu (mode 1).
  int p_GotoGame();
  int p_GotoMenu();
  // One frame of play.
  int p_Game();
  // One loading step and one frame of the loading screen.
  int p_LoadScreen();
  // [SECTION] Online scores (online.cpp)
  // Sends the player's identity, name and best scores to the score service when names are
  // allowed, one is entered and no exchange is in flight; mode 0 sends the boards.
  int p_SendScores(int mode);
  // Sends a GET for url + data, data escaped for the URL first when escape is 1. An exchange
  // still in flight is given up.
  int p_GetURL(String url, String data, int escape);
  // Fills the online boards from a score response ("OnlineScores" and "{"-separated fields).
  int p_ManageOnline(String text);
  // Gives up an exchange that has gone unanswered too long, so that sends resume.
  int p_WatchExchange();

  // [SECTION] Main menu
  int p_MainMenu();
  // The entry list with and without the name entry.
  int p_Menu_A_Plus();
  int p_Menu_A();
  // A vertical list; the 1-based number of the item chosen in this update, or -1.
  int p_Menu_Basic(Array<String> items);
  // A text button, "> " in front when selected is 1; 1 while a touch is on it.
  int p_TBut(float x, float y, String text, int selected, int height);
};
