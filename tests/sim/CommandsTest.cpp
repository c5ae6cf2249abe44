// The bridge answers each command byte for byte: IN data and status block for a well-formed
// exchange, after whatever exchanges set the device up. No case may leave a violation.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "tests/sim/HostSide.h"

namespace ferrowyn::sim {
namespace {

using testing::Exchange;
using testing::Ok;
using testing::StatusBytes;
using Bytes = std::vector<std::uint8_t>;

// Checks only that the transfers succeeded, not the status block, so a refused setup command goes
// unnoticed here and shows up in the case's own answer. A failed ASSERT leaves this helper, not
// the calling test.
void Send(Bridge& bridge, std::uint8_t c, std::uint8_t op, std::uint8_t p2 = 0, std::uint16_t length = 0) {
  const auto result = Exchange(bridge, MakeCommandBlock(c, op, p2, 0, 0, length));
  ASSERT_EQ(result.status, STATUS_SUCCESS);
}

// A capture of the purpose, taken with a finger on the sensor (start, busy, captured).
void Capture(Bridge& bridge, std::uint8_t purpose) {
  // The start comes first because a status poll on an unarmed sensor is refused. Once the finger
  // is down, the first poll still answers 3 (acquiring), so a second one is needed before the
  // sample can be accepted. The finger is left on the sensor.
  Send(bridge, 0x05, 0x05, purpose);
  bridge.PlaceFinger();
  Send(bridge, 0x45, 0x06, purpose, 5);
  Send(bridge, 0x45, 0x06, purpose, 5);
}

// The resize fills bytes 3 to 34, so the 32 identity bytes all hold identityByte after the three
// header bytes.
Bytes Record35(std::uint8_t inUse, std::uint8_t kind, std::uint8_t subFactor, std::uint8_t identityByte) {
  Bytes record{inUse, kind, subFactor};
  record.resize(35, identityByte);
  return record;
}

// Works on its own copy of the state and returns it, so calls can be nested to mark several slots.
// The index must be below the capacity, to which the slots are sized first. The host fields are
// always filled but appear in the table only under host binding.
BridgeState WithUsedSlot(BridgeState state, std::size_t index) {
  state.slots.resize(state.capacity);
  state.slots[index].inUse = 1;
  state.slots[index].identityKind = 1;
  state.slots[index].subFactor = 2;
  state.slots[index].identity.fill(0xAB);
  state.slots[index].hostSlot = 3;
  state.slots[index].hostId.fill(0xCD);
  return state;
}

// Builds the expected reply of 45/0E from the state. A record takes 3 + 32 = 35 bytes, or 52 with
// the host slot and the 16-byte host id, so ten slots give 350 or 520 bytes.
Bytes Table(const BridgeState& state) {
  Bytes table;
  for (const TemplateSlot& slot : state.slots) {
    table.insert(table.end(), {slot.inUse, slot.identityKind, slot.subFactor});
    table.insert(table.end(), slot.identity.begin(), slot.identity.end());
    // Without host binding the record ends after the identity.
    if (!state.HostBinding()) continue;
    table.push_back(slot.hostSlot);
    table.insert(table.end(), slot.hostId.begin(), slot.hostId.end());
  }
  return table;
}

BridgeState HostBound() {
  BridgeState state;
  state.featureBits = kFeatureHostBinding;
  return WithUsedSlot(state, 1);
}

// One row of the table: setup runs on a fresh bridge made from state, then block and out form the
// single exchange whose answer is compared. An empty setup means the command is the first thing
// the device sees.
struct CommandCase {
  const char* name;
  BridgeState state;
  std::function<void(Bridge&)> setup;
  std::array<std::uint8_t, 12> block;
  Bytes out;
  Bytes in;      // IN data expected
  Bytes status;  // status block expected
  std::optional<ViolationKind> breach = std::nullopt;  // a refusal a correct host never provokes
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandAnswer : public ::testing::TestWithParam<CommandCase> {};

// A refusal is still a successful transfer: the status is STATUS_SUCCESS in every case, and the
// device's objection is found in the status block. An expected breach is declared before Audit,
// which must then return an empty string.
TEST_P(CommandAnswer, IsExact) {
  const CommandCase& c = GetParam();
  Bridge bridge(c.state);
  if (c.setup) c.setup(bridge);
  const auto result = Exchange(bridge, c.block, c.out);
  EXPECT_EQ(result.status, STATUS_SUCCESS);
  EXPECT_EQ(result.in, c.in);
  EXPECT_EQ(result.statusBlock, c.status);
  if (c.breach) bridge.ExpectViolation(*c.breach);
  EXPECT_EQ(bridge.Audit(), "");
}

// Serves the device info cases, whose first byte is the sample count plus one: 1 sample answers 2,
// none answers 1, and the default state, which needs 12, answers 13.
BridgeState Samples(std::uint8_t samples, std::uint8_t capacity) {
  BridgeState state;
  state.enrollSamples = samples;
  state.SetCapacity(capacity);
  return state;
}

BridgeState Rom() {
  BridgeState state;
  state.romMode = true;
  return state;
}

// Boundaries follow from the default capacity of 10: slot 9 can be enrolled, slot 10 is refused. A
// table read must ask for whole records: 35 bytes return the first one, 385 (eleven records) only
// the 350 that exist, and 52 is refused. Some refusals still carry IN data, such as the leading 7
// of 45/08 or 12 of 45/22, while others return none. A row names a breach only where the bridge
// also records a violation; a used slot or ROM mode is refused without one.
const std::vector<CommandCase> kCommandCases = {
    {"Startup", {}, {}, MakeCommandBlock(0x05, 0x13), {}, {}, Ok()},
    {"DeviceInfo", {}, {}, MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2), {}, {13, 10}, Ok()},
    {"DeviceInfoOneSample", Samples(1, 20), {}, MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2), {}, {2, 20}, Ok()},
    {"DeviceInfoNoSample", Samples(0, 5), {}, MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2), {}, {1, 5}, Ok()},
    {"StartCapture", {}, {}, MakeCommandBlock(0x05, 0x05, 4), {}, {}, Ok()},
    {"CaptureStatusNotArmed", {}, {}, MakeCommandBlock(0x45, 0x06, 2, 0, 0, 5), {}, {}, StatusBytes(0x04),
     ViolationKind::DeviceState},
    {"CaptureStatusAfterReboot", {}, [](Bridge& b) { Send(b, 0x05, 0x05, 2); b.PowerCycle(); },
     MakeCommandBlock(0x45, 0x06, 2, 0, 0, 5), {}, {2, 0, 0, 0, 0}, Ok()},
    {"AbortNotArmed", {}, {}, MakeCommandBlock(0x05, 0x07, 2), {}, {}, StatusBytes(0x04), ViolationKind::DeviceState},
    {"CaptureStatusWaiting", {}, [](Bridge& b) { Send(b, 0x05, 0x05, 2); },
     MakeCommandBlock(0x45, 0x06, 2, 0, 0, 5), {}, {1, 1, 0, 0, 0}, Ok()},
    {"CaptureStatusAcquiring", {}, [](Bridge& b) { Send(b, 0x05, 0x05, 2); b.PlaceFinger(); },
     MakeCommandBlock(0x45, 0x06, 2, 0, 0, 5), {}, {3, 1, 0, 0, 0}, Ok()},
    {"CaptureStatusCaptured", {}, [](Bridge& b) { Capture(b, 2); },
     MakeCommandBlock(0x45, 0x06, 2, 0, 0, 5), {}, {0, 3, 0, 0, 0}, Ok()},
    {"CaptureStatusAfterAbort", {}, [](Bridge& b) { Capture(b, 2); Send(b, 0x05, 0x07, 2); },
     MakeCommandBlock(0x45, 0x06, 2, 0, 0, 5), {}, {}, StatusBytes(0x04), ViolationKind::DeviceState},
    {"AbortCapture", {}, [](Bridge& b) { Send(b, 0x05, 0x05, 2); }, MakeCommandBlock(0x05, 0x07, 2), {}, {}, Ok()},
    {"AcceptSampleIdentify", {}, [](Bridge& b) { Capture(b, 2); },
     MakeCommandBlock(0x45, 0x08, 2, 0, 0, 9), {}, {0, 0, 0, 80, 100, 1, 0, 0, 0}, Ok()},
    {"AcceptSampleEnrol", {}, [](Bridge& b) { Send(b, 0x05, 0x20, 0); Capture(b, 4); },
     MakeCommandBlock(0x45, 0x08, 4, 0, 0, 9), {}, {0, 1, 11, 80, 100, 1, 0, 0, 0}, Ok()},
    {"AcceptSampleTwice", {}, [](Bridge& b) { Capture(b, 2); Send(b, 0x45, 0x08, 2, 9); },
     MakeCommandBlock(0x45, 0x08, 2, 0, 0, 9), {}, {7, 0, 0, 0, 0, 0, 0, 0, 0}, StatusBytes(0x04),
     ViolationKind::DeviceState},
    {"EnrollBegin", {}, {}, MakeCommandBlock(0x05, 0x20, 9), {}, {}, Ok()},
    {"EnrollBeginBeyondCapacity", {}, {}, MakeCommandBlock(0x05, 0x20, 10), {}, {}, StatusBytes(0x02)},
    {"EnrollBeginNoFreeSlot", {}, {}, MakeCommandBlock(0x05, 0x20, 255), {}, {}, StatusBytes(0x02)},
    {"EnrollBeginUsedSlot", WithUsedSlot({}, 3), {}, MakeCommandBlock(0x05, 0x20, 3), {}, {}, StatusBytes(0x05)},
    {"ReadTemplates", WithUsedSlot({}, 2), {}, MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 350), {},
     Table(WithUsedSlot({}, 2)), Ok()},
    {"ReadTemplatesFirstRecord", WithUsedSlot({}, 0), {}, MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 35), {},
     Record35(1, 1, 2, 0xAB), Ok()},
    {"ReadTemplatesMoreThanTheTable", WithUsedSlot({}, 2), {}, MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 385), {},
     Table(WithUsedSlot({}, 2)), Ok()},
    {"ReadTemplatesOfAnotherRecordSize", {}, {}, MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 52), {}, {}, StatusBytes(0x03),
     ViolationKind::DataLength},
    {"ReadTemplatesHostBound", HostBound(), {}, MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 520), {}, Table(HostBound()),
     Ok()},
    {"DeleteTemplate", WithUsedSlot({}, 2), {}, MakeCommandBlock(0x05, 0x0F, 2), {}, {}, Ok()},
    {"DeleteTemplateBeyondCapacity", {}, {}, MakeCommandBlock(0x05, 0x0F, 10), {}, {}, StatusBytes(0x02)},
    {"Op11", {}, {}, MakeCommandBlock(0x05, 0x11), {}, {}, Ok()},
    {"Op15", {}, {}, MakeCommandBlock(0x05, 0x15), {}, {}, Ok()},
    {"DisplayModeOff", {}, {}, MakeCommandBlock(0x05, 0x16, 4), {}, {}, Ok()},
    {"DownloadBegin", {}, {}, MakeCommandBlock(0x86, 0x01, 0, 0, 0, 8), Bytes(8, 1), {}, Ok()},
    {"DownloadChunkWithoutBegin", {}, {}, MakeCommandBlock(0x86, 0x03, 0, 0, 0, 4), Bytes(4, 1), {},
     StatusBytes(0x04), ViolationKind::DeviceState},
    {"DownloadStatusWithoutBegin", {}, {}, MakeCommandBlock(0x46, 0x07, 0, 0, 0, 1), {}, {}, StatusBytes(0x04),
     ViolationKind::DeviceState},
    {"IdentifyWithoutSample", {}, {}, MakeCommandBlock(0x45, 0x22, 0, 2, 0, 42), {},
     [] { Bytes b(42, 0); b[0] = 12; return b; }(), StatusBytes(0x04), ViolationKind::DeviceState},
    {"DuplicateWithoutEnrolment", {}, {}, MakeCommandBlock(0x45, 0x10, 0, 0, 0, 34), {},
     [] { Bytes b(34, 0); b[0] = 1; return b; }(), StatusBytes(0x04), ViolationKind::DeviceState},
    {"CommitWithoutEnrolment", {}, {}, MakeCommandBlock(0x85, 0x21, 3, 0, 0, 32), Bytes(32, 7), {}, StatusBytes(0x04)},
    {"RomModeRefusesCapture", Rom(), {}, MakeCommandBlock(0x05, 0x05, 2), {}, {}, StatusBytes(0x09)},
    {"RomModeRefusesTableRead", Rom(), {}, MakeCommandBlock(0x45, 0x0E, 0, 0, 0, 350), {}, {}, StatusBytes(0x09)},
    {"RomModeRefusesSampleWithVerdict", Rom(), {}, MakeCommandBlock(0x45, 0x08, 2, 0, 0, 9), {},
     {7, 0, 0, 0, 0, 0, 0, 0, 0}, StatusBytes(0x09)},
    {"RomModeAnswersDeviceInfo", Rom(), {}, MakeCommandBlock(0x45, 0x0D, 0, 0, 0, 2), {}, {13, 10}, Ok()},
};

