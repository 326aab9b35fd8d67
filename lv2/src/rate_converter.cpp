// The rate converter for the single-sound instrument's machine.
#include "lv2/rate_converter_impl.h"

#include "lv2/machine_feed.h"

namespace tobrin::lv2 {

template class RateConverter<MachineFeed>;

}  // namespace tobrin::lv2
