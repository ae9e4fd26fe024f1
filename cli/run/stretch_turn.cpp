// The plug-in's arguments per stretch: a file whose sample shows true video
// is classified in chunks ahead of the filter, and where low-contrast film
// begins or ends the filter is made again with the other set.
#include "run_state.h"

namespace run_detail {

namespace {

// The input frame at output frame n's ideal position.
int64_t input_frame(int64_t n, float step) {
  return static_cast<int64_t>(double(n) * double(step)) / 2;
}

}  // namespace

void Run::start_stretch_watch() {
  if (!outcome_.measured || !StretchWatch::wanted(outcome_.m, outcome_.facts) || o_.plan > 0)
    return;
  // A stream cannot be read a chunk ahead of the filter; the report's log
  // tap serves one filter only.
  if (main_in_->is_stream() || tap_ || o_.demo || o_.demo_input) {
    stretch_kept_ = !tap_ && main_in_->is_stream();
    return;
  }
  std::string err;
  std::unique_ptr<Input> own = open_input(o_.input, main_in_->label(), env_, &streams_, &err);
  if (!own || own->is_stream()) return;
  own->read_ahead(3);
  const bool low = outcome_.facts.low_contrast;
  if (!stretch_.start(std::move(own), 0, low)) return stretch_.release();
  outcome_.stretch_turns = 0;
  if (!stretch_.first_turned()) return;
  outcome_.facts.low_contrast = plan_.facts.low_contrast = stretch_.low_contrast();
  outcome_.facts.low_contrast_source = plan_.facts.low_contrast_source = measure::Source::measured;
  notice(std::string("the input begins with ") +
         (stretch_.low_contrast() ? "low-contrast film" : "true video") +
         (stretch_.low_contrast() ? ": the low-contrast arguments" : ": the plug-in's defaults") +
         " from its start; its arguments are chosen per stretch");
}

bool Run::follow_stretches(int64_t n, AVS_Clip** clip) {
  if (!stretch_.active() && stretch_.next_turn() < 0) return true;
  const float step = plan_.step();
  const int64_t at = input_frame(n, step);
  // Chunks far enough ahead that a turn is known before the filter gets there.
  stretch_.classify_to(at + (StretchWatch::chunk_frames * (measure::StretchChooser::min_chunks + 1)));
  bool turned = false;
  while (stretch_.next_turn() >= 0 && stretch_.next_turn() <= at) {
    stretch_.take_turn();
    turned = !turned;
  }
  if (!turned) return true;
  if (chroma_) chroma_->release();
  avs_host_release_value(&result_);
  *clip = nullptr;
  outcome_.facts.low_contrast = plan_.facts.low_contrast = stretch_.low_contrast();
  outcome_.stretch_turns = stretch_.turns();
  notice(stretch_.notice(n));
  s_.stand_in = s_.highest_field;
  const bool made = call_filter();
  s_.stand_in = -1;
  if (!made) return false;
  *clip = static_cast<AVS_Clip*>(result_.d.clip);
  // The new filter starts afresh at n, as after a seek; the first frame
  // asked for counts its own reset.
  if (n > segment_.lead_in()) ++outcome_.resets;
  return true;
}

}  // namespace run_detail