// The case name becomes the test's suffix, so names must be unique and made of letters and digits
// only, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Commands, CommandAnswer, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceEffects, CommandsChangeTheDeviceAsAnswered) {
  Bridge bridge(WithUsedSlot(WithUsedSlot({}, 1), 4));
  // Deleting one slot must leave the other used one alone, which is why slots 1 and 4 are both
  // filled.
  Send(bridge, 0x05, 0x0F, 1);
  EXPECT_EQ(bridge.State().slots[1], TemplateSlot{});
  EXPECT_EQ(bridge.State().slots[4].inUse, 1);
  // Slot number 255 deletes all templates at once, where 10 would be refused as beyond the
  // capacity.
  Send(bridge, 0x05, 0x0F, 255);
  for (const TemplateSlot& slot : bridge.State().slots) EXPECT_EQ(slot, TemplateSlot{});

  // The two opcodes are sent a different number of times, once and twice, so that counters mixed
  // up with each other would be noticed.
  Send(bridge, 0x05, 0x16, 3);
  Send(bridge, 0x05, 0x11);
  Send(bridge, 0x05, 0x15);
  Send(bridge, 0x05, 0x15);
  Send(bridge, 0x05, 0x05, 4);
  const DeviceActivity activity = bridge.Activity();
  EXPECT_EQ(activity.displayMode, 3);
  EXPECT_EQ(activity.op11, 1u);
  EXPECT_EQ(activity.op15, 2u);
  EXPECT_TRUE(activity.capture.armed);

  // Startup drops the armed capture and puts the display mode back to 0. The count of 1 shows that
  // constructing the bridge is not itself counted as a startup.
  Send(bridge, 0x05, 0x13);
  EXPECT_FALSE(bridge.Activity().capture.armed);
  EXPECT_EQ(bridge.Activity().displayMode, 0);
  EXPECT_EQ(bridge.Activity().startups, 1u);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// A firmware image the bridge accepts: chip id and USB ids at their offsets, the trailer
