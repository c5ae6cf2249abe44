// Misuse of the framework stops the process with a message naming the call and the fault,
// as the framework's verifier would: one row per misuse.
#include <gtest/gtest.h>

#include <atomic>

#include "WdfTestDriver.h"
#include "platform/win32/Win32.h"

namespace {

using namespace wdftest;

// Gives this file its own accessor for the driver's DeviceContext, which is found by type name;
// CompleteAfterForward reaches the sequential queue through it.
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DeviceContext, TestSideContext)

void OnCancel(WDFREQUEST request) { WdfRequestComplete(request, STATUS_CANCELLED); }

// Brings the tiny driver up with the hooks `arrange` sets, sends one request with `code`
// and waits for it. Each case makes the driver misuse the framework somewhere on the way.
void Run(const std::function<void(Harness&)>& arrange, ULONG code, const std::function<void(Harness&)>& after = {}) {
  Harness h;
  arrange(h);
  if (!h.Bring()) return;
  HANDLE file = h.Open();
  // Eight bytes of output: the row that reports 9 bytes of information relies on this size.
  Call call(8);
  call.Send(file, code);
  if (after) after(h);
  // The wait is bounded so that a misuse that goes unnoticed ends in a return, which fails the
  // death test, rather than in a hang.
  call.Wait(std::chrono::seconds(5));
  CloseHandle(file);
}

// The sequential queue holds a first request; the default queue forwards a second one
// there, where it waits, and then completes it all the same.
void CompleteAfterForward() {
  Harness h;
  // The handler keeps the request without completing it, so the one-at-a-time queue stays occupied
  // and the second request has to wait there.
  h.hooks.sequentialIo = [](WDFREQUEST, std::size_t, std::size_t, ULONG) { Current().log.Add("held"); };
  h.hooks.defaultIo = [](WDFREQUEST r, std::size_t, std::size_t, ULONG) {
    WDFQUEUE sequential = TestSideContext(WdfIoQueueGetDevice(WdfRequestGetIoQueue(r)))->sequentialQueue;
    if (NT_SUCCESS(WdfRequestForwardToIoQueue(r, sequential))) WdfRequestComplete(r, STATUS_SUCCESS);
  };
  if (!h.Bring()) return;
  HANDLE file = h.Open();
  Call held;
  held.Send(file, kCodeSequential);
  // Without this wait the second request could reach the sequential queue first and be presented
  // instead of waiting.
  h.log.WaitFor("held");
  Call second;
  second.Send(file, kCodeDefault);
  second.Wait(std::chrono::seconds(5));
  CloseHandle(file);
}

// One row: run must end the process, and message is a regular expression searched for in its error
// output, hence the wildcard for handles and the escaped parentheses.
struct Misuse {
  const char* name;
  std::function<void()> run;
  const char* message;
};

// Only installs the hook; nothing is completed here. The handler is captured by value because the
// hook runs after this function has returned.
void Complete(Harness& h, std::function<void(WDFREQUEST)> handler) {
  h.hooks.defaultIo = [handler](WDFREQUEST request, std::size_t, std::size_t, ULONG) { handler(request); };
}

const Misuse kMisuses[] = {
    {"DoubleCompletion",
     [] {
       Run([](Harness& h) {
         Complete(h, [](WDFREQUEST r) {
           WdfRequestComplete(r, STATUS_SUCCESS);
           WdfRequestComplete(r, STATUS_SUCCESS);
         });
       }, kCodeDefault);
     },
     "WdfRequestComplete: WDFREQUEST .* was already completed"},
    {"InformationLongerThanOutput",
     [] {
       Run([](Harness& h) { Complete(h, [](WDFREQUEST r) { WdfRequestCompleteWithInformation(r, STATUS_SUCCESS, 9); }); },
           kCodeDefault);
     },
     "WdfRequestCompleteWithInformation: information 9 is more than the output buffer's 8 bytes"},
    {"CompletingACancelableRequest",
     [] {
       Run([](Harness& h) {
         Complete(h, [](WDFREQUEST r) {
           // The cancel routine may claim a marked request at any moment, so it has to be unmarked
           // before completion; leaving that out is the misuse.
           WdfRequestMarkCancelable(r, OnCancel);
           WdfRequestComplete(r, STATUS_SUCCESS);
         });
       }, kCodeDefault);
     },
     "WdfRequestComplete: request .* is still cancelable"},
    {"ForwardingACancelableRequest",
     [] {
       Run([](Harness& h) {
         Complete(h, [](WDFREQUEST r) {
           WdfRequestMarkCancelable(r, OnCancel);
           WdfRequestForwardToIoQueue(r, WdfRequestGetIoQueue(r));
         });
       }, kCodeDefault);
     },
     "WdfRequestForwardToIoQueue: request .* is cancelable"},
    {"TouchingARequestAfterStopAcknowledge",
     [] {
       Run([](Harness& h) {
         h.hooks.sequentialIo = [](WDFREQUEST, std::size_t, std::size_t, ULONG) { Current().log.Add("held"); };
         h.hooks.ioStop = [](WDFQUEUE, WDFREQUEST r, ULONG) {
           // TRUE gives the request back to its queue, so the driver no longer owns it and
           // completing it next is the misuse.
           WdfRequestStopAcknowledge(r, TRUE);
           WdfRequestComplete(r, STATUS_SUCCESS);
         };
       }, kCodeSequential, [](Harness& h) {
         // The suspend must find the request in the driver's hands, otherwise there is nothing for
         // EvtIoStop to be called with.
         h.log.WaitFor("held");
         ferrowyn::wdf::SystemSuspend(h.device, PowerActionSleep);
       });
     },
     "WdfRequestComplete: request .* was given back with WdfRequestStopAcknowledge\\(requeue\\)"},
    {"StopAcknowledgeWithoutStop",
     [] { Run([](Harness& h) { Complete(h, [](WDFREQUEST r) { WdfRequestStopAcknowledge(r, TRUE); }); }, kCodeDefault); },
     "WdfRequestStopAcknowledge: no EvtIoStop is in progress"},
    {"UnbalancedResumeIdle",
     [] { Run([](Harness& h) { Complete(h, [](WDFREQUEST) { WdfDeviceResumeIdle(Current().Device()); }); }, kCodeDefault); },
     "WdfDeviceResumeIdle: no idle reference is held"},
    {"CompletingAForwardedRequest", [] { CompleteAfterForward(); },
     "WdfRequestComplete: request .* waits in a queue \\(it was forwarded\\)"},
};

void PrintTo(const Misuse& misuse, std::ostream* os) { *os << misuse.name; }

class WdfMisuse : public ::testing::TestWithParam<Misuse> {};

TEST_P(WdfMisuse, StopsTheProcess) {
  // The threadsafe style runs the test binary afresh for the child instead of carrying on from a
  // fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Misuse& misuse = GetParam();
  EXPECT_DEATH(misuse.run(), misuse.message);
}

INSTANTIATE_TEST_SUITE_P(Rows, WdfMisuse, ::testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
