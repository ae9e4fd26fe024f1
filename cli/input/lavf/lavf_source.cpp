#include "lavf_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "lavf_impl.h"

namespace lavf {

namespace detail {

std::string av_error(int e) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(e, buf, sizeof buf);
  return buf;
}

bool interlaced_content(bool interlaced, int repeat, int before_repeat, int next_repeat) {
  const bool between_repeats =
      (before_repeat > 0 || next_repeat > 0) && before_repeat != 0 && next_repeat != 0;
  return interlaced && repeat == 0 && !between_repeats;
}

}  // namespace detail

using detail::av_error;
using detail::interlaced_content;

namespace {

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

// A decoder's failure, with what most likely caused it when memory is
// short: the decoder's threads report running out in ways of their own
// (EPERM from a worker among them), so a failure other than damage is
// checked against an allocation of a few pictures' worth.
std::string decoder_failure(int e, int width, int height) {
  std::string msg = "decoding failed: " + av_error(e);
  bool short_of_memory = e == AVERROR(ENOMEM);
  if (!short_of_memory) {
    void* p = av_malloc(size_t(8) * size_t(std::max(width, 64)) * size_t(std::max(height, 64)));
    short_of_memory = !p;
    av_free(p);
  }
  if (short_of_memory) msg += ": out of memory";
  else if (e == AVERROR(EAGAIN)) msg += ": out of threads or memory";
  return msg;
}

// How far apart in luma the last field of `a` and the first of `b` are
// when each picture shows its top field first (`top`) or its bottom field
// first: the lines of a's last field against the mean of b's lines around
// them, every fourth line and column.
double transition(const AVFrame* a, const AVFrame* b, bool top) {
  const int w = std::min(a->width, b->width), h = std::min(a->height, b->height);
  // Summed as integers (a double sum of them is exact, so the same), which
  // keeps the additions from waiting on each other.
  int64_t sum = 0;
  int64_t n = 0;
  for (int y = 2; y + 2 < h; y += 4) {
    const int row = top ? y + 1 : y;  // a's last field: bottom (odd) lines when top first
    const uint8_t* ra = a->data[0] + ptrdiff_t(row) * a->linesize[0];
    const uint8_t* up = b->data[0] + ptrdiff_t(row - 1) * b->linesize[0];
    const uint8_t* down = b->data[0] + ptrdiff_t(row + 1) * b->linesize[0];
    int line = 0;
    for (int x = 0; x < w; x += 4) line += std::abs(2 * int(ra[x]) - int(up[x]) - int(down[x]));
    sum += line;
    n += (w + 3) / 4;
  }
  return n ? double(sum) / double(n) : 0.0;
}

void free_frame(const AVFrame* f) {
  AVFrame* p = const_cast<AVFrame*>(f);
  av_frame_free(&p);
}

// Demuxers of elementary video streams, which have no timestamps of their
// own.
bool elementary(const char* name) {
  static const char* const names[] = {"mpegvideo", "h264", "hevc", "m4v", "vc1", "cavsvideo",
                                      "h261", "h263", "obu", "dirac", "mjpeg", "rawvideo"};
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

}  // namespace

bool Source::fail(const std::string& msg) {
  if (error_.empty()) error_ = label_ + ": " + msg;
  done_ = true;
  return false;
}

Kind Source::kind() const {
  const bool soft = counts_.repeated > 0, hard = counts_.interlaced > 0;
  if (soft) return hard ? Kind::mixed : Kind::soft;
  return hard ? Kind::interlaced : Kind::progressive;
}

bool Source::decode_one() {
  Impl& m = *impl_;
  if (done_) return false;
  for (;;) {
    int r = avcodec_receive_frame(m.dec, m.frame);
    // Past a GOP's worth of them, damage is damage again.
    constexpr int seek_drops_max = 32;
    // Errors the decoder said since the last picture: they concern this
    // picture or, with frame threads and reordering, one of the pictures
    // still on the way, so the decoder's concealment is delivered and
    // counted, and the run fails at the end (see damage_seen).
    if (r == 0 && m.decoder_errors.exchange(0) > 0 && !after_seek_) {
      if (counts_.damaged++ == 0) {
        m.first_damage = counts_.pictures;
        m.first_damage_ts = m.frame->best_effort_timestamp;
      }
    }
    if (r == 0 && after_seek_ && seek_drops_ < seek_drops_max &&
        (m.frame->decode_error_flags != 0 || (m.frame->flags & AV_FRAME_FLAG_CORRUPT))) {
      av_frame_unref(m.frame);
      ++seek_drops_;
      continue;
    }
    if (r == 0) {
      after_seek_ = false;
      return take(m.frame);
    }
    if (r == AVERROR_EOF) {
      if (pending_) count_pending(-1);
      if (m.starved) return fail(m.starved_message(counts_.pictures));
      if (m.cut_short)
        return fail("picture " + std::to_string(counts_.pictures) +
                    " could not be read whole: the file is damaged or cut short; the pictures "
                    "before it were delivered whole");
      if (!ends_where_it_says()) return false;
      if (m.decoder_errors.exchange(0) > 0 && counts_.damaged++ == 0)
        m.first_damage = counts_.pictures;
      if (counts_.damaged > 0) return damage_seen();
      done_ = true;
      return false;
    }
    if (r != AVERROR(EAGAIN))
      return fail(decoder_failure(r, m.st->codecpar->width, m.st->codecpar->height));
    if (m.demux_done) {
      // Drained without its end: cannot happen, but never spin.
      done_ = true;
      return false;
    }
    if (m.held) {
      m.held = false;
      r = m.held_result;
    } else {
      r = av_read_frame(m.fmt, m.pkt);
    }
    if (!m.refused.empty())
      return fail("the input refers to " + m.refused + ": only the input itself is read");
    if (r == AVERROR_EOF) {
      m.demux_done = true;
      avcodec_send_packet(m.dec, nullptr);
      continue;
    }
    if (r < 0) {
      return fail("read error after " + std::to_string(counts_.pictures) + " pictures (" +
                  av_error(r) + ")");
    }
    if (m.pkt->stream_index == m.st->index && (m.pkt->flags & AV_PKT_FLAG_CORRUPT)) {
      // A picture's data the demuxer could not read whole (the file ends
      // inside it): the pictures before it are decoded, and the reading
      // stops.
      av_packet_unref(m.pkt);
      m.cut_short = true;
      m.demux_done = true;
      avcodec_send_packet(m.dec, nullptr);
      continue;
    }
    if (m.pkt->stream_index == m.st->index) {
      r = avcodec_send_packet(m.dec, m.pkt);
      av_packet_unref(m.pkt);
      // The decoder was drained just before, so it takes the packet;
      // damaged data shows itself on the pictures (see take).
      if (r < 0 && r != AVERROR_INVALIDDATA)
        return fail(decoder_failure(r, m.st->codecpar->width, m.st->codecpar->height));
    } else {
      av_packet_unref(m.pkt);
    }
  }
}

// Damage the decoder concealed: it said errors, which its flags on the
// pictures do not show.
bool Source::damage_seen() {
  const Impl& m = *impl_;
  std::string at;
  if (m.first_damage_ts != AV_NOPTS_VALUE)
    at = " (at " + seconds(double(m.first_damage_ts) * av_q2d(m.st->time_base)) + " s)";
  const int64_t n = counts_.damaged;
  return fail("the decoder found errors in " + std::to_string(n) +
              (n == 1 ? " picture" : " pictures") + " and concealed them, the first about picture " +
              std::to_string(m.first_damage) + at +
              ": the file is damaged; the frames from about there on may show the concealment");
}

// A container that states the video's length up front (MP4 per track,
// Matroska for the file, which is the video's length when the video is its
// only stream) shows a file cut short by its last picture ending well
// before that length.  Lengths found from the last timestamp in the file
// tell nothing.
bool Source::ends_where_it_says() {
  const Impl& m = *impl_;
  if (m.last_ts == AV_NOPTS_VALUE || m.last_duration <= 0 ||
      m.fmt->duration_estimation_method != AVFMT_DURATION_FROM_STREAM)
    return true;
  const double tb = av_q2d(m.st->time_base);
  const double end = double(m.last_ts + m.last_duration) * tb;
  double said = -1;
  if (m.st->duration != AV_NOPTS_VALUE && m.st->duration > 0) {
    const int64_t start = m.st->start_time != AV_NOPTS_VALUE ? m.st->start_time : 0;
    said = double(start + m.st->duration) * tb;
  } else if (m.fmt->nb_streams == 1 && m.fmt->duration != AV_NOPTS_VALUE && m.fmt->duration > 0) {
    const int64_t start = m.fmt->start_time != AV_NOPTS_VALUE ? m.fmt->start_time : 0;
    said = double(start + m.fmt->duration) / AV_TIME_BASE;
  }
  if (said < 0 || end + 1.5 * double(m.last_duration) * tb >= said) return true;
  return fail("the video ends at " + seconds(end) + " s of the " + seconds(said) +
              " s the file says it lasts: the file is cut short; the pictures before were "
              "delivered whole");
}

bool Source::take(AVFrame* f) {
  const int64_t n = counts_.pictures;
  if (f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT)) {
    const int64_t ts = f->best_effort_timestamp;
    const std::string at =
        ts != AV_NOPTS_VALUE ? " (at " + seconds(double(ts) * av_q2d(impl_->st->time_base)) + " s)"
                             : std::string();
    av_frame_unref(f);
    ++counts_.damaged;
    return fail("picture " + std::to_string(n) + at +
                " has decoding errors (the file is damaged or cut short); the pictures before it "
                "were delivered whole");
  }
  const AVPixelFormat pf = AVPixelFormat(f->format);
  if (pf != AV_PIX_FMT_YUV420P && pf != AV_PIX_FMT_YUVJ420P && pf != AV_PIX_FMT_YUV422P &&
      pf != AV_PIX_FMT_YUVJ422P) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pf);
    const bool c422 = d && d->log2_chroma_w == 1 && d->log2_chroma_h == 0;
    av_frame_unref(f);
    return fail(std::string("pixel format ") + (d ? d->name : "unknown") +
                " is not taken (8-bit 4:2:0 or 4:2:2 only); convert it on the way in: ffmpeg -i " +
                impl_->path + " -pix_fmt " + (c422 ? "yuv422p" : "yuv420p") +
                " -f yuv4mpegpipe - | trelvane - OUTPUT");
  }
  Impl& m = *impl_;
  // The first picture sets the size and format (a second reader has its
  // first reader's).
  if (m.format < 0) {
    if (f->width % 2 != 0 || f->height % 2 != 0 || f->width <= 0 || f->height <= 0) {
      const std::string size = std::to_string(f->width) + "x" + std::to_string(f->height);
      av_frame_unref(f);
      return fail("picture size " + size + ": width and height must be even");
    }
    m.width = f->width;
    m.height = f->height;
    m.format = f->format;
  } else if (f->width != m.width || f->height != m.height || f->format != m.format) {
    av_frame_unref(f);
    return fail("picture " + std::to_string(n) +
                " changes the picture size or format; the pictures before it were delivered");
  }
  // A jump in the timestamps: pictures were lost to damage or a cut.  The
  // jump must come near two pictures' time: the timestamps of soft telecine
  // in some containers wander by more than half a picture.
  // Elementary streams carry no timestamps: the ones made up for them from
  // the frame rate prove nothing.
  const int64_t ts = f->best_effort_timestamp;
  const bool stamped = !elementary(m.fmt->iformat->name);
  if (stamped && ts != AV_NOPTS_VALUE && m.last_ts != AV_NOPTS_VALUE && m.last_duration > 0 &&
      ts > m.last_ts + m.last_duration * 7 / 4) {
    const AVRational tb = m.st->time_base;
    const std::string at = seconds(double(m.last_ts + m.last_duration) * av_q2d(tb)),
                      to = seconds(double(ts) * av_q2d(tb));
    av_frame_unref(f);
    return fail("pictures are missing before picture " + std::to_string(n) + " (from " + at +
                " s to " + to + " s): the file is damaged or cut short; the pictures before "
                "were delivered whole");
  }
  if (ts != AV_NOPTS_VALUE) {
    m.last_ts = ts;
    m.last_duration = f->pkt_duration;
  }
  m.bytes_at_picture = m.bytes_read;
  AVFrame* keep = av_frame_alloc();
  if (!keep) return fail("out of memory");
  av_frame_move_ref(keep, f);
  Pic p;
  p.frame = std::shared_ptr<const AVFrame>(keep, free_frame);
  p.interlaced = keep->interlaced_frame != 0;
  p.tff = keep->top_field_first != 0;
  p.repeat = std::max(0, std::min(keep->repeat_pict, 4));
  ++counts_.pictures;
  const int before = pending_ ? pending_repeat_ : -1;
  if (pending_) count_pending(p.repeat);
  before_repeat_ = before;
  pending_ = true;
  pending_interlaced_ = p.interlaced;
  pending_repeat_ = p.repeat;
  pics_.push_back(std::move(p));
  return true;
}

