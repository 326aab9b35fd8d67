// Pattern files written back as text: what the studio saves after editing a
// pattern's rows. Comments and the original layout are not kept; every
// header line is written out, so the text reads back as the same pattern.
#pragma once

#include <string>

#include "document/pattern_file.h"

namespace tobrin::document {

// The text of a pattern file for `pattern`: the version line, the header
// (tempo, ticks-per-beat, length, loop, kit), the declared voices, then the
// rows in their order. Volumes are numbers ("x" reads back as 128); a row
// with volume 0 holds settings only. Pad voices (added by BindKit) are not
// written: the kit line brings them back, and rows name them by pad name.
std::string PatternText(const Pattern& pattern);

// "124", "97.25": a tempo in thousandths of a beat per minute as a pattern
// file writes it.
std::string TempoText(int64_t tempoThousandths);

}  // namespace tobrin::document
