// Where a game keeps its state: the layout of the record table kx_kova_plr (1024 floats,
// cleared when a game starts) and of the shells' trail arrays. Every index the rules, the
// score readout and the tools read is named here.
#pragma once

// [SECTION] Records of 10 floats
constexpr int kRecordFloats = 10;

// Rim records: record 0 is the player's cannon, records 1..16 are creature slots, handled in
// that order every frame. The player's record sits at the front of the table; the creature
// slots sit above every single value below and above the scoring blocks kx_kova_Gimme keeps
// for players 1..7 (100(p - 1) + 50..53), so no record ever shares a float with a score.
constexpr int kRimRecords = 17;
constexpr int kCreatureSlots = 16;
constexpr int kPlayerRecord = 0;
constexpr int kCreatureRecords = 700;  // creature slot k (1..16) at 700 + 10(k - 1), up to 859
constexpr int RimRecord(int k) {
  return k == 0 ? kPlayerRecord : kCreatureRecords + kRecordFloats * (k - 1);
}

static_assert(RimRecord(1) >= 100 * 6 + 54 && RimRecord(kCreatureSlots) + kRecordFloats <= 1024,
              "creature slots must lie above every scoring block and inside the table");

// Fields of a rim record.
constexpr int kRimState = 0;  // kRimEmpty, kRimPlayer or kRimCreature
constexpr int kRimAngle = 1;  // degrees on the rim, 0 up, growing anticlockwise
constexpr int kRimSpeed = 5;  // player: shot power (50); creature: crawl speed, x0.15 deg/frame
constexpr int kRimAim = 6;    // player: aim offset, degrees -90..90
constexpr int kRimReady = 7;  // player: 1 once set up (not read)
constexpr int kRimPhase = 8;  // creature: animation phase, 0 <= p < 6
constexpr int kRimTimer = 9;  // creature: excitement frames left (may go below 0)
constexpr float kRimEmpty = 0;
constexpr float kRimPlayer = 1;
constexpr float kRimCreature = 2;

// Shell records: shell s (0..2) at 400 + 10s.
constexpr int kShells = 3;
constexpr int kShellRecords = 400;
constexpr int ShellRecord(int s) { return kShellRecords + kRecordFloats * s; }
static_assert(ShellRecord(kShells - 1) + kRecordFloats <= 100 * 4 + 50,
              "shell records must end below player 5's scoring block");
constexpr int kShellLife = 0;       // frames left to live, 120 at launch; 0: the slot is free
constexpr int kShellAngle = 1;      // degrees
constexpr int kShellRadius = 2;     // world units from the planet's centre
constexpr int kShellSpin = 3;       // angular speed, 1/32 degree per frame
constexpr int kShellRise = 4;       // radial speed, world units per frame
constexpr int kShellDirection = 5;  // direction of travel on screen, degrees (for drawing)
constexpr int kShellCameraX = 8;    // 8, 9: the shell's zoomed world position / 4
constexpr int kShellCameraY = 9;    //

// [SECTION] Single values
constexpr int kPlrScore = 50;        // points
constexpr int kPlrLives = 51;        // lives the readout shows; never set by this game
constexpr int kPlrKills = 52;        // creatures destroyed
constexpr int kPlrShownScore = 53;   // the readout's score, easing toward kPlrScore
constexpr int kPlanetRadius = 201;   // world units (650)
constexpr int kGravity = 202;        // radial speed lost per frame is this / 1.5
constexpr int kUnread205 = 205;      // 0 at start; not read by the rules
constexpr int kUnread206 = 206;      // 1 at start; not read by the rules
constexpr int kCreatureLimit = 207;  // creatures spawn while the count is below this
constexpr int kCreaturesNow = 208;   // creatures counted during this frame's rim pass
constexpr int kCreaturesSeen = 209;  // last frame's count plus this frame's spawns
constexpr int kZoom = 210;           // world-to-screen factor z
constexpr int kZoomTarget = 211;     // what the zoom eases toward
constexpr int kSpeedFactor = 307;    // creature speed factor, +0.08 per kill
constexpr int kCameraTargetX = 308;  // 308, 309: where the camera looks, world / 4
constexpr int kCameraTargetY = 309;  //

// [SECTION] Trails (c_MyGame::m_trailX, m_trailY)
// Shell s owns points 100s..100s+99: 100s is its launch point, 100s+99 the newest, the ones
// between move one place toward the front per frame. Zoomed world coordinates; kNotGiven
// marks a point never written.
constexpr int kTrailFloats = 500;
constexpr int kTrailPoints = 100;
constexpr int kTrailNewest = 99;
constexpr int kTrailsCleared = 401;  // points 0..400 are emptied when a game starts