void Source::count_pending(int next_repeat) {
  if (pending_repeat_ > 0) {
    ++counts_.repeated;
  } else if (interlaced_content(pending_interlaced_, pending_repeat_, before_repeat_,
                                next_repeat)) {
    ++counts_.interlaced;
    if (delivery_ == Delivery::pictures) ++interlaced_as_pictures_;
  } else {
    ++counts_.progressive;
  }
  pending_ = false;
}

void Source::push_field(const std::shared_ptr<const AVFrame>& pic, bool top) {
  fields_.push_back(Field{pic, top});
  last_of_[top ? 1 : 0] = pic;
  expect_top_ = !top;
  have_expect_ = true;
  ++counts_.fields;
}

// A picture's fields as they are shown: 2 + repeat fields of alternating
// parity.  A progressive picture's fields are one moment, so they start
// with the parity the sequence needs; an interlaced picture's start with
// its own first field, and when the sequence needs the other parity the
// last field of that parity is shown once more, so that every frame is a
// top and a bottom field.
// A turn that does not last is taken for flag noise: some encoders flag
// each picture's order from its source frame (ffmpeg's telecine output, for
// one, flips it in pairs) while the fields of hard-telecined video keep one
// order; repeating a field at every flip would break the cadence and add a
// frame in five.  Such a picture's fields go in the sequence's order.
// A turn that lasts in the flags counts only when the fields show it (see
// turn_shown): encoders that flag each picture from its source frame turn
// the flags where the fields keep their order.  With the order given
// (--tff, --bff), interlaced pictures all take it.
void Source::expand(const Pic& p) {
  bool top = order_ != 0 && p.interlaced && p.repeat == 0 ? order_ > 0 : p.tff;
  // After a seek: a flag against the stream's order that does not last is
  // noise there too.
  if (!have_expect_ && p.interlaced && p.repeat == 0 && top != info_.tff && !turn_lasts(top))
    top = info_.tff;
  if (have_expect_) {
    if (!p.interlaced) {
      top = expect_top_;
    } else if (top != expect_top_ && p.repeat == 0 &&
               (order_ != 0 || !turn_lasts(top) || !turn_shown(top))) {
      top = expect_top_;
      ++counts_.flipped;
    } else if (top != expect_top_) {
      fields_.push_back(Field{last_of_[expect_top_ ? 1 : 0], expect_top_});
      expect_top_ = !expect_top_;
      ++counts_.fields;
      ++counts_.inserted;
    }
  }
  for (int i = 0; i < 2 + p.repeat; ++i) {
    push_field(p.frame, top);
    top = !top;
  }
}

