/*
 * Flattens a kit and its path into a fixed-size report, cutting texts to fit their fields; the
 * report is reset first, so pads past padCount keep their defaults.
 */
#include "lv2/kit_report.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tobrin::lv2 {

// The capacity leaves out the NUL, so out must hold capacity + 1 bytes. With capacity 4, "abcé" (5
// bytes in UTF-8) becomes "abc".
void CopyBounded(char* out, std::size_t capacity, const std::string& text) {
  std::size_t length = std::min(capacity, text.size());
  // Never end inside a character: back off over continuation bytes.
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

void MakeKitReport(const tobrin::document::Kit& kit, const std::string& path, KitReport& report) {
  report = KitReport{};
  CopyBounded(report.name, kReportNameBytes, std::filesystem::path(path).stem().string());
  CopyBounded(report.path, kReportPathBytes, path);
  report.padCount = static_cast<uint32_t>(std::min(kit.pads.size(), instrument::kKitPads));
  for (uint32_t p = 0; p < report.padCount; ++p) {
    const tobrin::document::KitPad& pad = kit.pads[p];
    KitPadReport& out = report.pads[p];
    CopyBounded(out.name, kReportNameBytes, pad.name);
    // A negative or out-of-range group index counts as no choke group and gives an empty name.
    const bool choked = pad.chokeGroup >= 0 && static_cast<std::size_t>(pad.chokeGroup) < kit.chokeGroups.size();
    CopyBounded(out.choke, kReportChokeBytes, choked ? kit.chokeGroups[static_cast<std::size_t>(pad.chokeGroup)] : "");
    out.note = static_cast<uint8_t>(pad.note);
    // Hundredths become whole units: -350 gives -3.5 dB.
    out.levelDb = static_cast<float>(pad.levelHundredths) / 100.0f;
    out.pan = static_cast<float>(pad.panHundredths) / 100.0f;
  }
}

}  // namespace tobrin::lv2