// (version in bytes 4..7) 136 bytes before the end.
Bytes Image(std::size_t size, std::uint16_t chip, std::uint32_t version) {
  // The filler is the low byte of i * 7, overwritten below at the fields the bridge reads. The
  // size must be at least 660 bytes, or the trailer would overlap the ids that end at offset 524.
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  WriteU16(image, 518, chip);
  WriteU16(image, 520, 0x1234);
  WriteU16(image, 522, 0x5678);
  WriteU32(image, size - 136, 0x11223344);
  // The version sits four bytes into the trailer: for a 2000-byte image the trailer starts at 1864
  // and the version at 1868.
  WriteU32(image, size - 132, version);
  return image;
}

// Sends the image as a host does; returns the download-status answers until the verdict.
Bytes Download(Bridge& bridge, const Bytes& image) {
  // The begin command carries just the first 8 bytes of the trailer, so the version is announced
  // before any chunk is sent.
  const Bytes trailer(image.end() - 136, image.end() - 128);
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x86, 0x01, 0, 0, 0, 8), trailer).statusBlock, Ok());
  // Chunks go out in order and without gaps, each block naming its offset. A 2000-byte image takes
  // two: 1024 bytes at offset 0 and 976 at offset 1024.
  for (std::size_t offset = 0; offset < image.size(); offset += 1024) {
    const std::size_t length = std::min<std::size_t>(1024, image.size() - offset);
    const Bytes chunk(image.begin() + static_cast<std::ptrdiff_t>(offset),
                      image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    const auto block = MakeCommandBlock(0x86, 0x03, 0, 0, static_cast<std::uint32_t>(offset),
                                        static_cast<std::uint16_t>(length));
    EXPECT_EQ(Exchange(bridge, block, chunk).statusBlock, Ok()) << "offset " << offset;
  }
  Bytes answers;
  // An answer of 2 means the check is still running; any other value is the verdict, which is kept
  // as the last element. The limit of ten polls stops the loop if no verdict comes.
  for (int poll = 0; poll < 10; ++poll) {
    const auto result = Exchange(bridge, MakeCommandBlock(0x46, 0x07, 0, 0, 0, 1));
    EXPECT_EQ(result.statusBlock, Ok());
    answers.push_back(result.in.at(0));
    if (result.in[0] != 2) break;
  }
  return answers;
}