bool Source::seek(double fraction) {
  Impl& m = *impl_;
  if (!m.seekable || !error_.empty() || !(fraction >= 0.0 && fraction < 1.0)) return false;
  int r = -1;
  if (m.fmt->duration != AV_NOPTS_VALUE && m.fmt->duration > 0) {
    const int64_t start = m.fmt->start_time != AV_NOPTS_VALUE ? m.fmt->start_time : 0;
    const int64_t ts = start + int64_t(fraction * double(m.fmt->duration));
    r = avformat_seek_file(m.fmt, -1, INT64_MIN, ts, ts, 0);
  }
  if (r < 0) {
    const int64_t size = avio_size(m.fmt->pb);
    const int64_t pos = int64_t(fraction * double(size));
    if (size > 0) r = avformat_seek_file(m.fmt, -1, INT64_MIN, pos, pos, AVSEEK_FLAG_BYTE);
  }
  if (r < 0) return false;
  avcodec_flush_buffers(m.dec);
  m.demux_done = false;
  m.cut_short = false;
  m.starved = false;
  m.bytes_at_picture = m.bytes_read;
  m.last_ts = AV_NOPTS_VALUE;
  m.last_duration = 0;
  done_ = false;
  pics_.clear();
  fields_.clear();
  pending_ = false;
  before_repeat_ = -1;
  last_of_[0].reset();
  last_of_[1].reset();
  have_expect_ = false;
  after_seek_ = true;
  seek_drops_ = 0;
  // The first packet of the video from there tells where the seek landed;
  // the decoding starts with it.
  if (m.held) av_packet_unref(m.pkt);
  landing_ = -1;
  for (;;) {
    m.held_result = av_read_frame(m.fmt, m.pkt);
    m.held = true;
    if (m.held_result < 0 || m.pkt->stream_index == m.st->index) break;
    av_packet_unref(m.pkt);
  }
  if (m.held_result >= 0 && (m.pkt->flags & AV_PKT_FLAG_KEY)) landing_ = m.pkt->pos;
  return true;
}

