// The checks on values from outside the process, without a server: what they believe and
// what they refuse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "toolkit/seam/errors.h"
#include "toolkit/x11/outside.h"
#include "xtest.h"

namespace {

using tk::x11::DisplayName;

TEST(DisplayName, TakesTheFormsXlibKnowsWithDecimalNumbers) {
  struct Case {
    const char* value;
    int display;
    int screen;
  };
  // A missing screen number means 0. The brackets let an IPv6 host contain colons of its own, and
  // 0010 is read as decimal 10, not octal 8. Nine digits are the longest number taken, which
  // always fits a 32-bit int.
  for (const Case& c : {Case{":0", 0, 0}, Case{":12.3", 12, 3}, Case{"unix:5", 5, 0},
                        Case{"unix/:7.1", 7, 1}, Case{"host.example-1:2", 2, 0},
                        Case{"[::1]:3.0", 3, 0}, Case{"localhost:0010", 10, 0},
                        Case{":999999999.999999999", 999999999, 999999999}}) {
    const DisplayName name = tk::x11::parseDisplayName(c.value);
    EXPECT_EQ(name.display, c.display) << c.value;
    EXPECT_EQ(name.screen, c.screen) << c.value;
  }
}

TEST(DisplayName, RefusesEverythingElseNamingTheValue) {
  // Every character is valid in a host, so only the length can cause the refusal.
  const std::string longHost(300, 'h');
  // Signs, spaces, missing digits and trailing text are each refused. 1234567890 would fit an int
  // but has ten digits, so the limit is on length, not on overflow. UNIX/ fails where unix/ passed
  // above, so case matters.
  for (const std::string& value : std::vector<std::string>{":", ":.", ":1.", ":1.-1", ":-1", ":1.+0", ": 1", ":1 ", " :1", ":1.0.0", ":1x",
        ":1.99999999999999999999", ":1234567890", "host", "/tmp/.X11-unix/X0", "h@st:0",
        "UNIX/:0", "/:0", longHost + ":0"}) {
    try {
      tk::x11::parseDisplayName(value.c_str());
      ADD_FAILURE() << "took " << value;
    } catch (const tk::EWindowSystemError& e) {
      // Searching backwards from position 0 can match only at the start, which makes this a
      // starts-with test.
      EXPECT_EQ(e.message().rfind("DISPLAY \"", 0), 0U) << e.message();
      EXPECT_NE(e.message().find("is not a display name"), std::string::npos) << e.message();
    }
  }
  // A null pointer has no value to quote, so the message differs from the one above and is
  // compared whole.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    try {
      tk::x11::parseDisplayName(unset);
      ADD_FAILURE() << "took an unset DISPLAY";
    } catch (const tk::EWindowSystemError& e) {
      EXPECT_EQ(e.message(), "DISPLAY is not set");
    }
  }
}

