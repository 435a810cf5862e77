// Reading Form1 from its stored description, and what the form does with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "toolkit/seam/errors.h"
#include "ui/Unit1.h"

namespace {

using testing_backend::LayerTest;

class Form1Read : public LayerTest {
 protected:
  // Form1 is a global that outlives the test, so it is cleared here; the next test then does not
  // begin with a pointer to this one's form.
  void TearDown() override {
    LayerTest::TearDown();
    Form1 = nullptr;
  }
};

// What reading the description must bind and start, and the window the form asks for; the
// layout's numbers themselves are the end-to-end tests' to check on the screen.
TEST_F(Form1Read, BindsItsFourComponentsStartsTheTimerAndAsksForAHiddenOwnedWindow) {
  // CreateForm is handed the global itself and sets it. The first form created also becomes the
  // application's main form.
  tk::Application->CreateForm(Form1);
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(tk::Application->mainForm(), Form1);
  EXPECT_TRUE(Form1->OnMouseMove);

  // The form owns its components through this list, and the named fields are plain pointers to the
  // same objects. Timer1 comes third, ahead of Image3, so the order matters to the checks.
  const auto& comps = Form1->components();
  ASSERT_EQ(comps.size(), 4U);
  EXPECT_EQ(comps[0].get(), Form1->Image1);
  EXPECT_EQ(comps[1].get(), Form1->Image2);
  EXPECT_EQ(comps[2].get(), Form1->Timer1);
  EXPECT_EQ(comps[3].get(), Form1->Image3);

  struct Expect { tk::TImage* image; const char* name; bool visible; bool handler; };
  // Image1 alone is visible and has a mouse handler; the other two only hold pictures for it.
  const Expect images[] = {
      {Form1->Image1, "Image1", true, true},
      {Form1->Image2, "Image2", false, false},
      {Form1->Image3, "Image3", false, false},
  };
  for (const auto& e : images) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.image->name(), e.name);
    EXPECT_EQ(e.image->visible(), e.visible);
    EXPECT_EQ(static_cast<bool>(e.image->OnMouseMove), e.handler);
    EXPECT_EQ(e.image->parent(), Form1);
    // This has to be an assertion that stops the test, since the lines after it dereference the
    // graphic.
    ASSERT_NE(e.image->Picture().graphic(), nullptr);
    EXPECT_STREQ(e.image->Picture().graphic()->className(), "TPNGGraphic");
    EXPECT_EQ(e.image->Picture().width(), 103);
    EXPECT_TRUE(e.image->Picture().graphic()->Transparent);
  }
  EXPECT_TRUE(Form1->Timer1->running());
  ASSERT_EQ(backend->timers.size(), 1U);
  EXPECT_EQ(backend->timers.begin()->second, 50U);

  const auto& w = backend->record(backend->mainWindow());
  // Reading the form makes its window but does not show it; that takes a separate show().
  EXPECT_FALSE(w.shown);
  EXPECT_EQ(w.request.caption, "Form1");
  EXPECT_EQ(w.request.iconName, tk::Application->Title);
  EXPECT_EQ(w.request.outer, tk::Rect::fromSize(193, 166, 285, 289));
  EXPECT_EQ(w.request.owner, tk::Application->applicationWindow());
  ASSERT_NE(w.request.icon, nullptr);
  EXPECT_EQ(w.request.icon->width, 32);
  EXPECT_EQ(w.request.icon->height, 32);
}

TEST_F(Form1Read, EachImageHasItsOwnPixelStoreAndTheNormalCopiesAreEqual) {
  tk::Application->CreateForm(Form1);
  auto* b1 = dynamic_cast<tk::TBitmap*>(Form1->Image1->Picture().graphic());
  auto* b2 = dynamic_cast<tk::TBitmap*>(Form1->Image2->Picture().graphic());
  auto* b3 = dynamic_cast<tk::TBitmap*>(Form1->Image3->Picture().graphic());
  ASSERT_TRUE(b1 && b2 && b3);
  EXPECT_FALSE(b1->sharesStoreWith(*b2));
  EXPECT_FALSE(b1->sharesStoreWith(*b3));
  EXPECT_FALSE(b2->sharesStoreWith(*b3));
  // Image1 and Image3 start with equal pixels in separate stores. A shared store can therefore
  // serve later as proof that a picture was assigned from one image to another.
  EXPECT_EQ(*b1->image(), *b3->image());
  EXPECT_NE(*b1->image(), *b2->image());
}