double Source::joined(const Pic& a, const Pic& b, bool top) {
  double& j = a.join[top ? 1 : 0];
  if (j < 0) j = transition(a.frame.get(), b.frame.get(), top);
  return j;
}

bool Source::shown_order(bool flagged) const {
  double top = 0, bottom = 0;
  for (size_t i = 0; i + 1 < pics_.size(); ++i) {
    const Pic &a = pics_[i], &b = pics_[i + 1];
    if (!a.interlaced || !b.interlaced || a.repeat > 0 || b.repeat > 0) continue;
    top += joined(a, b, true);
    bottom += joined(a, b, false);
  }
  if (top < 0.8 * bottom) return true;
  if (bottom < 0.8 * top) return false;
  return flagged;
}

bool Source::turn_shown(bool top) {
  // The order that joins the pictures from pics_.front() on more closely
  // is the one their fields have: a turn is shown when the new order does
  // so clearly.
  double turned = 0, kept = 0;
  for (size_t i = 0; i + 1 < pics_.size() && i < 8; ++i) {
    const Pic &a = pics_[i], &b = pics_[i + 1];
    if (a.repeat > 0 || b.repeat > 0) break;
    turned += joined(a, b, top);
    kept += joined(a, b, !top);
  }
  return turned < 0.8 * kept;
}

