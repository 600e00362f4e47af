// A fixture for tests of the GLFW host on the test run's X server: GLFW started with the
// host's error callback and one KXGlfwGame, both ended after each test. Tests that use it
// carry the ctest display fixture and link the host.
#pragma once

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "host/glfw_game.h"
#include "tests/support/display.h"

class GlfwHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestDisplay()) << "no test display";
    glfwSetErrorCallback(onGlfwError);
    ASSERT_TRUE(glfwInit());
    host = new KXGlfwGame();
  }
  void TearDown() override {
    delete host;
    glfwTerminate();
  }

  KXGlfwGame* host = nullptr;
};
