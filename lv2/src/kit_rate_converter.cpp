// The rate converter for the kit instrument: the stereo mix and the 16 pad
// outputs resampled together, 18 interleaved channels.
#include "lv2/kit_feed.h"
#include "lv2/rate_converter_impl.h"

namespace tobrin::lv2 {

template class RateConverter<KitFeed>;

}  // namespace tobrin::lv2
