// The operator's password window in virtual time, over the waiting kiosk:
// which typed texts start the exit helper, when the window closes, what a
// paid session does to it, and the passwords file.

#include "shutdown/password.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/scenario.h"

namespace kiosk {
namespace {

using sim::SimPlatform;

constexpr char kDollar = '\xF8';

// A waiting kiosk whose simulated side knows the built-in passwords.
void prepare(sim::SimPlatform& sim) {
  // The simulated side knows what the built-in hashes were made from.
  sim.password_hashes[Password::built_in_hashes()[0]] = "garden moss thin";
  sim.password_hashes[Password::built_in_hashes()[1]] = "gardenmossthin";
  // One dollar buys 60 seconds; the kiosk waits for its first bill.
  sim.put_file("pail.ini", "5\r\n\"00:00:00\",60,100,60\r\n");
}

// The times at which the exit helper was started, each checked for its
// argument and its window style.
std::vector<int64_t> exit_helper_starts(const sim::SimPlatform& sim) {
  std::vector<int64_t> at;
  for (const auto& s : sim.starts)
    if (s.program == sim.path("dolbran.exe")) {
      EXPECT_EQ(s.argument, "DOS");
      EXPECT_EQ(s.style, WindowStyle::hidden);
      at.push_back(s.at_ms);
    }
  return at;
}

class PasswordWindow : public ::testing::Test, public Scenario {
 protected:
  PasswordWindow() { prepare(sim); }