TEST(Download, VerifiedImageIsInstalledByThePostUpdateReboot) {
  Bridge bridge;
  EXPECT_EQ(Download(bridge, Image(2000, 0x1A2B, 0x02050000)), (Bytes{2, 2, 1}));
  // A good verdict alone changes nothing: the old version stays in force until the reboot command.
  EXPECT_EQ(bridge.State().firmwareVersion, 0x02040007u);
  // The exchange is told not to read a status block, since the device sends none after 06/06.
  const auto reboot = Exchange(bridge, MakeCommandBlock(0x06, 0x06), {}, /*statusBlock=*/false);
  EXPECT_EQ(reboot.status, STATUS_SUCCESS);
  EXPECT_EQ(bridge.State().firmwareVersion, 0x02050000u);
  std::array<std::uint8_t, 8> block10{};
  ASSERT_TRUE(bridge.InfoBlock(10, block10));
  // The version is reported low byte first, so 0x02050000 reads 00 00 05 02.
  EXPECT_EQ(block10, (std::array<std::uint8_t, 8>{0x00, 0x00, 0x05, 0x02, 0, 0, 0, 0}));
  // No status block follows the reboot: the next exchange is answered in frame.
  EXPECT_EQ(Exchange(bridge, MakeCommandBlock(0x05, 0x13)).statusBlock, Ok());
  EXPECT_TRUE(bridge.Commands().back().complete);
  EXPECT_TRUE(bridge.Violations().empty()) << FormatViolations(bridge.Violations());
}

