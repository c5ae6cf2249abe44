// The debug log: the two sinks' lines byte for byte (with the time and ids the platform
// answers), their level filters, the file sink's refusal of an existing file, and the
// dispatcher's fan-out in list order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "adapter/log/CDebugOutputLogSink.h"
#include "adapter/log/CFileLogSink.h"
#include "adapter/log/CLogDispatcher.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/PathMap.h"
#include "platform/win32/SystemTime.h"
#include "platform/win32/Win32.h"

namespace {

namespace fs = std::filesystem;

// "[pid][tid][09:05:07 042]" as the stand-ins answer for this thread.
std::string Prefix() {
  // %05u pads to at least five digits, so process 42 prints as [00042]. The second id is that of
  // the calling thread, so the result matches only lines written on the thread that calls this.
  char ids[64];
  std::snprintf(ids, sizeof ids, "[%05u][%05u]", GetCurrentProcessId(), GetCurrentThreadId());
  return std::string(ids) + "[09:05:07 042]";
}

// The clock, the captured debug lines and the file root belong to the whole process, so SetUp puts
// each in a known state and TearDown undoes it; otherwise one test's output would show up in the
// next. The three suites below are aliases of this one fixture.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fields run year, month, day of week, day, hour, minute, second, milliseconds; the last
    // four, 9, 5, 7 and 42, give the time that Prefix() expects.
    ferrowyn::win32::SetFixedLocalTime(SYSTEMTIME{2025, 3, 1, 14, 9, 5, 7, 42});
    ferrowyn::win32::ClearDebugOutput();
    // Saved before the assertion below can leave SetUp, because TearDown runs even then and
    // restores this value.
    previousRoot_ = ferrowyn::win32::FileRoot();
    std::string pattern = (fs::temp_directory_path() / "ferrowyn-log-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the pattern must be writable and is copied to root_
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ferrowyn::win32::SetFileRoot(root_);
  }
  void TearDown() override {
    ferrowyn::win32::SetFixedLocalTime(std::nullopt);
    ferrowyn::win32::ClearDebugOutput();
    ferrowyn::win32::SetFileRoot(previousRoot_);
    fs::remove_all(root_);
  }
  // Drive C: of the sinks' paths is the directory C below root_. Binary mode keeps line feeds and
  // carriage returns as written. A file that cannot be opened reads as an empty string.
  std::string FileText(const char* nameBelowC) const {
    std::ifstream in(root_ / "C" / nameBelowC, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::string> Debug() { return ferrowyn::win32::DebugOutputLines(); }

  fs::path root_;
  fs::path previousRoot_;
};

using DebugSink = LogTest;

TEST_F(DebugSink, WriteLineByteForByte) {
  CDebugOutputLogSink sink("Ferrowyn");
  sink.Write(2, "Engine.cpp", 118, "capture failed");
  EXPECT_EQ(Debug(), std::vector<std::string>{Prefix() + "[Ferrowyn][Engine.cpp@118] capture failed\n"});
}

TEST_F(DebugSink, PassesLevelsUpTo2) {
  CDebugOutputLogSink sink("T");
  // The level doubles as the line number, so each line that comes out tells which level let it
  // pass; 3 and 4 must leave no line.
  for (INT level : {-1, 0, 1, 2, 3, 4}) sink.Write(level, "f", level, "x");
  const std::string p = Prefix() + "[T][f@";
  EXPECT_EQ(Debug(), (std::vector<std::string>{p + "-1] x\n", p + "0] x\n", p + "1] x\n", p + "2] x\n"}));
}

TEST_F(DebugSink, CountAndProgressAtAnyLevelWithoutLineFeed) {
  CDebugOutputLogSink sink("T");
  sink.WriteCount("samples", 5);
  sink.WriteProgress(-3);
  EXPECT_EQ(Debug(), (std::vector<std::string>{"samples count is 5", "Progress is -3"}));
}

TEST_F(DebugSink, AnOverlongLineIsCutAndKeepsItsLineFeed) {
  CDebugOutputLogSink sink("T");
  const std::string text(3000, 'a');
  sink.Write(1, "f", 1, text.c_str());
  ASSERT_EQ(Debug().size(), 1u);
  const std::string line = Debug()[0];
  // The 2047 characters include the line feed. With five-digit ids the prefix takes 28 and
  // "[T][f@1] " takes 9, so 2009 of the 3000 letters survive: the cut falls on the text, not on
  // the prefix.
  EXPECT_EQ(line.size(), 2047u);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.substr(0, Prefix().size()), Prefix());
}

using FileSink = LogTest;

constexpr char kFirst[] = ">>>>>>Quorvat Log Start \n";
// The line feed comes before the carriage return here, and the comparisons depend on that order.
constexpr char kLast[] = ">>>>>>End \n\r";

TEST_F(FileSink, FileHoldsFirstLineTheLinesAndLastLine) {
  {
    // The inner scope decides when the sink is destroyed. The first comparison reads the file
    // while the sink is still open, so both lines must already have reached it; the second finds
    // the last line that destruction adds. Count and progress leave no trace in either.
    CFileLogSink sink("C:/Quorvat.log", TRUE, 0);
    ASSERT_TRUE(sink.HasFile());
    sink.Write(1, "Storage.cpp", 7, "opened");
    sink.Write(4, "Storage.cpp", 9, "closed");
    sink.WriteCount("ignored", 1);
    sink.WriteProgress(50);
    EXPECT_EQ(FileText("Quorvat.log"),
              kFirst + Prefix() + "[Storage.cpp@7] opened\n" + Prefix() + "[Storage.cpp@9] closed\n");
  }
  EXPECT_EQ(FileText("Quorvat.log"),
            kFirst + Prefix() + "[Storage.cpp@7] opened\n" + Prefix() + "[Storage.cpp@9] closed\n" + kLast);
}

TEST_F(FileSink, PassesLevelsFromItsMinimum) {
  {
    CFileLogSink sink("C:\\levels.log", TRUE, 3);
    sink.Write(2, "f", 1, "dropped");
    sink.Write(3, "f", 2, "kept");
  }
  EXPECT_EQ(FileText("levels.log"), kFirst + Prefix() + "[f@2] kept\n" + kLast);
}

TEST_F(FileSink, AnExistingFileIsNeitherOpenedNorTouched) {
  fs::create_directories(root_ / "C");
  // The temporary stream closes at the end of this statement, so the text is complete on disk
  // before the sink meets the file.
  std::ofstream(root_ / "C" / "old.log") << "earlier run";
  {
    CFileLogSink sink("C:/old.log", TRUE, 0);
    EXPECT_FALSE(sink.HasFile());
    sink.Write(5, "f", 1, "nowhere");
  }
  EXPECT_EQ(FileText("old.log"), "earlier run");
}

TEST_F(FileSink, DisabledOrUnnamedSinkCreatesNothing) {
  {
    CFileLogSink disabled("C:/disabled.log", FALSE, 0);
    CFileLogSink unnamed(nullptr, TRUE, 0);
    // Writing to a sink without a file must be harmless, even at a level above its minimum.
    disabled.Write(5, "f", 1, "x");
    unnamed.Write(5, "f", 1, "x");
    EXPECT_FALSE(disabled.HasFile());
    EXPECT_FALSE(unnamed.HasFile());
  }
  EXPECT_FALSE(fs::exists(root_ / "C" / "disabled.log"));
}

TEST_F(FileSink, AnOverlongLineIsCutToTheBufferAndKeepsItsLineFeed) {
  const std::string text(1500, 'b');
  {
    CFileLogSink sink("C:/long.log", TRUE, 0);
    sink.Write(1, "f", 1, text.c_str());
  }
  const std::string all = FileText("long.log");
  const std::string line = all.substr(sizeof kFirst - 1, 1023);
  // sizeof counts the terminating zero of each array, hence the minus ones: 25 + 1023 + 12 = 1060
  // bytes. The 1023 include the line feed, so the cut again shortens the text only.
  EXPECT_EQ(all.size(), (sizeof kFirst - 1) + 1023 + (sizeof kLast - 1));
  EXPECT_EQ(line.back(), '\n');
}

// Records every call, in order, into a journal shared by the sinks of one test.
struct Journal {
  // The vector has no lock of its own; with several threads it relies on the dispatcher letting
  // one call in at a time.
  std::vector<std::string> entries;
  // The number of Write calls now running. overlapped is set once two meet and is not cleared
  // again, so a brief overlap still shows at the end of the test.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
};

// Holds the journal by reference and writes to it even while being destroyed, so the journal must
// outlive the dispatcher that owns the sink. The tests therefore declare it outside the
// dispatcher's scope.
class RecordingSink : public CLogSink {
 public:
  RecordingSink(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
  ~RecordingSink() override { journal_.entries.push_back(name_ + " destroyed"); }
  void Write(INT level, LPCSTR location, INT line, LPCSTR text) override {
    Enter();
    journal_.entries.push_back(name_ + " " + std::to_string(level) + " " + location + "@" + std::to_string(line) + " " +
                               text);
    Leave();
  }
  void WriteCount(LPCSTR name, INT count) override {
    journal_.entries.push_back(name_ + " count " + name + " " + std::to_string(count));
  }
  void WriteProgress(INT progress) override {
    journal_.entries.push_back(name_ + " progress " + std::to_string(progress));
  }

 private:
  void Enter() {
    // fetch_add returns the value before the addition: 0 for a call that is alone, 1 or more when
    // another has entered and not yet left.
    if (journal_.inside.fetch_add(1) != 0) journal_.overlapped = true;
  }
  void Leave() { journal_.inside.fetch_sub(1); }

  std::string name_;
  Journal& journal_;
};

using Dispatcher = LogTest;

TEST_F(Dispatcher, HandsEachCallToEverySinkInListOrder) {
  Journal journal;
  {
    CLogDispatcher dispatcher;
    dispatcher.AddSink(std::make_unique<RecordingSink>("first", journal));
    dispatcher.AddSink(std::make_unique<RecordingSink>("second", journal));
    EXPECT_EQ(dispatcher.SinkCount(), 2u);
    // The sinks take finished text, so the dispatcher has to expand the format before it hands the
    // line on.
    dispatcher.Log(3, "Sensor.cpp", 42, "slot %d of %s", 4, "10");
    dispatcher.Count("templates", 9);
    dispatcher.Progress(75);
  }
  EXPECT_EQ(journal.entries, (std::vector<std::string>{
                                 "first 3 Sensor.cpp@42 slot 4 of 10",
                                 "second 3 Sensor.cpp@42 slot 4 of 10",
                                 "first count templates 9",
                                 "second count templates 9",
                                 "first progress 75",
                                 "second progress 75",
                                 "first destroyed",
                                 "second destroyed",
                             }));
}

TEST_F(Dispatcher, OneLineReachesBothSinksUnderTheirOwnFilters) {
  {
    CLogDispatcher dispatcher;
    dispatcher.AddSink(std::make_unique<CDebugOutputLogSink>("Tag"));
    dispatcher.AddSink(std::make_unique<CFileLogSink>("C:/both.log", TRUE, 2));
    // Level 1 passes the debug sink, which takes up to 2, but not the file sink, which starts at
    // 2; level 3 below does the reverse. The count reaches the debug output alone, as the file
    // sink ignores it.
    dispatcher.Log(1, "a.cpp", 1, "low %s", "level");
    dispatcher.Log(3, "a.cpp", 2, "high");
    dispatcher.Count("n", 2);
  }
  EXPECT_EQ(Debug(), (std::vector<std::string>{Prefix() + "[Tag][a.cpp@1] low level\n", "n count is 2"}));
  // Teardown destroyed the file sink, which wrote its last line.
  EXPECT_EQ(FileText("both.log"), kFirst + Prefix() + "[a.cpp@2] high\n" + kLast);
}

TEST_F(Dispatcher, SinkCallsNeverOverlapAcrossThreads) {
  Journal journal;
  {
    CLogDispatcher dispatcher;
    dispatcher.AddSink(std::make_unique<RecordingSink>("only", journal));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&dispatcher, t] {
        for (int i = 0; i < 100; ++i) dispatcher.Log(t, "t.cpp", i, "thread %d line %d", t, i);
      });
    }
    // Joining inside the scope keeps the dispatcher alive until the last thread has stopped using
    // it, and lets the journal be read afterwards without a lock.
    for (auto& thread : threads) thread.join();
  }
  EXPECT_FALSE(journal.overlapped.load());
  EXPECT_EQ(journal.entries.size(), 401u);  // 400 lines and the destruction
}

TEST(DispatcherInstance, ConcurrentFirstCallsGetTheOneDispatcher) {
  std::vector<CLogDispatcher*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own element of a vector that no longer grows, so the results need no
    // lock.
    threads.emplace_back([&seen, i] { seen[i] = &CLogDispatcher::Instance(); });
  }
  for (auto& thread : threads) thread.join();
  for (CLogDispatcher* dispatcher : seen) EXPECT_EQ(dispatcher, seen[0]);
  // Holds only while no test in this process adds a sink to the shared instance; the tests above
  // build local dispatchers instead.
  EXPECT_EQ(CLogDispatcher::Instance().SinkCount(), 0u) << "nothing registers a sink by itself";
}

}  // namespace