  // What every icon picture's click does.
  void click_at(int64_t ms) {
    sim.at(ms, [this] { forms["password"].show(); });
  }
  // Key by key, one key every 100 ms from `ms`, into the shown window.
  void type_at(int64_t ms, const std::string& keys) {
    for (size_t i = 0; i < keys.size(); ++i)
      sim.at(ms + 100 * static_cast<int64_t>(i), [this, key = keys[i]] {
        ASSERT_TRUE(visible()) << "typing into a window that is not shown";
        Control& text1 = forms["password"].control("Text1");
        text1.set_text(text1.text() + key);
      });
  }
  // A paste, or any change that replaces the whole text at once.
  void set_text_at(int64_t ms, const std::string& text) {
    sim.at(ms, [this, text] { forms["password"].control("Text1").set_text(text); });
  }
  void delete_at(int64_t ms) {
    sim.at(ms, [this] {
      Control& text1 = forms["password"].control("Text1");
      text1.set_text(text1.text().substr(0, text1.text().size() - 1));
    });
  }
  std::vector<int64_t> helper_starts() const { return exit_helper_starts(sim); }
  std::vector<int64_t> ops(const std::string& op) const { return Scenario::ops("password", op); }
  bool visible() { return Scenario::visible("password"); }
  // Text1 as it is now, without loading the window.
  std::string text() {
    Form& f = forms["password"];
    return f.loaded() ? f.control("Text1").text() : "(not loaded)";
  }
};

TEST_F(PasswordWindow, OnlyTheExactPasswordsStartTheHelperAtTheKeyThatCompletesThem) {
  struct Case {
    std::string keys;          // typed key by key
    std::vector<int> at_keys;  // 1-based keystrokes that start the helper
  };
  const std::vector<Case> cases = {
      {"garden moss thin", {16}},
      {"gardenmossthin", {14}},
      {"GARDEN MOSS THIN", {}},
      {"Garden moss thin", {}},
      {" garden moss thin", {}},
      {"garden  moss thin", {}},
      {"garden moss", {}},
      {"garden moss thinx", {16}},  // going on past it starts nothing further
      {"gardenmossthingarden moss thin", {14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    prepare(s);
    s.at(1'000, [&] { f["password"].show(); });
    for (size_t i = 0; i < c.keys.size(); ++i)
      s.at(2'000 + 100 * static_cast<int64_t>(i), [&f, key = c.keys[i]] {
        Control& text1 = f["password"].control("Text1");
        text1.set_text(text1.text() + key);
      });
    s.stop_at(6'000);
    s.run(f);
    std::vector<int64_t> expected;
    for (int key : c.at_keys) expected.push_back(2'000 + 100 * (key - 1));
    EXPECT_EQ(exit_helper_starts(s), expected);
  }
}

TEST_F(PasswordWindow, WholeTextsThatAreNotExactStartNothing) {
  click_at(1'000);
  int64_t t = 2'000;
  for (const char* text :
       {"garden moss thin ", " garden moss thin", "gardenmossthin ", "garden moss thin\t",
        "GardenMossThin", "garden moss thi", "garden moss thin\n", ""}) {
    set_text_at(t, text);
    t += 100;
  }
  run_until(5'000);
  EXPECT_TRUE(helper_starts().empty());
  EXPECT_TRUE(visible());
}

TEST_F(PasswordWindow, AMatchAgainAfterADeleteStartsTheHelperAgain) {
  click_at(1'000);
  type_at(2'000, "garden moss thinx");  // keys at 2.0 s .. 3.6 s
  delete_at(4'000);
  type_at(5'000, "x");
  delete_at(6'000);
  run_until(7'000);
  EXPECT_EQ(helper_starts(), (std::vector<int64_t>{3'500, 4'000, 6'000}));
  // The window, its text and its timer stay as they are.
  EXPECT_TRUE(visible());
  EXPECT_EQ(text(), "garden moss thin");
  EXPECT_EQ(ops("created"), (std::vector<int64_t>{1'000}));
}

TEST_F(PasswordWindow, AWrongTextDoesNothingAndTheWindowClosesThirtySecondsAfterItsLoad) {
  click_at(1'000);
  type_at(2'000, "letmein");
  click_at(40'000);
  run_until(45'000);
  EXPECT_TRUE(helper_starts().empty());
  EXPECT_EQ(ops("destroyed"), (std::vector<int64_t>{31'000}));
  EXPECT_EQ(ops("created"), (std::vector<int64_t>{1'000, 40'000}));
  EXPECT_TRUE(visible());
  EXPECT_EQ(text(), "");
}

TEST_F(PasswordWindow, ASecondClickKeepsTheTextAndTheFirstLoadsThirtySeconds) {
  click_at(1'000);
  type_at(2'000, "gard");
  std::string text_at_second_click;
  click_at(21'000);
  sim.at(21'000, [&] { text_at_second_click = text(); });
  sim.at(30'900, [&] { EXPECT_TRUE(visible()); });
  run_until(32'000);
  EXPECT_EQ(text_at_second_click, "gard");
  EXPECT_EQ(ops("created"), (std::vector<int64_t>{1'000}));
  EXPECT_EQ(ops("destroyed"), (std::vector<int64_t>{31'000}));
  EXPECT_FALSE(forms["password"].loaded());
}

TEST_F(PasswordWindow, TheCloseBoxAndANewClickGiveAnEmptyWindowForThirtySeconds) {
  click_at(1'000);
  type_at(2'000, "garden");
  sim.at(10'000, [&] { forms["password"].unload(); });  // the close box
  click_at(12'000);
  sim.at(41'900, [&] {
    EXPECT_TRUE(visible()) << "the first load's 30 s do not count any more";
    EXPECT_EQ(text(), "");
  });
  run_until(43'000);
  EXPECT_EQ(ops("created"), (std::vector<int64_t>{1'000, 12'000}));
  EXPECT_EQ(ops("destroyed"), (std::vector<int64_t>{10'000, 42'000}));
  EXPECT_EQ(ops("hidden"), (std::vector<int64_t>{10'000, 42'000}));
  EXPECT_TRUE(helper_starts().empty());
}

TEST_F(PasswordWindow, APaidSessionHidesTheShownWindowAtOnceWithItsText) {
  click_at(1'000);
  type_at(2'000, "gard");
  sim.serial_at(5'000, std::string(1, kDollar));
  std::string text_hidden;
  sim.at(20'000, [&] { text_hidden = text(); });
  run_until(35'000);
  ASSERT_TRUE(forms["pail"].state().visible);
  const auto hidden = ops("hidden");
  ASSERT_FALSE(hidden.empty());
  EXPECT_LE(hidden[0], 6'000) << "hidden at the session's start";
  EXPECT_EQ(text_hidden, "gard");
  EXPECT_EQ(ops("shown"), (std::vector<int64_t>{1'000}));
  EXPECT_EQ(ops("destroyed"), (std::vector<int64_t>{31'000}));
}

TEST_F(PasswordWindow, APaidSessionLoadsTheWindowUnseenForThirtySeconds) {
  sim.serial_at(5'000, std::string(1, kDollar));
  run_until(40'000);
  const auto created = ops("created");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(ops("shown").empty());
  EXPECT_EQ(ops("destroyed"), (std::vector<int64_t>{created[0] + 30'000}));
}

TEST_F(PasswordWindow, AMissingHelperChangesNothing) {
  sim.fail(sim::Op::start, sim.path("dolbran.exe"));
  click_at(1'000);
  type_at(2'000, "gardenmossthin");
  run_until(20'000);
  EXPECT_TRUE(helper_starts().empty());
  EXPECT_TRUE(visible());
  EXPECT_EQ(text(), "gardenmossthin");
}

// ---- Checks beside the event loop -------------------------------------------

TEST_F(PasswordWindow, ChecksSlowerThanTheKeysCheckTheNewestTextAndLetTheOperatorIn) {
  sim.slow_work_ms = 1'000;
  click_at(1'000);
  type_at(2'000, "gardenmossthin");  // keys at 2.0 s .. 3.3 s
  run_until(8'000);
  // Checked: the first key's text (2 s .. 3 s), the text as it is at 3 s
  // (eleven keys, 3 s .. 4 s), then the whole password (4 s .. 5 s). The
  // texts typed while a check ran and replaced by a newer one are never hashed.
  EXPECT_EQ(helper_starts(), (std::vector<int64_t>{5'000}));
  EXPECT_EQ(sim.hashes_computed, 3 * 2);
  EXPECT_TRUE(visible());
}

TEST_F(PasswordWindow, EachCompletedPasswordStartsTheHelperOnceWhenItsCheckIsBack) {
  sim.slow_work_ms = 300;
  click_at(1'000);
  type_at(2'000, "gardenmossthin");  // keys at 2.0 s .. 3.3 s
  type_at(3'350, "x");
  delete_at(3'400);  // the password again, before the check of 13 keys is back
  type_at(5'000, "x");
  delete_at(6'000);
  run_until(8'000);
  // The check of the 13 keys ends at 3.5 s; by then the newest text is the
  // password, checked 3.5 s .. 3.8 s. The keys of 3.3 s and 3.35 s were never
  // checked, so the password completed twice in quick succession starts the
  // helper once; completed again at 6 s, once more.
  EXPECT_EQ(helper_starts(), (std::vector<int64_t>{3'800, 6'300}));
}

TEST_F(PasswordWindow, ALateResultStartsNothingOnceTheWindowIsClosedReloadedOrHidden) {
  struct Case {
    const char* what;
    int64_t typed_at;  // the whole password at once, checked for 500 ms
    std::function<void(SimPlatform&, Forms&)> meanwhile;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"nothing happens meanwhile", 2'000, [](SimPlatform&, Forms&) {}, true},
      {"the close box", 2'000,
       [](SimPlatform& s, Forms& f) { s.at(2'200, [&f] { f["password"].unload(); }); }, false},
      {"its own timer", 30'800, [](SimPlatform&, Forms&) {}, false},
      {"closed and opened again", 2'000,
       [](SimPlatform& s, Forms& f) {
         s.at(2'200, [&f] { f["password"].unload(); });
         s.at(2'300, [&f] { f["password"].show(); });
       },
       false},
      {"a paid session starts", 2'000,
       [](SimPlatform& s, Forms&) { s.serial_at(2'100, std::string(1, kDollar)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    prepare(s);
    s.slow_work_ms = 500;
    s.at(1'000, [&f] { f["password"].show(); });
    s.at(c.typed_at, [&f] { f["password"].control("Text1").set_text("gardenmossthin"); });
    c.meanwhile(s, f);
    s.stop_at(33'000);
    s.run(f);
    EXPECT_EQ(!exit_helper_starts(s).empty(), c.starts);
  }
}

TEST_F(PasswordWindow, LoadingTheWindowHashesNothingUntilATextIsChecked) {
  expect_diagnostic("passwords.txt line 50 ignored");
  std::string lines;
  for (int i = 1; i <= 100; ++i) {
    const std::string hash = "$y$line" + std::to_string(i);
    sim.password_hashes[hash] = "secret " + std::to_string(i);
    lines += (i == 50 ? "not a hash" : hash) + "\r\n";
  }
  sim.put_file("passwords.txt", lines);
  sim.serial_at(5'000, std::string(1, kDollar));  // the session loads it unseen
  sim.at(40'000, [&] { EXPECT_EQ(sim.hashes_computed, 0) << "a session start hashed"; });
  click_at(70'000);
  sim.at(75'000, [&] { EXPECT_EQ(sim.hashes_computed, 0) << "opening the window hashed"; });
  set_text_at(76'000, "secret 100");
  run_until(80'000);
  EXPECT_EQ(ops("created").size(), 2u);
  EXPECT_EQ(helper_starts(), (std::vector<int64_t>{76'000}));
  // The broken line is found, and told, when the first text is checked.
  ASSERT_EQ(sim.diagnostics.size(), 1u);
  EXPECT_EQ(sim.diagnostics[0],
            "passwords.txt line 50 ignored: not a yescrypt or SHA-512 hash as mkpasswd makes it");
}

// ---- The passwords file ------------------------------------------------------

TEST_F(PasswordWindow, OnlyTheFirstHundredLinesOfTheFileAreReadAndTheCutIsToldOnce) {
  expect_diagnostic("passwords.txt has more than 100 lines");
  expect_diagnostic("resolved: passwords.txt has more than 100 lines");
  std::string lines;
  for (int i = 1; i <= 5'000; ++i) {
    const std::string hash = "$y$line" + std::to_string(i);
    sim.password_hashes[hash] = "secret " + std::to_string(i);
    lines += hash + "\n";
  }
  sim.put_file("passwords.txt", lines);
  click_at(1'000);
  set_text_at(2'000, "secret 101");
  set_text_at(3'000, "secret 5000");
  set_text_at(4'000, "secret 100");
  click_at(32'000);  // the same file again: nothing new to tell
  set_text_at(33'000, "x");
  sim.at(40'000, [&] { sim.put_file("passwords.txt", lines.substr(0, lines.find("$y$line101"))); });
  click_at(63'000);
  set_text_at(64'000, "secret 100");
  run_until(65'000);
  EXPECT_EQ(helper_starts(), (std::vector<int64_t>{4'000, 64'000}));
  // Three loads and five checks: each load's lines are seen to be hashes
  // once, each check compares with them; the thousands after line 100 never.
  EXPECT_LE(sim.hashes_computed, 3 * 100 + 5 * 100);
  EXPECT_EQ(sim.diagnostics,
            (std::vector<std::string>{
                "passwords.txt has more than 100 lines: the lines after them are ignored",
                "resolved: passwords.txt has more than 100 lines: the lines after them are "
                "ignored"}));
}

TEST_F(PasswordWindow, AFileOfHashesReplacesTheBuiltInPasswordsFromTheNextLoad) {
  expect_diagnostic("passwords.txt holds no password");
  sim.password_hashes["$y$new"] = "new secret";
  sim.put_file("passwords.txt", "$y$new\r\n");
  click_at(1'000);
  set_text_at(2'000, "garden moss thin");
  set_text_at(3'000, "new secret");
  // A change while the window is open counts from its next load.
  sim.at(4'000, [&] { sim.put_file("passwords.txt", ""); });
  set_text_at(5'000, "x");
  set_text_at(6'000, "new secret");
  click_at(32'000);
  type_at(33'000, "new secret");
  set_text_at(35'000, "gardenmossthin");
  run_until(36'000);
  EXPECT_EQ(helper_starts(), (std::vector<int64_t>{3'000, 6'000}));
  ASSERT_EQ(sim.diagnostics.size(), 1u);
  EXPECT_EQ(sim.diagnostics[0], "passwords.txt holds no password: no password is accepted");
}

TEST_F(PasswordWindow, ABrokenLineIsIgnoredAndToldOnceWithoutItsText) {
  expect_diagnostic("passwords.txt line 3 ignored");
  expect_diagnostic("resolved: passwords.txt line 3 ignored");
  sim.password_hashes["$6$good"] = "new secret";
  sim.put_file("passwords.txt", "\r\n  $6$good  \r\ngarden moss thin\r\n\r\n");
  click_at(1'000);
  set_text_at(2'000, "garden moss thin");
  set_text_at(3'000, "new secret");
  click_at(32'000);  // a second load of the same file tells nothing new
  set_text_at(33'000, "x");
  sim.at(50'000, [&] { sim.put_file("passwords.txt", "$6$good\n"); });
  click_at(63'000);
  set_text_at(64'000, "x");  // the lines are known to be hashes at the first check
  run_until(65'000);
  EXPECT_EQ(helper_starts(), (std::vector<int64_t>{3'000}));
  ASSERT_EQ(sim.diagnostics.size(), 2u);
  EXPECT_EQ(sim.diagnostics[0],
            "passwords.txt line 3 ignored: not a yescrypt or SHA-512 hash as mkpasswd makes it");
  EXPECT_EQ(sim.diagnostics[1].rfind("resolved: ", 0), 0u);
  for (const auto& line : sim.journal) EXPECT_EQ(line.find("garden"), std::string::npos) << line;
}

// Files saved by other systems' editors: CR or CR LF line ends, a UTF-8
// byte-order mark before the first line (Notepad). Both built-in hashes stand
// in the file, so each password is accepted only if its line was read whole.
TEST(PasswordFile, AnyLineEndAndALeadingByteOrderMarkAreRead) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string spaced = Password::built_in_hashes()[0];  // "garden moss thin"
  const std::string joined = Password::built_in_hashes()[1];  // "gardenmossthin"
  struct Case {
    const char* what;
    std::string content;
    std::vector<int64_t> starts;  // "garden moss thin" typed at 2000, "gardenmossthin" at 3000
    std::string told;
  };
  const std::vector<Case> cases = {
      {"CR only", spaced + "\r" + joined + "\r", {2'000, 3'000}, ""},
      {"a byte-order mark and CR LF", bom + spaced + "\r\n" + joined + "\r\n", {2'000, 3'000}, ""},
      {"LF, the last line without an end", spaced + "\n" + joined, {2'000, 3'000}, ""},
      {"mixed, with blank lines",
       "\r" + spaced + "\r\n\r\n\n" + joined + "\n\r",
       {2'000, 3'000},
       ""},
      {"a byte-order mark only counts before the first line",
       bom + spaced + "\r" + "garden moss thin\r" + bom + joined + "\r",
       {2'000},
       "passwords.txt line 2, 3 ignored: not a yescrypt or SHA-512 hash as mkpasswd makes it"},
      {"a byte-order mark before a broken first line",
       bom + "not a hash\r\n" + joined + "\r\n",
       {3'000},
       "passwords.txt line 1 ignored: not a yescrypt or SHA-512 hash as mkpasswd makes it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario k;
    SimPlatform& s = k.sim;
    Forms& f = k.forms;
    if (!c.told.empty()) k.expect_diagnostic(c.told);
    prepare(s);
    s.put_file("passwords.txt", c.content);
    s.at(1'000, [&f] { f["password"].show(); });
    s.at(2'000, [&f] { f["password"].control("Text1").set_text("garden moss thin"); });
    s.at(3'000, [&f] { f["password"].control("Text1").set_text("gardenmossthin"); });
    s.stop_at(4'000);
    s.run(f);
    EXPECT_EQ(exit_helper_starts(s), c.starts);
    EXPECT_EQ(s.diagnostics,
              c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
  }
}

TEST_F(PasswordWindow, AnUnreadableFileAcceptsNothingRatherThanTheBuiltInPasswords) {
  expect_diagnostic("passwords.txt cannot be read");
  sim.put_file("passwords.txt", Password::built_in_hashes()[0] + "\n");
  sim.fail(sim::Op::read, "passwords.txt");
  click_at(1'000);
  type_at(2'000, "garden moss thin");
  run_until(5'000);
  EXPECT_TRUE(helper_starts().empty());
  ASSERT_EQ(sim.diagnostics.size(), 1u);
  EXPECT_EQ(sim.diagnostics[0], "passwords.txt cannot be read: no password is accepted");
  EXPECT_TRUE(visible());
}

}  // namespace
}  // namespace kiosk
