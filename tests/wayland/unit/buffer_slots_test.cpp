/*
 * Drives BufferSlots through the life of a window's buffers, with the test playing the compositor.
 * A slot is picked by acquire, handed over by committed together with the rectangle that was
 * drawn, and counts as held until released gives it back. The catchUp rectangle of a pick is the
 * area to copy from the newest frame before drawing, so its value depends on the commits made
 * since that slot was last used.
 */
#include "toolkit/wayland/buffer_slots.h"

#include <gtest/gtest.h>

namespace {

using tk::Rect;
using tk::Size;
using tk::wayland::BufferSlots;

constexpr Size kSize{285, 289};
const Rect kAll = Rect::fromSize(0, 0, 285, 289);

TEST(BufferSlots, ABufferTheCompositorHoldsIsNeverDrawnInto) {
  BufferSlots slots;
  auto first = slots.acquire(kSize);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->fresh);
  EXPECT_TRUE(first->catchUp.empty()) << "nothing to catch up from before the first frame";
  slots.committed(first->slot, kAll);

  auto second = slots.acquire(kSize);
  ASSERT_TRUE(second);
  EXPECT_NE(second->slot, first->slot) << "the first is still on screen";
  EXPECT_EQ(second->catchUp, kAll) << "a new buffer starts as a copy of the newest frame";
  const Rect disc = Rect::fromSize(32, 16, 105, 105);
  slots.committed(second->slot, disc);

  // The first comes back and has missed only what the second changed.
  slots.released(first->slot);
  auto third = slots.acquire(kSize);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->slot, first->slot);
  EXPECT_FALSE(third->fresh);
  EXPECT_EQ(third->catchUp, disc);
  slots.committed(third->slot, Rect::fromSize(0, 0, 10, 10));
  // The second slot already has the disc in it and lacks only the 10 by 10 corner of the third
  // commit, so catchUp must not name the disc again.
  slots.released(second->slot);
  auto fourth = slots.acquire(kSize);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->slot, second->slot);
  EXPECT_EQ(fourth->catchUp, Rect::fromSize(0, 0, 10, 10));
}

TEST(BufferSlots, HeldBuffersBoundThePoolAndAReleaseFreesOne) {
  BufferSlots slots;
  for (std::size_t i = 0; i < BufferSlots::kMaxSlots; ++i) {
    auto pick = slots.acquire(kSize);
    ASSERT_TRUE(pick) << i;
    slots.committed(pick->slot, kAll);
  }
  EXPECT_FALSE(slots.acquire(kSize)) << "all held: the caller waits for a release";
  // With every slot held, the one released is the only possible pick. It is reused in place, so
  // the live count stays at the maximum.
  slots.released(2);
  auto pick = slots.acquire(kSize);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->slot, 2U);
  EXPECT_EQ(slots.live(), BufferSlots::kMaxSlots);
}

TEST(BufferSlots, ANewSizeDropsFreeBuffersAtOnceAndHeldOnesOnRelease) {
  BufferSlots slots;
  auto a = slots.acquire(kSize);
  slots.committed(a->slot, kAll);
  auto b = slots.acquire(kSize);
  slots.committed(b->slot, kAll);
  slots.released(a->slot);

  const Size bigger{570, 578};
  auto c = slots.acquire(bigger);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->fresh);
  EXPECT_TRUE(c->catchUp.empty()) << "a frame of another size is no source";
  // The index is reported as dropped although c already has it, so a caller keeping buffers by
  // index must clear the dropped ones before it stores the new one.
  EXPECT_EQ(slots.takeDropped(), std::vector<std::size_t>{a->slot});
  EXPECT_EQ(c->slot, a->slot) << "the dropped index is used again";
  slots.committed(c->slot, Rect::fromSize(0, 0, 570, 578));
  // Also shows that the list is emptied by reading it: a's entry does not come back.
  EXPECT_TRUE(slots.takeDropped().empty()) << "b is still held";
  slots.released(b->slot);
  EXPECT_EQ(slots.takeDropped(), std::vector<std::size_t>{b->slot});
  EXPECT_EQ(slots.live(), 1U);
}

TEST(BufferSlots, ASlotWhoseBufferWasRefusedIsForgotten) {
  BufferSlots slots;
  auto a = slots.acquire(kSize);
  slots.abandon(a->slot);
  EXPECT_EQ(slots.live(), 0U);
  auto again = slots.acquire(kSize);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->fresh) << "it has no buffer to draw into";
}

}  // namespace
