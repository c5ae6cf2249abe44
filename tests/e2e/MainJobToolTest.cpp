// The main job as a user runs it: enrol in one run and identify, verify, list and delete in
// the next ones from the state the home kept, with the device's own table (ferrowyn
// templates) showing what reached the chip; a duplicate and a full device refused; a lost
// database file that costs no template; and the demo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "tests/support/ToolRun.h"

namespace {

using ferrowyn::testing::RunTool;
using ferrowyn::testing::ToolRun;

constexpr char kAlice[] = "S-1-5-21-11-22-33-1001";
constexpr char kBob[] = "S-1-5-21-11-22-33-1002";

class MainJob : public ::testing::Test {
 protected:
  void SetUp() override { home_ = std::filesystem::temp_directory_path() / ("ferrowyn-e2e-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { std::filesystem::remove_all(home_); }

  ToolRun Run(const std::string& arguments) { return RunTool(arguments + " --home '" + home_.string() + "'"); }
  std::string Value(const ToolRun& run, const std::string& key) {
    return run.values.count(key) ? run.values.at(key) : "";
  }

  std::filesystem::path home_;
};

TEST_F(MainJob, EnrolledInOneRunIdentifiedVerifiedListedAndDeletedInTheNext) {
  const ToolRun enrolled = Run(std::string("enroll --account ") + kAlice + " --finger 2 --bridge finger=7");
  ASSERT_EQ(enrolled.exitStatus, 0) << enrolled.output;
  EXPECT_EQ(Value(enrolled, "result"), "enrolled");
  EXPECT_EQ(Value(enrolled, "samples"), "12");
  // The chip holds the template in its first slot, under finger 2.
  const ToolRun table = Run("templates");
  EXPECT_EQ(Value(table, "used"), "1") << table.output;
  EXPECT_NE(Value(table, "slot0").find("sub_factor=2"), std::string::npos) << table.output;

  const ToolRun identified = Run("identify --bridge finger=7");
  EXPECT_EQ(identified.exitStatus, 0) << identified.output;
  EXPECT_EQ(Value(identified, "account"), kAlice);
  EXPECT_EQ(Value(identified, "finger"), "2");
  EXPECT_EQ(Run(std::string("verify --account ") + kAlice + " --finger 2 --bridge finger=7").exitStatus, 0);
  EXPECT_EQ(Run(std::string("verify --account ") + kBob + " --bridge finger=7").exitStatus, 1);

  const ToolRun listed = Run("list");
  EXPECT_EQ(Value(listed, "count"), "1") << listed.output;
  EXPECT_NE(listed.output.find(std::string("account=") + kAlice + " finger=2 kind=account"), std::string::npos);

  const ToolRun deleted = Run(std::string("delete --account ") + kAlice + " --finger 2");
  EXPECT_EQ(deleted.exitStatus, 0) << deleted.output;
  EXPECT_EQ(Value(Run("templates"), "used"), "0");
  EXPECT_EQ(Value(Run("identify --bridge finger=7"), "result"), "no-match");
  EXPECT_EQ(Value(Run("list"), "count"), "0");
}

TEST_F(MainJob, ADuplicateAndAFullDeviceAreRefused) {
  ASSERT_EQ(Run(std::string("enroll --account ") + kAlice + " --finger 1 --bridge capacity=2 --bridge finger=7").exitStatus, 0);
  // The same finger for another account: refused with the owner's account and finger.
  const ToolRun duplicate = Run(std::string("enroll --account ") + kBob + " --finger 4 --bridge finger=7");
  EXPECT_EQ(duplicate.exitStatus, 1) << duplicate.output;
  EXPECT_EQ(Value(duplicate, "result"), "duplicate");
  EXPECT_EQ(Value(duplicate, "account"), kAlice);
  EXPECT_EQ(Value(duplicate, "finger"), "1");
  // The account's finger again: refused before the chip is asked.
  EXPECT_EQ(Value(Run(std::string("enroll --account ") + kAlice + " --finger 1 --bridge finger=8"), "result"), "duplicate");
  ASSERT_EQ(Run(std::string("enroll --account ") + kBob + " --finger 1 --bridge finger=8").exitStatus, 0);
  const ToolRun full = Run(std::string("enroll --account ") + kBob + " --finger 2 --bridge finger=9");
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(Value(full, "result"), "full") << full.output;
  EXPECT_EQ(Value(full, "meaning"), "WINBIO_E_DATABASE_FULL");
  EXPECT_EQ(Value(Run("templates"), "used"), "2");
}

TEST_F(MainJob, ALostDatabaseFileCostsNoTemplate) {
  ASSERT_EQ(Run(std::string("enroll --account ") + kAlice + " --finger 1 --bridge finger=7").exitStatus, 0);
  std::filesystem::remove_all(home_ / "root" / "C" / "WinBioDatabases");
  // No database is made over the device's templates unasked.
  const ToolRun refused = Run(std::string("enroll --account ") + kBob + " --finger 1 --bridge finger=8");
  EXPECT_EQ(refused.exitStatus, 1) << refused.output;
  EXPECT_EQ(Value(Run("templates"), "used"), "1");
  EXPECT_EQ(Value(Run("identify --bridge finger=7"), "result"), "match");
  // Asked: the database is made and the templates go.
  EXPECT_EQ(Value(Run("db create --purge"), "result"), "created");
  EXPECT_EQ(Value(Run("templates"), "used"), "0");
}

TEST_F(MainJob, EraseEmptiesDatabaseAndDevice) {
  ASSERT_EQ(Run(std::string("enroll --account ") + kAlice + " --finger 1 --bridge finger=7").exitStatus, 0);
  const ToolRun erased = Run("db erase");
  EXPECT_EQ(erased.exitStatus, 0) << erased.output;
  EXPECT_EQ(Value(erased, "result"), "erased");
  EXPECT_EQ(Value(Run("templates"), "used"), "0");
  EXPECT_EQ(Value(Run("list"), "count"), "0");
  EXPECT_EQ(Value(Run("db create"), "result"), "exists");
  ASSERT_EQ(Run(std::string("enroll --account ") + kAlice + " --finger 1 --bridge finger=7").exitStatus, 0);
}

TEST_F(MainJob, ADamagedDatabaseFileCostsNoTemplate) {
  ASSERT_EQ(Run(std::string("enroll --account ") + kAlice + " --finger 1 --bridge finger=7").exitStatus, 0);
  const auto folder = home_ / "root" / "C" / "WinBioDatabases";
  ASSERT_FALSE(std::filesystem::is_empty(folder));
  for (const auto& file : std::filesystem::directory_iterator(folder)) std::filesystem::resize_file(file.path(), 100);
  // The unit does not open a database it cannot read whole, and deletes nothing.
  EXPECT_EQ(Run("list").exitStatus, 1);
  EXPECT_EQ(Run(std::string("delete --account ") + kAlice).exitStatus, 1);
  EXPECT_EQ(Value(Run("templates"), "used"), "1");
  EXPECT_EQ(Value(Run("identify --bridge finger=7"), "account"), kAlice);
}

// Two hosts share a host-bound device (one bridge state), each with a home of its own.
TEST_F(MainJob, AHostBoundDeviceUsedFromASecondHostKeepsTheFirstHostsTemplates) {
  const std::filesystem::path other = home_.string() + "-other";
  const std::string device = " --bridge state-file='" + (home_.string() + ".device") + "' --bridge host-binding=on";
  const std::string hostA = " --smbios configured --smbios-uuid 00112233-4455-6677-8899-aabbccddee01 --home '" +
                            home_.string() + "'";
  const std::string hostB = " --smbios configured --smbios-uuid 00112233-4455-6677-8899-aabbccddee02 --home '" +
                            other.string() + "'";
  ASSERT_EQ(RunTool(std::string("enroll --account ") + kAlice + " --finger 1 --bridge finger=7" + device + hostA).exitStatus, 0);
  // The second host makes its database although the device holds the first host's template.
  const ToolRun second = RunTool(std::string("enroll --account ") + kBob + " --finger 1 --bridge finger=8" + device + hostB);
  EXPECT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_EQ(Value(RunTool("list" + device + hostB), "count"), "1");
  EXPECT_EQ(Value(RunTool("templates" + device + hostB), "used"), "2");
  // Back on the first host: its template and record are still there.
  const ToolRun first = RunTool("list" + device + hostA);
  EXPECT_EQ(Value(first, "count"), "1") << first.output;
  EXPECT_NE(first.output.find(kAlice), std::string::npos);
  EXPECT_EQ(Value(RunTool("templates" + device + hostA), "used"), "2");
  std::filesystem::remove_all(other);
  std::filesystem::remove(home_.string() + ".device");
}

TEST_F(MainJob, SecureEnrolmentIsIdentifiedAuthenticatedInTheNextRun) {
  const ToolRun enrolled = Run(std::string("enroll --secure --account ") + kAlice + " --finger 3 --bridge finger=7");
  ASSERT_EQ(enrolled.exitStatus, 0) << enrolled.output;
  EXPECT_EQ(Value(enrolled, "secure"), "1");
  const ToolRun identified = Run("identify --secure --bridge finger=7");
  EXPECT_EQ(identified.exitStatus, 0) << identified.output;
  EXPECT_EQ(Value(identified, "authenticated"), "1");
  EXPECT_EQ(Value(identified, "account"), kAlice);
  EXPECT_EQ(Value(identified, "finger"), "3");
  EXPECT_EQ(Value(Run(std::string("delete --account ") + kAlice), "result"), "deleted");
  EXPECT_EQ(Value(Run("identify --secure --bridge finger=7"), "result"), "no-match");
}

TEST(MainJobDemo, RunsTheWholeStoryAsExpected) {
  const ToolRun demo = RunTool("demo");
  EXPECT_EQ(demo.exitStatus, 0) << demo.output;
  EXPECT_EQ(demo.values.count("demo") ? demo.values.at("demo") : "", "passed") << demo.output;
}

TEST(MainJobCommandLine, RefusesWhatItCannotDo) {
  for (const char* arguments : {"enroll", "enroll --finger any", "enroll --finger 11", "delete --all --account S-1-5-21-1-2-3-4",
                                "db", "db drop", "db erase --purge", "list --finger 2", "demo --home /tmp/x"})
    EXPECT_EQ(RunTool(arguments).exitStatus, 2) << arguments;
}

}  // namespace