// The wrong chip id does not stop the transfer: begin and both chunks are accepted, and only the
// verdict, 0 instead of 1, refuses the image. The reboot then has nothing to install.
TEST(Download, ImageOfAnotherChipIsRefusedAndNotInstalled) {
  Bridge bridge;
  EXPECT_EQ(Download(bridge, Image(2000, 0x9999, 0x02050000)), (Bytes{2, 2, 0}));
  Exchange(bridge, MakeCommandBlock(0x06, 0x06), {}, false);
  EXPECT_EQ(bridge.State().firmwareVersion, 0x02040007u);
}

TEST(Download, ChunkOutOfOrderIsRefused) {
  Bridge bridge;
  Exchange(bridge, MakeCommandBlock(0x86, 0x01, 0, 0, 0, 8), Bytes(8, 0));
  // The first chunk after the begin must start at offset 0. This one claims 1024, so it is refused
  // and also recorded as a violation, because a correct host sends chunks in sequence.
  const auto result = Exchange(bridge, MakeCommandBlock(0x86, 0x03, 0, 0, 1024, 16), Bytes(16, 0));
  EXPECT_EQ(result.statusBlock, StatusBytes(0x0A));
  ASSERT_EQ(bridge.Violations().size(), 1u);
  EXPECT_EQ(bridge.Violations()[0].kind, ViolationKind::DeviceState);
}

}  // namespace
}  // namespace ferrowyn::sim