TEST(Quoted, KeepsPrintableTextAndEscapesTheRest) {
  EXPECT_EQ(tk::x11::quoted("abc:0"), "\"abc:0\"");
  EXPECT_EQ(tk::x11::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Control bytes and bytes above ASCII become two upper-case hex digits, so a terminal sequence
  // in the value cannot act when the message is printed.
  EXPECT_EQ(tk::x11::quoted("\x1b[2J\n\xff"), "\"\\x1B[2J\\x0A\\xFF\"");
  // Text of 70 characters is cut to 64, and the dots stand outside the closing quote so they
  // cannot be taken for part of the value.
  EXPECT_EQ(tk::x11::quoted(std::string(70, 'x')), "\"" + std::string(64, 'x') + "\"...");
}

TEST(AuthorityFile, OnlyAFileThatIsNoRegularFileIsRefused) {
  xtest::TempDir dir;
  const std::string file = (dir.path() / "auth").string();
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // checked.
  std::ofstream(file) << "cookie";
  const std::string fifo = (dir.path() / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer appears, so a program that went on
  // to read this one could hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string home = (dir.path() / "home").string();
  std::filesystem::create_directory(home);
  ASSERT_EQ(mkfifo((home + "/.Xauthority").c_str(), 0600), 0);

  struct Case {
    const char* xauthority;
    const char* home;
    const char* refusal;  // the start of the message; null: taken
  };
  // A missing file is taken, both when named directly and as the .Xauthority of a home that has
  // none. The home directory matters only when XAUTHORITY is null, as the last row shows with the
  // FIFO planted there.
  for (const Case& c : {Case{file.c_str(), nullptr, nullptr},
                        Case{"/nonexistent/auth", nullptr, nullptr},
                        Case{"", home.c_str(), nullptr},  // Xlib reads nothing at all
                        Case{nullptr, nullptr, nullptr},
                        Case{nullptr, dir.path().c_str(), nullptr},
                        Case{"/dev/zero", nullptr, "XAUTHORITY \"/dev/zero\" is not a regular file"},
                        Case{fifo.c_str(), nullptr, "XAUTHORITY \""},
                        Case{dir.path().c_str(), nullptr, "XAUTHORITY \""},
                        Case{nullptr, home.c_str(), "the authority file \""}}) {
    SCOPED_TRACE(std::string(c.xauthority ? c.xauthority : "(unset)") + " " +
                 (c.home ? c.home : "(no home)"));
    try {
      tk::x11::checkAuthorityFile(c.xauthority, c.home);
      EXPECT_EQ(c.refusal, nullptr) << "taken";
    } catch (const tk::EWindowSystemError& e) {
      // Must stop the test here, because the search below would otherwise read through a null
      // pointer.
      ASSERT_NE(c.refusal, nullptr) << e.message();
      EXPECT_EQ(e.message().rfind(c.refusal, 0), 0U) << e.message();
    }
  }
}

TEST(Density, XftDpiIsAPlainNumberWithinTheRange) {
  struct Case {
    const char* text;
    std::optional<int> density;
  };
  // The value is rounded, then held to 24 to 960: 144.5 gives 145, 23.4 falls to 23 and 960.5
  // rises to 961, so both are refused. Blanks around the number are allowed. strtod would accept
  // +96, nan, 1e2, 0x60 and .5, so these rows demand a stricter reader.
  for (const Case& c :
       {Case{"96", 96}, Case{" 120\t", 120}, Case{"144.5", 145}, Case{"144.4", 144},
        Case{"96.", 96}, Case{"24", 24}, Case{"960", 960}, Case{"23.4", {}}, Case{"960.5", {}},
        Case{"0.4", {}}, Case{"0", {}}, Case{"-5", {}}, Case{"+96", {}}, Case{"nan", {}},
        Case{"inf", {}}, Case{"1e2", {}}, Case{"0x60", {}}, Case{"96abc", {}}, Case{"9 6", {}},
        Case{"", {}}, Case{".5", {}}, Case{"1234567", {}}, Case{"144,5", {}}}) {
    EXPECT_EQ(tk::x11::parseDensity(c.text), c.density) << '"' << c.text << '"';
  }
}

TEST(Density, TheScreenSizeGivesItWhenItIsSane) {
  struct Case {
    int pixels, millimetres, density;
  };
  // Density is pixels * 25.4 / millimetres, rounded: 26009.6 / 271 is 95.98 and gives 96, where
  // truncation would give 95. A size of zero or less, or a result as absurd as 26010 for 1 mm or 1
  // for 30000 mm, falls back to 96.
  for (const Case& c : {Case{1024, 260, 100}, Case{1024, 271, 96}, Case{1024, 181, 144},
                        Case{1024, 0, 96}, Case{1024, -3, 96}, Case{1024, 1, 96},
                        Case{1024, 30000, 96}, Case{0, 100, 96}}) {
    EXPECT_EQ(tk::x11::densityFromSize(c.pixels, c.millimetres), c.density)
        << c.pixels << " pixels over " << c.millimetres << " mm";
  }
}

TEST(FrameExtents, AFrameIsFourSidesOfAtMostAQuarterOfTheScreen) {
  const tk::Size screen{1280, 1024};
  using V = std::vector<unsigned long>;
  // All bits set is -1 as a long, and 0xffffffff is -1 in 32 bits. Either would become -1 if
  // narrowed to int before the check and slip under an upper limit.
  const unsigned long minusOne = ~0UL;
  struct Case {
    V values;
    bool taken;
  };
  // The sides come as left, right, top, bottom. A quarter of 1280 is 320 for the first two and a
  // quarter of 1024 is 256 for the others; the limit itself is taken and one more is not. Any
  // count but four is refused.
  for (const Case& c : {Case{V{1, 1, 20, 5}, true}, Case{V{0, 0, 0, 0}, true},
                        Case{V{320, 320, 256, 256}, true}, Case{V{321, 0, 0, 0}, false},
                        Case{V{0, 0, 0, 257}, false}, Case{V{minusOne, 1, 20, 5}, false},
                        Case{V{0xffffffffUL, 1, 20, 5}, false}, Case{V{1, 1, 20}, false},
                        Case{V{1, 1, 20, 5, 5}, false}, Case{V{}, false}}) {
    const auto frame = tk::x11::plausibleFrame(c.values, screen);
    EXPECT_EQ(frame.has_value(), c.taken) << testing::PrintToString(c.values);
    // Without the second condition, a wrongly accepted short list would be indexed past its end
    // below.
    if (frame && c.taken) {
      EXPECT_EQ((*frame)[0], static_cast<int>(c.values[0]));
      EXPECT_EQ((*frame)[3], static_cast<int>(c.values[3]));
    }
  }
}

}  // namespace
