// The README's installation: `cmake --install` into a program directory, then
// the kiosk desktop started from there on a display of its own, as a display
// manager would start it at login. It installs this test's own build, or the
// build named by KIOSK_INSTALL_BUILD_DIR: the test command names its Release
// build there, the configuration the README installs.

#include <sys/stat.h>

#include <cstdlib>

#include "tests/e2e/fixture.h"

namespace e2e {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(InstallTest, TheInstalledKioskDesktopRunsFromItsProgramDirectory) {
  if (std::system("command -v Xvfb >/dev/null && command -v openbox >/dev/null") != 0)
    GTEST_SKIP() << "needs Xvfb and openbox";
  Kiosk kiosk(Build{KIOSK_EXE, KIOSK_BUILD_DIR});  // ends everything tagged with its directory
  const std::string prefix = kiosk.path("installed");
  const std::string tag = "KIOSK_E2E_TAG=" + kiosk.dir();
  const char* named_build = std::getenv("KIOSK_INSTALL_BUILD_DIR");
  const std::string build = named_build && *named_build ? named_build : KIOSK_BUILD_DIR;
  ASSERT_EQ(std::system((quoted(KIOSK_CMAKE) + " --install " + quoted(build) + " --prefix " +
                         quoted(prefix) + " >" + quoted(kiosk.path("install.log")))
                            .c_str()),
            0)
      << read_file(kiosk.path("install.log"));

  for (const char* file : {"TWtime32.exe", "desktop/openbox-rc.xml", "desktop/kiosk-session"}) {
    struct stat st {};
    ASSERT_EQ(stat((prefix + "/" + file).c_str(), &st), 0) << file;
    if (std::string(file) != "desktop/openbox-rc.xml") {
      EXPECT_TRUE(st.st_mode & S_IXUSR) << file;
    }
  }
  EXPECT_NE(read_file(prefix + "/desktop/kiosk.desktop")
                .find("\nExec=" + prefix + "/desktop/kiosk-session\n"),
            std::string::npos)
      << read_file(prefix + "/desktop/kiosk.desktop");

  // The operator's files: a rate table and the helpers (they record their
  // starts in the test's directory).
  write_file(prefix + "/pail.ini", rate_table(5, 10));
  for (const char* helper :
       {"vorlund.exe", "quessin.exe", "pembril.exe", "tasgrove.exe", "z.exe"}) {
    write_file(prefix + "/" + helper, kiosk.read(helper));
    chmod((prefix + "/" + helper).c_str(), 0755);
  }

  // A display of its own, then the session script as a display manager runs it.
  const std::string display_file = kiosk.path("display");
  ASSERT_EQ(std::system(("env " + tag + " Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp " +
                         "-noreset 3>" + quoted(display_file) + " >/dev/null 2>&1 &")
                            .c_str()),
            0);
  std::string display;
  ASSERT_TRUE(wait_until(
      [&] {
        display = read_file(display_file);
        return !display.empty() && display.back() == '\n';
      },
      kDeadline))
      << "Xvfb did not start";
  display = ":" + display.substr(0, display.size() - 1);
  ASSERT_EQ(std::system(("cd / && env -u QT_QPA_PLATFORM " + tag + " DISPLAY=" + display + " " +
                         quoted(prefix + "/desktop/kiosk-session") + " >" +
                         quoted(kiosk.path("session.out")) + " 2>&1 &")
                            .c_str()),
            0);

  EXPECT_TRUE(wait_until(
      [&] {
        return kiosk.start_lines() ==
               std::vector<std::string>{"vorlund.exe", "quessin.exe", "pembril.exe"};
      },
      kDeadline))
      << "the installed kiosk did not start its helpers:\n"
      << read_file(kiosk.path("session.out"));
  // Its program directory is where it was installed: a lock file there.
  EXPECT_TRUE(file_exists(prefix + "/.kiosk.lock"));
}

}  // namespace
}  // namespace e2e