// A paint is for the size the form has taken, not the one the window has meanwhile: a
// backend drops the bands of a paint for an old size, and the Resized event brings the
// paint of the whole new client.
TEST_F(Form1Read, PaintsForTheClientSizeItHasTaken) {
  tk::Application->CreateForm(Form1);
  Form1->show(tk::ShowState::Normal);
  pump();
  const tk::WindowId window = backend->mainWindow();
  auto& w = backend->record(window);
  ASSERT_EQ(w.staleBands, 0);
  const std::size_t puts = w.puts.size();

  backend->postResize(window, 300, 250);
  Form1->invalidate();
  Form1->paintPending();  // before the form takes the Resized event
  EXPECT_GT(w.staleBands, 0);
  EXPECT_EQ(w.puts.size(), puts);

  const int stale = w.staleBands;
  pump();
  EXPECT_EQ(w.staleBands, stale);
  ASSERT_EQ(w.screen.width, 300);
  ASSERT_EQ(w.screen.height, 250);
  tk::Rect painted;
  for (std::size_t i = puts; i < w.puts.size(); ++i) painted = painted.united(w.puts[i]);
  EXPECT_EQ(painted, tk::Rect::fromSize(0, 0, 300, 250));
}

TEST_F(Form1Read, ScalesControlsByTheMeasuredTextHeight) {
  struct Case { int density; int fontHeight; int textHeight; tk::Rect image1; tk::Rect image3; };
  // The layout scales by the measured text height over 13, and the edges are what gets rounded,
  // not the sizes. At height 16 the left edge is 32 * 16 / 13 = 39.4, so 39, and the right 137 *
  // 16 / 13 = 168.6, so 169; scaling the width of 105 would give 129 and a right edge of 168. At
  // density 100 the font height still rounds to -11 and the text measures 13, so nothing moves.
  const Case cases[] = {
      {96, -11, 13, tk::Rect{32, 16, 137, 121}, tk::Rect{160, 136, 265, 241}},
      {100, -11, 13, tk::Rect{32, 16, 137, 121}, tk::Rect{160, 136, 265, 241}},
      {120, -14, 16, tk::Rect{39, 20, 169, 149}, tk::Rect{197, 167, 326, 297}},
      {144, -17, 20, tk::Rect{49, 25, 211, 186}, tk::Rect{246, 209, 408, 371}},
      {192, -22, 26, tk::Rect{64, 32, 274, 242}, tk::Rect{320, 272, 530, 482}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.density);
    backend->density = c.density;
    // Reset on each round, so that the check after CreateForm also proves that the text was
    // measured at all.
    int measured = 0;
    backend->measure = [&](const tk::FontRequest& f) {
      EXPECT_EQ(f.name, "MS Sans Serif");
      EXPECT_EQ(f.height, c.fontHeight);
      measured = c.textHeight;
      return c.textHeight;
    };
    tk::Application->CreateForm(Form1);
    EXPECT_EQ(measured, c.textHeight);
    EXPECT_EQ(Form1->Font.Height, c.fontHeight);
    EXPECT_EQ(Form1->Image1->boundsRect(), c.image1);
    EXPECT_EQ(Form1->Image3->boundsRect(), c.image3);
    // The window and the pictures keep their pixel sizes.
    EXPECT_EQ(Form1->Bounds, tk::Rect::fromSize(193, 166, 285, 289));
    EXPECT_EQ(Form1->Image1->Picture().width(), 103);
    // Image1 alone: the hidden images lie further right and lower.
    EXPECT_EQ(Form1->scrollRange(), (tk::Size{c.image1.right, c.image1.bottom}));
    // The form is scaled while it is read, so each density needs a new one.
    tk::Application->destroyForms();
  }
}

