// The game object: creation, the per-update mode machine, the render, and the transitions
// into a game and back to the menu (which files the finished game's score).
#include "game/game.h"

#include <cmath>

#include "game/hint.h"
#include "game/records.h"
#include "game/replays.h"
#include "kova/kova.h"
#include "net/asyncevent.h"
#include "runtime/kxmath.h"

namespace {
constexpr int kGameNumber = 522;  // the game's own data folder and score-service number
constexpr int kUpdateRate = 60;   // updates per second
// The score scrambler's keyword, shared with the score service.
constexpr const char* kKeyword =
    "Krdqwndc Mcnrtlg Vrip Tmxwxnwp cu pQmdj wCa hHocrvc yMv imR zno rq.";
constexpr int kTuneLoops = 1;
constexpr int kSendEvery = 5;  // games 1, 6, 11, ... always send the scores
}  // namespace

c_MyGame* c_MyGame::m_new() {
  c_App::m_new();
  m_trailX = Array<float>(kTrailFloats);
  m_trailY = Array<float>(kTrailFloats);
  return this;
}

void c_MyGame::mark() {
  gc_mark_q(m_request);
  gc_mark_q(m_trailX);
  gc_mark_q(m_trailY);
}

// [SECTION] Lifecycle

int c_MyGame::p_OnCreate() {
  kx_kova_SetGameNumber(kGameNumber);
  kx_kova_SetKeyword(String(kKeyword));
  kx_kova_AllowName(1);
  kx_kova_SetOUYA(0);
  kx_kova_AllowMouseAnalogue(1);
  kx_kova_MixControls(1);
  kx_kova_ShowQuitButton(1);
  kx_app_SetUpdateRate(kUpdateRate);
  kx_kova_SetCLSCol(0, 0, 0, 1);
  kx_kova_ResetDraw();
  kx_kova_KOVA_Loader = 1;
  kx_kova_KOVA_GameMode = kModeMenu;
  kx_kova_Load();
  GameReplayOnCreate();
  // Nothing held down at start-up acts until it has been released.
  kx_kova_LockKeys();
  kx_kova_KOVA_OptCred = kOverlayNone;
  kx_kova_KOVA_MenuPos[kMenuPage] = kMenuPageEntries;
  kx_kova_KOVA_MenuPos[kMenuLevelCursor] = 1;  // Normal
  kx_kova_KOVA_MenuPos[kMenuBackdrop] = kx_kova_jscrw - 32;
  kx_kova_FlushGame(1, 1, 1);
  kx_kova_DefaultCredits();
  kx_kova_AddCredit(String(), String(), String(), String(), String());
  for (int& disabled : kx_kova_Joy_Disable) disabled = 0;
  p_SendScores(0);
  kx_kova_KOVA_ForceSend = 0;
  return 0;
}

int c_MyGame::p_OnResume() {
  kx_kova_KOVA_CanSend = 1;
  return 0;
}

int c_MyGame::p_OnUpdate() {
  kx_kova_Sprtup = 0;
  kx_kova_ResetDraw();
  kx_kova_UpdateWorld();
  if (kx_kova_KOVA_Loader > 0) p_LoadScreen();
  if (kx_kova_KOVA_Loader == 0) {
    if (kx_kova_KOVA_GameMode == kModeMenu) {
      if (kx_kova_KOVA_OptCred == kOverlayNone) p_MainMenu();
      if (kx_kova_KOVA_EndofGame > 0) kx_kova_GameOver();
    } else {
      kx_kova_KOVA_MenuPos[kMenuSlide] = -64;
      // An overlay freezes whatever mode is behind it.
      if (kx_kova_KOVA_OptCred == kOverlayNone) {
        switch (kx_kova_KOVA_GameMode) {
          case kModeLeaving:
            p_GotoMenu();
            break;
          case kModePlaying:
            if (kx_kova_KOVA_EndofGame > 0) {
              kx_kova_KOVA_Paused = 0;
              p_Game();
            } else if (kx_kova_KOVA_Paused == 0) {
              p_Game();
            }
            kx_kova_InGame();
            break;
          case kModeStarting:
            p_GotoGame();
            break;
          default:
            break;
        }
        if (kx_kova_KOVA_EndofGame > 0) kx_kova_GameOver();
      }
    }
    // Each test sees what the one before left: options closing into credits runs both.
    if (kx_kova_KOVA_OptCred == kOverlayOptions) kx_kova_Options();
    if (kx_kova_KOVA_OptCred == kOverlayCredits) kx_kova_Credits();
    if (kx_kova_KOVA_OptCred == kOverlayName) kx_kova_EnterName();
  }
  kx_kova_Buffer();
  if (kx_kova_KOVA_ForceSend == 1) {
    kx_kova_KOVA_CanSend = 1;
    p_SendScores(0);
    kx_kova_KOVA_ForceSend = 0;
  }
  p_WatchExchange();
  kx_asyncevent_UpdateAsyncEvents();  // returns at once while an event is being dispatched
  GameReplayAfterUpdate();
  return 0;
}

