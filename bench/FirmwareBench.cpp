// A download of the embedded image through the driver's download sequence, the same
// transfers sent straight at the bridge, and the plain copy of the image's bytes in chunks.
#include <cstring>

#include "bench/DriverOnBridge.h"
#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/Registry.h"
#include "driver/firmware/EmbeddedImage.h"
#include "driver/firmware/Firmware.h"
#include "driver/transport/CDevLink.h"
#include "driver/transport/CDevSession.h"

namespace ferrowyn::bench {
namespace {

constexpr char kDriver[] = "firmware/download_through_driver";
constexpr char kDevice[] = "firmware/same_transfers_at_bridge";
constexpr char kCopy[] = "firmware/copy_of_image_bytes";

ULONG Download(DriverOnBridge& stack) {
  const auto image = driver::EmbeddedFirmwareImage();
  return DownloadFirmware(stack.Device().Link->Session.get(), image.data(), static_cast<ULONG>(image.size()));
}

void DriverDownload(benchmark::State& state) {
  DriverOnBridge stack;
  const auto image = driver::EmbeddedFirmwareImage();
  // The download sends nothing after it returns.
  MeasureHost(state, stack.Bridge(),
              {.operation = [&] { return Download(stack) == 0; }, .what = "a download", .followUps = false});
  state.counters["chunks"] = static_cast<double>((image.size() + kDownloadChunkSize - 1) / kDownloadChunkSize);
  state.counters["image_bytes"] = static_cast<double>(image.size());
}

void DeviceDownload(benchmark::State& state) {
  DriverOnBridge stack;
  Replay replay = Record(stack.Bridge(), [&] { return Download(stack) == 0; }, "the download");
  MeasureReplay(state, stack.Bridge(), replay, sim::kNoFinger);
}

void CopyImage(benchmark::State& state) {
  const auto image = driver::EmbeddedFirmwareImage();
  Bytes chunk(kDownloadChunkSize);
  for (auto _ : state) {
    for (std::size_t offset = 0; offset < image.size(); offset += kDownloadChunkSize) {
      const std::size_t piece = std::min<std::size_t>(kDownloadChunkSize, image.size() - offset);
      std::memcpy(chunk.data(), image.data() + offset, piece);
      benchmark::DoNotOptimize(chunk.data());
      benchmark::ClobberMemory();
    }
  }
}

}  // namespace

void RegisterFirmware(Suite& suite) {
  suite.Add(kDriver, DriverDownload);
  suite.Add(kDevice, DeviceDownload);
  suite.Add(kCopy, CopyImage);
  suite.Count("firmware.chunks", "1024-byte pieces of the embedded image", kDriver, "chunks");
  suite.CpuRatio("firmware.cpu_per_chunk_vs_copy",
                 "CPU per chunk through the driver (device included) / copying the chunk's bytes", kDriver, kCopy);
  suite.HostShare("firmware.host_cpu_per_chunk_vs_copy",
                  "CPU per chunk of the driver alone (through the driver minus the same transfers at the bridge) / "
                  "copying the chunk's bytes",
                  kDriver, kDevice, kCopy);
  suite.CpuRatio("firmware.driver_vs_device_cpu", "CPU of a download through the driver / the same transfers at the bridge",
                 kDriver, kDevice);
  suite.Derived({"firmware.wire_bytes_vs_image", "bytes on the wire (both ways) / image size",
                 [](const Results& results, double& value) {
                   const Measured* driver = results.Find(kDriver);
                   if (!driver || driver->Counter("image_bytes") <= 0) return false;
                   value = driver->Counter("wire_bytes") / driver->Counter("image_bytes");
                   return true;
                 }});
  suite.Count("firmware.transfers", "USB transfers of one download", kDriver, "transfers");
}

}  // namespace ferrowyn::bench
