// The password window on the real host with real files and the system's
// libcrypt: the text shows only asterisks, the focus is in it when shown,
// typing starts the exit helper once the key that completes a password is
// checked, the checks never hold up the event loop, and passwords.txt lines
// made by mkpasswd replace the built-in passwords.

#include <crypt.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/qt/dialler.h"
#include "platform/qt/event_loop.h"
#include "platform/qt/files.h"
#include "platform/qt/host.h"
#include "platform/qt/password_hashes.h"
#include "platform/qt/serial.h"
#include "platform/qt/sound.h"
#include "platform/qt/system.h"
#include "platform/qt/x11.h"
#include "shutdown/password.h"
#include "tests/qt/support.h"

namespace kiosk {
namespace {

// A line of passwords.txt as an operator makes it.
std::string mkpasswd(const std::string& method, const std::string& password) {
  QProcess p;
  p.start("mkpasswd", {"-m", QString::fromStdString(method), "-s"});
  p.write(password.data(), static_cast<qint64>(password.size()));
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(10000)) << "mkpasswd (package whois) is needed";
  return p.readAllStandardOutput().trimmed().toStdString();
}

// A hash made by libcrypt itself with a fresh salt of the given method.
std::string gensalt_hash(const char* prefix, unsigned long cost, const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn(prefix, cost, nullptr, 0, setting, sizeof setting), nullptr);
  crypt_data data{};
  const char* hash = crypt_rn(password.c_str(), setting, &data, sizeof data);
  return hash ? hash : "";
}

TEST(CryptPasswordHashes, TheBuiltInHashesAcceptExactlyTheTwoPasswords) {
  CryptPasswordHashes hashes;
  const auto& built_in = Password::built_in_hashes();
  ASSERT_EQ(built_in.size(), 2u);
  for (const auto& hash : built_in) EXPECT_TRUE(hashes.valid(hash)) << hash;
  EXPECT_TRUE(hashes.matches("garden moss thin", built_in[0]));
  EXPECT_TRUE(hashes.matches("gardenmossthin", built_in[1]));
  for (const char* wrong :
       {"GARDEN MOSS THIN", "Garden moss thin", " garden moss thin", "garden moss thin ",
        "garden  moss thin", "garden moss thi", "garden moss thinx", "gardenmossthin ",
        "GardenMossThin", "", "garden\tmoss\tthin"})
    for (const auto& hash : built_in) EXPECT_FALSE(hashes.matches(wrong, hash)) << wrong;
  EXPECT_FALSE(hashes.matches(std::string("gardenmossthin\0x", 16), built_in[1]))
      << "nothing after a NUL is ignored";
  EXPECT_FALSE(hashes.matches("gardenmossthin", built_in[0]));
  EXPECT_FALSE(hashes.matches("garden moss thin", built_in[1]));
}

TEST(CryptPasswordHashes, TakesWholeYescryptAndSha512HashesOnly) {
  CryptPasswordHashes hashes;
  const std::string yescrypt = mkpasswd("yescrypt", "an operator's choice");
  const std::string sha512 = mkpasswd("sha512crypt", "an operator's choice");
  const std::string cheap = gensalt_hash("$y$", 1, "an operator's choice");
  for (const auto& hash : {yescrypt, sha512, cheap}) {
    EXPECT_TRUE(hashes.valid(hash)) << hash;
    EXPECT_TRUE(hashes.matches("an operator's choice", hash)) << hash;
    EXPECT_FALSE(hashes.matches("an operator's choice ", hash)) << hash;
  }
  const std::vector<std::string> not_hashes = {
      "",
      "an operator's choice",  // the password itself, written in the clear
      "$y$",
      "$6$abc$xyz",
      yescrypt.substr(0, yescrypt.size() - 1),
      yescrypt + "A",
      sha512.substr(0, sha512.rfind('$') + 1),
      gensalt_hash("$1$", 0, "an operator's choice"),  // MD5: too weak
      gensalt_hash("", 0, "an operator's choice"),     // traditional DES
  };
  for (const auto& line : not_hashes) {
    EXPECT_FALSE(hashes.valid(line)) << line;
    EXPECT_FALSE(hashes.matches("an operator's choice", line)) << line;
  }
}

