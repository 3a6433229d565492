// The scenario fixture fails a test on a failure report or an operator
// diagnostic that the test did not declare, and on nothing else.

#include "tests/scenario.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/errors.h"

namespace kiosk {
namespace {

void tell(Scenario& s, const std::string& line) {
  s.sim.platform().diagnostics.problem(line, line);
}
void fail(Scenario& s, const std::string& what) {
  EXPECT_THROW(s.event([&] { throw PlatformError(what); }), sim::ProgramEnded);
}

TEST(ScenarioFixture, AnUndeclaredDiagnosticOrFailureFailsTheTestAndIsListed) {
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        tell(s, "pail.ini holds no rate period");
      },
      "diagnostic: pail.ini holds no rate period");
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        fail(s, "port gone");
      },
      "failure: The kiosk stopped: port gone");
  // A declaration covers only what it names: the other line is still listed.
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        s.expect_diagnostic("log.txt cannot be written");
        s.expect_failure("disk full");
        tell(s, "log.txt cannot be written (disk full)");
        tell(s, "timeleft.txt cannot be written (disk full)");
        fail(s, "disk full");
      },
      "diagnostic: timeleft.txt cannot be written (disk full)");
  // A diagnostic's text does not excuse a failure report, nor the other way round.
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        s.expect_diagnostic("The kiosk stopped");
        fail(s, "port gone");
      },
      "failure: The kiosk stopped: port gone");
}

TEST(ScenarioFixture, DeclaredOnesAndAQuietRunPass) {
  Scenario s;
  s.expect_diagnostic("pail.ini");
  s.expect_failure("port gone");
  tell(s, "pail.ini holds no rate period");
  tell(s, "pail.ini cannot be read");
  fail(s, "port gone");
  EXPECT_TRUE(s.unexpected().empty());

  Scenario quiet;
  quiet.sim.put_file("pail.ini", "5\r\n00:00:00,60,100,60\r\n");
  quiet.run_until(10'000);
  EXPECT_TRUE(quiet.unexpected().empty());
}

}  // namespace
}  // namespace kiosk