bool Source::seek_time(double seconds) {
  const Impl& m = *impl_;
  if (m.fmt->duration == AV_NOPTS_VALUE || m.fmt->duration <= 0) return false;
  const int64_t start = m.fmt->start_time != AV_NOPTS_VALUE ? m.fmt->start_time : 0;
  const double fraction = (seconds * AV_TIME_BASE - double(start)) / double(m.fmt->duration);
  return fraction >= 0.0 && fraction < 1.0 && seek(fraction);
}

bool Source::scan(int64_t* pictures, std::vector<int64_t>* keys) {
  Impl& m = *impl_;
  if (!m.seekable || !error_.empty() || !info_.has_start) return false;
  if (m.held) av_packet_unref(m.pkt);
  m.held = false;
  const int64_t first = int64_t(std::llround(info_.start_time / av_q2d(m.st->time_base)));
  // Back to the first byte, else (a demuxer that cannot seek by bytes) to
  // the first picture's time.
  for (int how = 0; how < 2; ++how) {
    const int r = how == 0 ? avformat_seek_file(m.fmt, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE)
                           : avformat_seek_file(m.fmt, m.st->index, INT64_MIN, first, first, 0);
    if (r < 0) continue;
    std::vector<int64_t> ts;
    std::vector<char> key;
    bool timed = true;
    while (av_read_frame(m.fmt, m.pkt) >= 0) {
      if (m.pkt->stream_index == m.st->index) {
        const int64_t t = m.pkt->pts != AV_NOPTS_VALUE ? m.pkt->pts : m.pkt->dts;
        timed = timed && t != AV_NOPTS_VALUE;
        ts.push_back(t);
        key.push_back((m.pkt->flags & AV_PKT_FLAG_KEY) != 0);
      }
      av_packet_unref(m.pkt);
    }
    done_ = true;
    // Display order is the order of the timestamps; the first must be the
    // first picture's, or the seek missed the start.
    std::vector<size_t> order(ts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ts[a] < ts[b]; });
    if (!timed || order.empty() || ts[order[0]] != first) continue;
    keys->clear();
    for (size_t i = 0; i < order.size(); ++i)
      if (key[order[i]]) keys->push_back(int64_t(i));
    *pictures = int64_t(ts.size());
    return true;
  }
  return false;
}