struct Started {
  std::string program;
  std::optional<std::string> argument;
  WindowStyle style;
};

class RecordingPrograms : public Programs {
 public:
  void start(const std::string& program, const std::optional<std::string>& argument,
             WindowStyle style) override {
    started.push_back({program, argument, style});
  }
  void start(const std::string& program, const std::vector<std::string>&,
             WindowStyle style) override {
    started.push_back({program, std::nullopt, style});
  }
  void send_keys(const std::string&) override {}
  std::vector<Started> started;
};

class RecordingDiagnostics : public Diagnostics {
 public:
  std::vector<std::string> lines;

 protected:
  void write_line(const std::string& line) override { lines.push_back(line); }
};

// libcrypt's hashes, each comparison made as slow as a costly hash when asked.
class SlowableHashes : public PasswordHashes {
 public:
  bool valid(const std::string& hash) override { return crypt_.valid(hash); }
  bool matches(const std::string& text, const std::string& hash) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
    return crypt_.matches(text, hash);
  }
  std::atomic<int> delay_ms{0};

 private:
  CryptPasswordHashes crypt_;
};

// The real loop, telling whether the newest work given beside it has handed
// its result back, so that a test can wait for the check of what it typed.
// The loop drops an older work still waiting when a newer one comes, so only
// the newest is waited for: a count of every work would never come back down.
class CountingLoop : public EventLoop {
 public:
  explicit CountingLoop(QtEventLoop& real) : real_(real) {}
  void yield() override { real_.yield(); }
  void beside(SlowWork work) override {
    const int number = ++given_;
    real_.beside([this, number, work = std::move(work)] {
      std::function<void()> done = work();
      return [this, number, done = std::move(done)] {
        answered_ = std::max(answered_, number);
        done();
      };
    });
  }
  bool waiting() const { return answered_ < given_; }

 private:
  QtEventLoop& real_;
  int given_ = 0;
  int answered_ = 0;
};

class PasswordOnTheRealHost : public ::testing::Test {
 protected:
  PasswordOnTheRealHost() {
    ensure_app();
    host.attach(forms);
    real_loop.attach(forms);
    forms.add<Password>();
  }
  ~PasswordOnTheRealHost() override {
    forms["password"].unload();
    QCoreApplication::processEvents();
  }

  void write_passwords(const std::string& content) {
    std::ofstream(dir.path().toStdString() + "/passwords.txt") << content;
  }
  QLineEdit* text1() {
    QWidget* w = host.window(forms["password"]);
    return w ? w->findChild<QLineEdit*>("Text1") : nullptr;
  }
  // One key into whatever widget of the window holds the focus.
  void type(QChar c) {
    QWidget* focus = host.window(forms["password"])->focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
  }
  // Types `keys` one by one, each once the check of the one before is back;
  // returns the 1-based keys after which the helper had been started once more.
  std::vector<int> type_all(const std::string& keys) {
    std::vector<int> starting_keys;
    for (size_t i = 0; i < keys.size(); ++i) {
      const size_t before = programs.started.size();
      type(QChar::fromLatin1(keys[i]));
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (loop.waiting() && std::chrono::steady_clock::now() < give_up) loop.yield();
      EXPECT_FALSE(loop.waiting()) << "a check did not come back";
      if (programs.started.size() > before) starting_keys.push_back(static_cast<int>(i) + 1);
    }
    return starting_keys;
  }

  QTemporaryDir dir;
  QtSystem system{dir.path().toStdString()};
  QtFiles files;
  RecordingDiagnostics diagnostics;
  RecordingPrograms programs;
  QtSerialPort serial{diagnostics, dir.path().toStdString()};
  X11 x11;
  QtDialler dialler{x11};
  QtSound sound{"/nonexistent-drive-c"};
  SlowableHashes hashes;  // before the loop, whose worker may still be hashing as it ends
  QtEventLoop real_loop;
  CountingLoop loop{real_loop};
  QtFormHost host{x11};
  Platform platform{system, files, programs, serial,      dialler,
                    sound,  loop,  host,     diagnostics, hashes};
  Forms forms{platform};
};

