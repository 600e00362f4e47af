// A fixture for tests that run the real app on the headless host: a temporary program folder
// with a `data` folder for the test's files (also the working folder, so the state file lands
// there), a KXHeadlessGame whose renders go to the recording device, and the modules
// initialised. Test classes extend InitModules with the inits of the modules they use, make
// their app with MakeApp, then call Start and Step on `game`. Everything, the folder too, is
// gone after the test, and the heap checker has looked at what was left. Tests that use it
// link test_headless; audio runs on OpenAL Soft's null backend (ALSOFT_DRIVERS=null).
#pragma once

#include <filesystem>
#include <string>

#include "app/app.h"
#include "graphics/recording_device.h"
#include "host/headless_game.h"
#include "tests/runtime/collector_fixture.h"

class HeadlessTest : public CollectorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Gives the modules' globals their initial values; runs before the app is made and again
  // after the test, so that nothing of the test's is left reachable for the heap check.
  virtual void InitModules();

  // The app object: created, made the one app and installed in the host.
  template <class App>
  App* MakeApp() {
    App* app = gc_new<App>();
    app->m_new();
    return app;
  }

  // Writes a file into the data folder; the path as a string.
  std::string WriteDataFile(const std::string& name, const std::string& bytes);
  // The renderer device the delegate made at start (null before Start).
  gxtkRecordingGraphics* Recorder() const;

  // The window size the host starts with; a test class may change them in its constructor.
  int width = 640, height = 480;
  std::filesystem::path folder;  // the program folder
  std::filesystem::path data;    // its data folder
  KXHeadlessGame* game = nullptr;
};
