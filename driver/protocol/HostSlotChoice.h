// The host-slot choice of a host-bound device: which host slot number this host sends with
// its commits, identifications and duplicate checks.
//
// The device stores, with each template, the host slot and HostId of the host that
// committed it, and never assigns host slots itself. A host that already owns a template
// keeps the host slot stored with its first one (in table order); a new host takes the
// next number after the largest one in use (in 8 bits, so 255 is followed by 0); with no
// template at all the host slot is 0. Only records whose in-use byte is exactly 1 count.
#pragma once

#include <cstdint>
#include <span>

// The template table as 52-byte records, `capacity` of them at most. Only the records that
// lie whole inside `table` are walked: a shorter table (a device with fewer slots, or a
// short transfer) holds no more records than the bytes that arrived.
std::uint8_t ChooseHostSlot(std::span<const std::uint8_t> table, std::span<const std::uint8_t, 16> hostId,
                            std::uint8_t capacity);
