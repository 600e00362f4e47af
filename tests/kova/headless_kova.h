// Framework tests on the headless host: the real delegate and app, renders into the recording
// device. FrameworkApp runs the framework's update around a test's appends, as the game does.
#pragma once

#include <functional>
#include <vector>

#include "kova/kova.h"
#include "net/net.h"
#include "tests/support/headless_fixture.h"

// An app whose update is the framework's step around `appends`, and whose render replays.
class FrameworkApp : public c_App {
 public:
  std::function<void()> appends;
  int p_OnUpdate() override {
    kx_kova_Sprtup = 0;
    kx_kova_ResetDraw();
    kx_kova_UpdateWorld();
    if (appends) appends();
    kx_kova_Buffer();
    return 0;
  }
  int p_OnRender() override {
    kx_kova_RenderWorld();
    return 0;
  }
};

class KovaHeadlessTest : public HeadlessTest {
 protected:
  void InitModules() override {
    HeadlessTest::InitModules();
    kx_net_Init();  // the game's update pumps the network's events
    kx_random_Init();
    kx_kova_Init();
  }
  // Starts a FrameworkApp that appends through `appends` in every update.
  FrameworkApp* StartFramework(std::function<void()> appends = nullptr) {
    FrameworkApp* app = MakeApp<FrameworkApp>();
    app->appends = std::move(appends);
    game->Start();
    kx_kova_ResetDraw();
    return app;
  }
  // The last render's records of one kind.
  std::vector<gxtkDrawRecord> RecordsOf(gxtkDrawOp op) const {
    std::vector<gxtkDrawRecord> found;
    for (const gxtkDrawRecord& r : Recorder()->records) {
      if (r.op == op) found.push_back(r);
    }
    return found;
  }
};