int c_MyGame::p_OnRender() {
  kx_kova_RenderWorld();
  return 0;
}

// [SECTION] Transitions

int c_MyGame::p_GotoGame() {
  kx_kova_FlushGame(1, 1, 1);
  // The clock's seed mixed with the player's identity: a replay moved to another identity
  // plays out differently from the first draw on.
  kx_kova_SeedRnd(static_cast<int>(static_cast<uint32_t>(kx_kova_KOVA_Seed) ^ KovaIdentityHash()));
  Array<float>& plr = kx_kova_plr;
  const int player = RimRecord(0);
  plr[player + kRimAngle] = std::floor(kx_random_Next() * 60.99f - 30);
  plr[player + kRimAim] = kx_random_Next() * 60 - 30;
  plr[kGravity] = kx_random_Next() * 0.2f + 0.95f;
  plr[player + kRimState] = kRimPlayer;
  plr[player + kRimSpeed] = 50;
  plr[player + kRimReady] = 1;
  plr[kPlanetRadius] = 650;
  plr[kUnread205] = 0;
  plr[kUnread206] = 1;
  const int type = kx_kova_KOVA_GameType;
  plr[kCreatureLimit] = type == 3 ? 3.5f : type == 2 ? 1.5f : 0.5f;
  plr[kCreaturesNow] = 0;
  plr[kZoom] = 0.1f;
  plr[kZoomTarget] = 1;
  plr[kSpeedFactor] = 1;
  for (int i = 0; i < kTrailsCleared; ++i) {
    m_trailX[i] = kNotGiven;
    m_trailY[i] = kNotGiven;
  }
  kx_kova_PlayTune(String(kGameTune), kTuneLoops);
  GameHintStart();
  kx_kova_KOVA_GameMode = kModePlaying;
  return 0;
}

int c_MyGame::p_GotoMenu() {
  kx_kova_KOVA_GameMode = kModeMenu;
  kx_kova_StopTune();
  kx_kova_LockKeys();

  // File the game into its type's board.
  const int type = kx_kova_KOVA_GameType;
  kx_kova_KOVA_LastPlay = type;
  const float score = kx_kova_plr[kPlrScore];
  const int kills = kx_math_TruncToInt(kx_kova_plr[kPlrKills]);
  int* board = KovaBoard(kx_kova_KOVA_Score, type);
  if (!board) {
    kx_kova_KOVA_LastRank = -1;
    GameReplayFiled(type, kx_math_TruncToInt(score), kills, false);
    return 0;  // no board to file into
  }
  int rank = -1;
  for (int k = 0; k < kBoardPlaces && rank < 0; ++k) {
    if (score > static_cast<float>(board[kBoardBest + k])) rank = k;
  }
  kx_kova_KOVA_LastRank = rank;
  if (rank >= 0) {
    for (int k = kBoardPlaces - 1; k > rank; --k) {
      board[kBoardBest + k] = board[kBoardBest + k - 1];
      board[kBoardKills + k] = board[kBoardKills + k - 1];
    }
    board[kBoardBest + rank] = kx_math_TruncToInt(score);
    board[kBoardKills + rank] = kills;
  }
  for (int k = kBoardPlaces - 1; k > 0; --k) board[kBoardLast + k] = board[kBoardLast + k - 1];
  board[kBoardLast] = kx_math_TruncToInt(score);

  // The count wraps as a 32-bit counter would; a damaged record's count must not overflow.
  int& played = kx_kova_KOVA_Set[kSetGamesPlayed];
  played = static_cast<int>(static_cast<unsigned>(played) + 1u);
  if (played % kSendEvery == 1 || rank == 0) p_SendScores(0);
  kx_kova_Save();
  GameReplayFiled(type, kx_math_TruncToInt(score), kills, rank == 0);
  return 0;
}
