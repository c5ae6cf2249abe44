// The payloads of the private requests that only the adapters interpret. The records are
// shared with the driver, which passes them between the adapters and the chip unread; this
// header names them for the adapters and adds the reader's constants.
#pragma once

#include <cstddef>

#include "common/MocIoctl.h"

using ferrowyn::moc::DuplicateResult;
using ferrowyn::moc::EnrollCommitRequest;
using ferrowyn::moc::IdentityField;
using ferrowyn::moc::MatchResult;
using ferrowyn::moc::SampleEcho;
using ferrowyn::moc::SampleResult;

static_assert(sizeof(EnrollCommitRequest) == 33 && offsetof(EnrollCommitRequest, Identity) == 1);
static_assert(sizeof(MatchResult) == 74 && offsetof(MatchResult, Identity) == 2);
static_assert(offsetof(MatchResult, Tail.Plain.MatchInfo) == 34 && offsetof(MatchResult, Tail.Secure.MatchInfo) == 66);
static_assert(sizeof(SampleResult) == 9 && sizeof(SampleEcho) == 9 && sizeof(DuplicateResult) == 35);

// MatchResult status bytes.
inline constexpr UCHAR kMatchStatusMatch = 0;
inline constexpr UCHAR kMatchStatusNoMatch = 11;
inline constexpr UCHAR kSampleStatusUnusable = 12;  // reported as reject detail 8
inline constexpr ULONG kUnusableSampleRejectDetail = 8;

// Sizes of the fixed parts.
inline constexpr ULONG kNonceSize = 32;
inline constexpr ULONG kAuthenticationSize = 32;
inline constexpr ULONG kMatchInfoSize = 8;
inline constexpr ULONG kSampleValueSize = 8;
inline constexpr ULONG kAccountSidFieldSize = 28;  // SID bytes the chip hands back

// Slot index of MocDeleteTemplate that stands for all slots.
inline constexpr UCHAR kAllTemplateSlots = 255;

// The reject detail of a status byte: 12 is reported as 8, others as they are.
constexpr ULONG RejectDetailFromStatus(UCHAR status) {
  return status == kSampleStatusUnusable ? kUnusableSampleRejectDetail : status;
}
