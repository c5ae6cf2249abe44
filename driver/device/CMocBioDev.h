// The device object that device add creates: CBioDev with the product's bring-up.
//
// It adds no field. Its PrepareHardware runs the CBioDev bring-up, writes the maker name
// and starts the device.
#pragma once

#include "driver/device/CBioDev.h"

class CMocBioDev final : public CBioDev {
 public:
  explicit CMocBioDev(WDFDEVICE device) : CBioDev(device) {}
  ~CMocBioDev() = default;

  NTSTATUS PrepareHardware() override;
};

// The maker name that bring-up writes into ManufacturerName.
inline constexpr char16_t kManufacturerName[] = u"Quorvat";
