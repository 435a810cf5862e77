// A test fixture that gives the application object an in-memory backend and takes it away
// again, with whatever forms the test made.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "memory_backend.h"
#include "toolkit/application.h"

namespace testing_backend {

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<MemoryBackend>();
    backend = owned.get();
    tk::Application->setBackend(std::move(owned));
  }
  void TearDown() override { tk::Application->reset(); }

  // Runs every queued event and the paint that follows, as one pass of the loop.
  static void pump() { tk::Application->ProcessMessages(); }

  MemoryBackend* backend = nullptr;
};

}  // namespace testing_backend
