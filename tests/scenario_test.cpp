// The scenario fixture fails a test on a failure report or an operator
// diagnostic that the test did not declare, on one that it expected and that
// never came, and on nothing else.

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
        s.allow_diagnostic("The kiosk stopped");
        fail(s, "port gone");
      },
      "failure: The kiosk stopped: port gone");
}

// A fault injected where nothing uses it leaves the expected line out.
TEST(ScenarioFixture, AnExpectedDiagnosticOrFailureThatNeverComesFailsTheTestAndIsListed) {
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        s.sim.put_file("pail.ini", "5\r\n00:00:00,60,100,60\r\n");
        s.sim.fail(sim::Op::read, "pail.inii");
        s.expect_diagnostic("pail.ini cannot be read");
        s.run_until(10'000);
      },
      "never reported:\n  diagnostic: pail.ini cannot be read");
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        s.expect_failure("port gone");
      },
      "never reported:\n  failure: port gone");
  // Only what did not come is listed.
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        s.expect_diagnostic("log.txt cannot be written");
        s.expect_diagnostic("timeleft.txt cannot be written");
        tell(s, "log.txt cannot be written (disk full)");
      },
      "never reported:\n  diagnostic: timeleft.txt cannot be written");
  // A failure report does not bring a diagnostic of its text, nor the other way round.
  EXPECT_NONFATAL_FAILURE(
      {
        Scenario s;
        s.allow_failure("port gone");
        s.expect_diagnostic("The kiosk stopped");
        fail(s, "port gone");
      },
      "never reported:\n  diagnostic: The kiosk stopped");
}

TEST(ScenarioFixture, DeclaredOnesAndAQuietRunPass) {
  Scenario s;
  s.expect_diagnostic("pail.ini");
  s.expect_failure("port gone");
  tell(s, "pail.ini holds no rate period");
  tell(s, "pail.ini cannot be read");
  fail(s, "port gone");
  EXPECT_TRUE(s.unexpected().empty());
  EXPECT_TRUE(s.missing().empty());

  // What may come passes whether it comes or not.
  Scenario allowed;
  allowed.allow_diagnostic("log.txt cannot be written");
  allowed.allow_diagnostic("timeleft.txt cannot be written");
  allowed.allow_failure("port gone");
  allowed.allow_failure("disk full");
  tell(allowed, "log.txt cannot be written (disk full)");
  fail(allowed, "disk full");
  EXPECT_TRUE(allowed.unexpected().empty());
  EXPECT_TRUE(allowed.missing().empty());

  Scenario quiet;
  quiet.sim.put_file("pail.ini", "5\r\n00:00:00,60,100,60\r\n");
  quiet.run_until(10'000);
  EXPECT_TRUE(quiet.unexpected().empty());
}

}  // namespace
}  // namespace kiosk
