/*
 * Checks the texts and titles of the error boxes. The startup text is built either from explicit
 * parts, which allows exact comparison, or from a live exception, where the address varies and
 * just the beginning is compared. The handler text has its own rule for the closing dot.
 */
#include "toolkit/seam/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct StartupCase {
  const char* message;
  const char* expected;
};

TEST(StartupBoxText, FormatsKindModuleAddressAndDot) {
  // The address is padded to eight upper-case hexadecimal digits, so 0x1A2B3 becomes 0001A2B3. A
  // message already ending in a dot gets no second one, and an empty message stays empty.
  const StartupCase cases[] = {
      {"Error reading Timer1.OnTimer: Not enough timers available",
       "Exception EReadError in module hover at 0001A2B3.\r\n"
       "Error reading Timer1.OnTimer: Not enough timers available.\r\n"},
      {"Ends in a dot.", "Exception EReadError in module hover at 0001A2B3.\r\nEnds in a dot.\r\n"},
      {"", "Exception EReadError in module hover at 0001A2B3.\r\n\r\n"},
      {"Why?", "Exception EReadError in module hover at 0001A2B3.\r\nWhy?.\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tk::startupBoxText("EReadError", "hover", 0x1A2B3, c.message), c.expected)
        << c.message;
}

TEST(StartupBoxText, IsCutTo1023Characters) {
  // The cut applies to the finished text, heading included, so the heading survives and the long
  // message loses its tail.
  std::string text = tk::startupBoxText("EReadError", "hover", 0, std::string(5000, 'x'));
  EXPECT_EQ(text.size(), 1023U);
  EXPECT_EQ(text.substr(0, 10), "Exception ");
  EXPECT_EQ(tk::boxTitle(std::string(100, 't')).size(), 63U);
  EXPECT_EQ(tk::boxTitle("Application Error"), "Application Error");
}

// The module is named as its file is: with the suffix where the system gives one.
#ifdef _WIN32
#define UNIT_TESTS_MODULE "unit_tests.exe"
#else
#define UNIT_TESTS_MODULE "unit_tests"
#endif

TEST(StartupBoxText, NamesTheRaisingModuleAndAForeignKind) {
  try {
    throw tk::EOutOfResources("Not enough timers available");
  } catch (const tk::Exception& e) {
    std::string text = tk::startupBoxText(e);
    // rfind with position 0 tests for a prefix. The text stops before the address, which differs
    // between builds.
    EXPECT_EQ(text.rfind("Exception EOutOfResources in module " UNIT_TESTS_MODULE " at ", 0), 0U) << text;
    EXPECT_NE(tk::locateCode(e.raisedAt()).offset, 0U);
  }
  // An exception from outside the toolkit carries no raise address, so zeros are shown, and its
  // kind is the qualified class name.
  std::string foreign = tk::startupBoxText(std::runtime_error("boom"));
  EXPECT_EQ(foreign.rfind("Exception std::runtime_error in module " UNIT_TESTS_MODULE
                         " at 00000000.", 0), 0U)
      << foreign;
}

TEST(HandlerBoxText, AppendsADotOnlyAfterCharactersAboveIt) {
  // Above means a higher character code than the dot's 46: the slash is 47 and gets a dot, as do
  // digits, letters and the question mark. The minus (45), closing parenthesis (41) and
  // exclamation mark (33) do not.
  const std::pair<const char*, const char*> cases[] = {
      {"Out of memory", "Out of memory."}, {"Code 7", "Code 7."},    {"Really?", "Really?."},
      {"Stop!", "Stop!"},                  {"(see log)", "(see log)"}, {"Done.", "Done."},
      {"a-", "a-"},                        {"", ""},                    {"50/", "50/."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tk::handlerBoxText(in), out) << in;
}

}  // namespace
