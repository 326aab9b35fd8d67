// What the kit instrument's notify output reports about a kit, as plain
// fixed-size data: the worker builds it beside the kit and hands it to the
// audio thread in its response; run() writes it out as atoms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "document/kit_file.h"
#include "instrument/kit_data.h"

namespace tobrin::lv2 {

// Text fields hold at most this many bytes before their NUL; longer texts
// are cut at a character boundary.
inline constexpr std::size_t kReportNameBytes = tobrin::document::kMaxPadNameBytes;
inline constexpr std::size_t kReportChokeBytes = 32;
inline constexpr std::size_t kReportPathBytes = 1024;
inline constexpr std::size_t kReportMessageBytes = 1024;

struct KitPadReport {
  char name[kReportNameBytes + 1];
  char choke[kReportChokeBytes + 1];  // the choke group's name; empty: none
  uint8_t note;
  float levelDb;
  float pan;
};

struct KitReport {
  char name[kReportNameBytes + 1];  // the kit file's name without its folder and extension
  char path[kReportPathBytes + 1];
  uint32_t padCount;
  KitPadReport pads[instrument::kKitPads];
};

// The worker's response: a kit that loaded with its report, or the reason
// one did not ("path:line:column: reason").
struct KitLoadResponse {
  uint32_t kind;  // kLoaded or kFailed
  instrument::KitData kit;
  KitReport report;
};
struct KitFailureResponse {
  uint32_t kind;
  char message[kReportMessageBytes + 1];
};
inline constexpr uint32_t kLoaded = 1, kFailed = 2;

static_assert(std::is_trivially_copyable_v<KitLoadResponse> && std::is_trivially_copyable_v<KitFailureResponse>);
// Small enough for a host's worker ring of 4096 bytes.
static_assert(sizeof(KitLoadResponse) < 4000 && sizeof(KitFailureResponse) < 4000);

// Copies `text` into `out` (room for `capacity` bytes and a NUL), cut at a
// UTF-8 character boundary.
void CopyBounded(char* out, std::size_t capacity, const std::string& text);

// The report of `kit` read from `path`.
void MakeKitReport(const tobrin::document::Kit& kit, const std::string& path, KitReport& report);

}  // namespace tobrin::lv2