TEST_F(Form1Read, FollowsItsWindowToAScreenOfAnotherDensity) {
  tk::Application->CreateForm(Form1);
  Form1->show(tk::ShowState::Normal);
  const tk::WindowId window = backend->mainWindow();
  // Large enough for the layout at density 192, where Image3 reaches (530, 482).
  backend->postResize(window, 554, 522);
  pump();
  struct Step { int density; int fontHeight; tk::Rect image1; tk::Rect image3; };
  // Out to a dense screen and back: the layout comes back to the pixel.
  const Step steps[] = {
      {192, -22, tk::Rect{64, 32, 274, 242}, tk::Rect{320, 272, 530, 482}},
      {192, -22, tk::Rect{64, 32, 274, 242}, tk::Rect{320, 272, 530, 482}},
      {96, -11, tk::Rect{32, 16, 137, 121}, tk::Rect{160, 136, 265, 241}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.density);
    tk::Event e;
    e.kind = tk::Event::Kind::DensityChanged;
    e.window = window;
    e.code = s.density;
    backend->post(e);
    pump();
    EXPECT_EQ(Form1->Font.Height, s.fontHeight);
    EXPECT_EQ(Form1->Image1->boundsRect(), s.image1);
    EXPECT_EQ(Form1->Image3->boundsRect(), s.image3);
    EXPECT_EQ(Form1->scrollRange(), (tk::Size{s.image1.right, s.image1.bottom}));
    EXPECT_EQ(Form1->Image1->Picture().width(), 103) << "pictures keep their pixel size";
    // Painted again at the new place: the disc's centre pixel, background where it was.
    const tk::PixelImage& screen = backend->record(window).screen;
    // The offset of 51 is the middle of the 103-pixel picture and is not scaled, because only the
    // control's rectangle grows.
    EXPECT_EQ(screen.at(s.image1.left + 51, s.image1.top + 51), tk::makeRgb(255, 0, 0));
  }
  // Routing follows the scaled rectangle: (200, 200) is on Image1 only at 192.
  tk::Event e;
  e.kind = tk::Event::Kind::DensityChanged;
  e.window = window;
  e.code = 192;
  backend->post(e);
  // Posted without a pump in between, so the move must be routed by the layout that the density
  // change just before it has set up.
  backend->postMove(window, 200, 200);
  pump();
  EXPECT_EQ(Form1->Image1->Tag, 1);
}

// Text heights that do not scale in proportion, as real fonts' do not: scaling an already
// rounded layout again drifts by a pixel (1 -> 3 -> 2 put Image1 at 61 instead of 62).
TEST_F(Form1Read, ALayoutAtADensityIsTheFreshOneWhateverDensitiesCameBefore) {
  backend->measure = [](const tk::FontRequest& f) {
    switch (f.height < 0 ? -f.height : f.height) {
      case 14: return 16;
      case 17: return 20;
      case 22: return 25;
      case 33: return 37;
      default: return 13;
    }
  };
  struct Layout { tk::Rect image1, image3; };
  const auto fresh = [&](int density) {
    backend->density = density;
    tk::Application->CreateForm(Form1);
    const Layout l{Form1->Image1->boundsRect(), Form1->Image3->boundsRect()};
    tk::Application->destroyForms();
    return l;
  };
  const std::vector<int> walks[] = {{96, 288, 192}, {288, 192, 288}, {192, 288, 192, 96},
                                    {144, 120, 288, 144, 96, 144}};
  for (const auto& walk : walks) {
    std::vector<Layout> expected;
    for (int density : walk) expected.push_back(fresh(density));
    backend->density = walk[0];
    tk::Application->CreateForm(Form1);
    Form1->show(tk::ShowState::Normal);
    const tk::WindowId window = backend->mainWindow();
    for (std::size_t i = 0; i < walk.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i << " to " << walk[i]);
      if (i > 0) {
        tk::Event e;
        e.kind = tk::Event::Kind::DensityChanged;
        e.window = window;
        e.code = walk[i];
        backend->post(e);
        pump();
      }
      EXPECT_EQ(Form1->Image1->boundsRect(), expected[i].image1);
      EXPECT_EQ(Form1->Image3->boundsRect(), expected[i].image3);
    }
    tk::Application->destroyForms();
  }
}

TEST_F(Form1Read, ARefusedTimerFailsTheFormWithTheWrappedReadError) {
  // Timer1 is started while the form is being read, so refusing it makes the read fail halfway.
  backend->refuseTimers = true;
  try {
    tk::Application->CreateForm(Form1);
    FAIL() << "no error";
  } catch (const tk::EReadError& e) {
    // The timer's own message is kept, with the component and property being read put in front of
    // it.
    EXPECT_EQ(e.message(), "Error reading Timer1.OnTimer: Not enough timers available");
    EXPECT_STREQ(e.kind(), "EReadError");
  }
  // A form that failed to load must leave nothing behind: no global pointer, no main form and no
  // entry in the application's list.
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(tk::Application->mainForm(), nullptr);
  EXPECT_TRUE(tk::Application->components().empty());
  // Nothing was shown, and no window of the form's was ever made.
  for (const auto& [id, w] : backend->windows) EXPECT_TRUE(w.applicationWindow);
}

TEST_F(Form1Read, DestroyingTheFormDestroysItsComponentsAndItsTimer) {
  tk::Application->CreateForm(Form1);
  // Checked first, so that the empty list afterwards means the timer was really removed.
  EXPECT_EQ(backend->timers.size(), 1U);
  tk::Application->destroyForms();
  EXPECT_TRUE(backend->timers.empty());
  EXPECT_TRUE(backend->windows.empty());
  EXPECT_TRUE(tk::Application->components().empty());
}

}  // namespace
