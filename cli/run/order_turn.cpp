// A stream whose first frames showed no field order (a still or black
// opening): its fields are watched as they come, and where its film shows
// the other order the filter is made again in it.
#include "run_state.h"

namespace run_detail {

void Run::start_order_watch() {
  const measure::RunFacts& r = outcome_.facts;
  const bool undecided = !outcome_.measured || outcome_.m.order == measure::Order::undecided;
  // The report's log tap serves one filter only.
  if (!main_in_->is_stream() || !outcome_.start_only || !undecided || tap_ ||
      (r.order_source != measure::Source::tag && r.order_source != measure::Source::flags &&
       r.order_source != measure::Source::fallback))
    return;
  watch_.start(*main_in_, s_.tff, 0);
}

bool Run::turn_order(int64_t n, AVS_Clip** clip) {
  // Its fields were split in the old order.
  if (chroma_) chroma_->release();
  avs_host_release_value(&result_);
  *clip = nullptr;
  s_.tff = watch_.tff();
  s_.field_vi.image_type = AVS_IT_FIELDBASED | (s_.tff ? AVS_IT_TFF : AVS_IT_BFF);
  outcome_.facts.tff = plan_.facts.tff = s_.tff;
  outcome_.facts.order_source = plan_.facts.order_source = measure::Source::measured;
  notice(watch_.notice(main_in_->header().interlace, n));
  s_.stand_in = s_.highest_field;
  const bool made = call_filter();
  s_.stand_in = -1;
  if (!made) return false;
  *clip = static_cast<AVS_Clip*>(result_.d.clip);
  // The new filter starts afresh at n, as after a seek.
  ++outcome_.resets;
  return true;
}

}  // namespace run_detail