TEST_F(PasswordOnTheRealHost, TypingIntoTheFocusedMaskedTextStartsTheHelperAtTheLastKey) {
  forms["password"].show();
  QWidget* w = host.window(forms["password"]);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "password");
  EXPECT_EQ(w->geometry(), QRect(402, 403, 235, 73));  // 6030, 6045, 3525 x 1095 twips
  EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  ASSERT_NE(text1(), nullptr);
  EXPECT_EQ(w->focusWidget(), text1()) << "the focus is in Text1 when shown";

  EXPECT_EQ(type_all("gardenmossthin"), std::vector<int>{14});
  EXPECT_EQ(text1()->displayText(), QString(14, '*'));
  EXPECT_EQ(text1()->text(), "gardenmossthin");
  ASSERT_EQ(programs.started.size(), 1u);
  EXPECT_EQ(programs.started[0].program, system.program_dir() + "\\dolbran.exe");
  EXPECT_EQ(programs.started[0].argument, "DOS");
  EXPECT_EQ(programs.started[0].style, WindowStyle::hidden);
  EXPECT_TRUE(diagnostics.lines.empty());
}

TEST_F(PasswordOnTheRealHost, ALineMadeByMkpasswdReplacesTheBuiltInPasswords) {
  write_passwords("\n" + mkpasswd("yescrypt", "new one") + "\nnew one\n");
  forms["password"].show();
  EXPECT_TRUE(type_all("garden moss thin").empty());
  forms["password"].control("Text1").set_text("");
  EXPECT_EQ(type_all("new one"), std::vector<int>{7});
  ASSERT_EQ(diagnostics.lines.size(), 1u);
  EXPECT_NE(diagnostics.lines[0].find("passwords.txt line 3 ignored"), std::string::npos);
  EXPECT_EQ(diagnostics.lines[0].find("new one"), std::string::npos)
      << "a line is never told: it may be a password in the clear";
}

// As Notepad saves it (a byte-order mark, CR LF) and with CR line ends.
TEST_F(PasswordOnTheRealHost, AFileSavedByAnotherSystemsEditorIsReadLineByLine) {
  const std::string yescrypt = mkpasswd("yescrypt", "one");
  const std::string sha512 = mkpasswd("sha512crypt", "two");
  const std::pair<const char*, std::string> files[] = {
      {"byte-order mark, CR LF", "\xEF\xBB\xBF" + yescrypt + "\r\n" + sha512 + "\r\n"},
      {"CR", yescrypt + "\r" + sha512 + "\r"},
  };
  for (const auto& [what, content] : files) {
    SCOPED_TRACE(what);
    write_passwords(content);
    for (const char* password : {"one", "two"}) {
      forms["password"].show();
      EXPECT_EQ(type_all(password), std::vector<int>{3}) << password;
      forms["password"].unload();
    }
  }
  EXPECT_EQ(programs.started.size(), 4u);
  EXPECT_TRUE(diagnostics.lines.empty());
}

TEST_F(PasswordOnTheRealHost, TheWindowAnswersAtOnceWhileSlowChecksRunAndTheNewestTextLetsIn) {
  hashes.delay_ms = 300;  // a check of the two built-in hashes takes 600 ms
  forms["password"].show();
  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  for (char key : std::string("gardenmossthin")) {
    const auto start = Clock::now();
    type(QChar::fromLatin1(key));
    QCoreApplication::processEvents();
    longest = std::max(longest, Clock::now() - start);
  }
  EXPECT_LT(longest, std::chrono::milliseconds(50)) << "a key waited for a check";
  EXPECT_TRUE(programs.started.empty()) << "started before its check could end";
  // Checks of texts typed while one ran were dropped; the newest is checked.
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (programs.started.empty() && Clock::now() < give_up) loop.yield();
  ASSERT_EQ(programs.started.size(), 1u);
  EXPECT_EQ(programs.started[0].argument, "DOS");
  const auto settle = Clock::now() + std::chrono::milliseconds(1500);
  while (Clock::now() < settle) loop.yield();
  EXPECT_EQ(programs.started.size(), 1u) << "started more than once";
}

}  // namespace
}  // namespace kiosk