bool Source::turn_lasts(bool top) {
  // Enough pictures to tell a new order from a flip back and forth.
  constexpr size_t turn_hold = 8;
  // The pictures are looked at up to turn_hold + 1 of them (more when
  // decoded already), each decoded only when the answer is still open:
  // pictures held ahead keep the memory the filter reads from the caches.
  bool ended = false;
  size_t seen = 0;
  for (size_t i = 0; seen <= turn_hold; ++i) {
    while (i >= pics_.size() && pics_.size() <= turn_hold && !ended) ended = !decode_one();
    if (i >= pics_.size()) break;
    const Pic& q = pics_[i];
    if (q.repeat > 0) return true;  // soft telecine carries its own order from here
    if (!q.interlaced) continue;
    if (q.tff != top) return false;
    ++seen;
  }
  // A turn the stream ends before it has held is not shown to last: a flip
  // in the last pictures (ffmpeg's telecine flags end so when the picture
  // count stops inside a cycle) is noise too.
  return seen > turn_hold || !ended;
}

bool Source::next(Frame* out) {
  *out = Frame{};
  const AVFrame* first_pic = nullptr;  // the picture of the frame's first field
  if (delivery_ == Delivery::pictures) {
    if (pics_.empty() && !decode_one()) {
      if (error_.empty() && interlaced_as_pictures_ > 0)
        note_ = label_ + ": " + std::to_string(interlaced_as_pictures_) +
                " interlaced pictures after the first ones were delivered as they are";
      return false;
    }
    Pic p = std::move(pics_.front());
    pics_.pop_front();
    out->top = p.frame;
    out->bottom = p.frame;
    first_pic = p.frame.get();
  } else {
    while (fields_.size() < 2) {
      if (pics_.empty() && !decode_one()) break;
      if (pics_.empty()) break;
      expand(pics_.front());
      pics_.pop_front();
    }
    if (fields_.size() < 2) {
      if (error_.empty() && fields_.size() == 1)
        note_ = (note_.empty() ? label_ : note_) + ": the last field had no partner and was left out";
      fields_.clear();
      return false;
    }
    const Field a = std::move(fields_[0]), b = std::move(fields_[1]);
    fields_.pop_front();
    fields_.pop_front();
    out->top = a.top ? a.pic : b.pic;
    out->bottom = a.top ? b.pic : a.pic;
    first_pic = a.pic.get();
  }
  out->number = counts_.frames++;
  if (first_pic->best_effort_timestamp != AV_NOPTS_VALUE)
    out->time = double(first_pic->best_effort_timestamp) * av_q2d(impl_->st->time_base);
  return true;
}

void Source::copy_planes(const Frame& f, uint8_t* y, int y_pitch, uint8_t* u, int u_pitch,
                         uint8_t* v, int v_pitch) const {
  const int w = info_.width, h = info_.height;
  const int cw = w / 2, ch = info_.c422 ? h : h / 2;
  uint8_t* dst[3] = {y, u, v};
  const int pitch[3] = {y_pitch, u_pitch, v_pitch};
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? h : ch, bytes = p == 0 ? w : cw;
    for (int r = 0; r < rows; ++r) {
      // Chroma rows alternate between the fields as luma rows do.
      const AVFrame* src = (r & 1) ? f.bottom.get() : f.top.get();
      std::memcpy(dst[p] + size_t(r) * size_t(pitch[p]),
                  src->data[p] + ptrdiff_t(r) * src->linesize[p], size_t(bytes));
    }
  }
}

void Source::copy_packed(const Frame& f, uint8_t* dst, int pitch) const {
  const int w = info_.width, h = info_.height, cw = w / 2;
  for (int r = 0; r < h; ++r) {
    const AVFrame* src = (r & 1) ? f.bottom.get() : f.top.get();
    const uint8_t* yl = src->data[0] + ptrdiff_t(r) * src->linesize[0];
    const uint8_t* ul = src->data[1] + ptrdiff_t(r) * src->linesize[1];
    const uint8_t* vl = src->data[2] + ptrdiff_t(r) * src->linesize[2];
    y4m::pack_line(yl, ul, vl, cw, dst + size_t(r) * size_t(pitch));
  }
}

void Source::copy_tight(const Frame& f, uint8_t* dst) const {
  const int w = info_.width, h = info_.height;
  const int cw = w / 2, ch = info_.c422 ? h : h / 2;
  uint8_t* u = dst + size_t(w) * size_t(h);
  uint8_t* v = u + size_t(cw) * size_t(ch);
  copy_planes(f, dst, w, u, cw, v, cw);
}

}  // namespace lavf
