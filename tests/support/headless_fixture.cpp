// The headless app fixture: folders, host, modules and their teardown.
#include "tests/support/headless_fixture.h"

#include <unistd.h>

#include <fstream>

#include "audio/sound.h"

void HeadlessTest::SetUp() {
  CollectorTest::SetUp();
  folder = std::filesystem::temp_directory_path() /
           ("kx_headless_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  data = folder / "data";
  std::filesystem::create_directories(data);
  game = new KXHeadlessGame(width, height);
  game->SetProgramFolder(folder.string());
  game->SetWorkingFolder(folder.string());
  kx_graphics_UseRecordingDevice();
  InitModules();  // after the host: the app module finds it through KXGame::_game
}

void HeadlessTest::TearDown() {
  InitModules();  // drops the app, the delegate and the devices
  kx_graphics_deviceMaker = nullptr;
  delete game;
  game = nullptr;
  std::filesystem::remove_all(folder);
  CollectorTest::TearDown();
}

void HeadlessTest::InitModules() {
  kx_graphics_Init();
  kx_app_Init();
  kx_audio_Init();
  kx_input_Init();
}

std::string HeadlessTest::WriteDataFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = data / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

gxtkRecordingGraphics* HeadlessTest::Recorder() const {
  c_GameDelegate* delegate = kx_app__delegate;
  if (!delegate) return nullptr;
  return dynamic_cast<gxtkRecordingGraphics*>(delegate->m_graphics.get());
}
