#include "lavf_impl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace lavf {

using detail::av_error;
using detail::interlaced_content;

namespace {

std::string name_or_unknown(const char* name) { return name ? name : "unknown"; }

// Pictures decoded at open in fields mode: the order their fields show
// is the one the sequence is built in.
constexpr int order_probe = 12;

// The demuxers taken: video containers and elementary video streams.
// Any other (subtitles, playlists, image sequences, audio, YUV4MPEG2,
// which the program reads itself) is refused before it starts, so that no
// demuxer can open a second input by ways of its own (vobsub opens
// NAME.sub, hls and concat the files they list).
const char* const video_demuxers[] = {
    "mpeg",  "mpegts", "matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2", "avi",    "asf",
    "flv",   "nut",    "mxf",           "ogg",                     "wtv",    "dv",
    "gxf",   "rm",     "ivf",           "mpegvideo",               "h264",   "hevc",
    "m4v",   "vc1",    "vc1test",       "cavsvideo",               "avs2",   "avs3",
    "h261",  "h263",   "obu",           "dirac",                   "mjpeg",
};

bool video_demuxer(const char* name) {
  for (const char* n : video_demuxers)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// Those that read lists of other files or addresses: refused with a
// message of their own.
bool opens_other_files(const char* name) {
  static const char* const refused[] = {"concat", "imf", "hls", "dash"};
  for (const char* r : refused)
    if (std::strcmp(name, r) == 0) return true;
  return false;
}

// A single picture: an image file (image2 by its name) or an image through
// a pipe (the image demuxers' *_pipe).
bool still_image(const char* name) {
  const size_t n = std::strlen(name);
  return std::strcmp(name, "image2") == 0 || (n > 5 && std::strcmp(name + n - 5, "_pipe") == 0);
}

// Demuxers of audio alone: refused as such, without being opened.
bool audio_only(const char* name) {
  static const char* const names[] = {"wav", "w64", "mp3", "flac", "aac", "ac3", "eac3", "dts",
                                      "truehd", "mlp", "aiff", "au", "caf", "amr", "ape", "tta",
                                      "wv", "mpc", "mpc8", "tak", "shn", "s337m", "spdif"};
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// What a demuxer that opens other files reads, in words.
const char* list_words(const char* name) {
  if (std::strcmp(name, "hls") == 0) return "an HLS playlist";
  if (std::strcmp(name, "dash") == 0) return "a DASH manifest";
  if (std::strcmp(name, "concat") == 0) return "an ffconcat list";
  if (std::strcmp(name, "imf") == 0) return "an IMF package";
  return "a playlist";
}

// An input may be followed by nothing it names: playlists, reference
// files and the like would open other files or addresses through here.
int refuse_open(AVFormatContext* s, AVIOContext**, const char* url, int, AVDictionary**) {
  std::string* refused = static_cast<std::string*>(s->opaque);
  if (refused && refused->empty()) *refused = url ? url : "";
  return AVERROR(EPERM);
}

// Set by every open (a sampler opens on a thread of its own).
std::atomic<bool> library_messages_on{false};

// Errors a decoder reports only in its messages (concealed macroblocks,
// missing references): counted for the Source whose decoder said them.
// Frame threads log through copies of the decoder's context, which keep
// its opaque pointer.
void count_decoder_errors(void* avcl, int level, const char* fmt, va_list vl) {
  if (avcl && level <= AV_LOG_ERROR && *static_cast<const AVClass* const*>(avcl) == avcodec_get_class()) {
    const AVCodecContext* c = static_cast<const AVCodecContext*>(avcl);
    if (c->opaque) ++static_cast<Source::Impl*>(c->opaque)->decoder_errors;
  }
  if (library_messages_on) av_log_default_callback(avcl, level, fmt, vl);
}

}  // namespace

void detail::route_messages(bool library_messages) {
  av_log_set_level(library_messages ? AV_LOG_ERROR : AV_LOG_QUIET);
  library_messages_on = library_messages;
  av_log_set_callback(count_decoder_errors);
}

Source::Source() : impl_(new Impl) {}
Source::~Source() = default;

std::unique_ptr<Source> Source::open(const std::string& path, const std::string& label,
                                     const Options& opt, std::string* err) {
  if (path == "-") return open_fd(0, false, std::string(), path, label, opt, err);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = label + ": cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return open_fd(fd, true, std::string(), path, label, opt, err);
}

// The input's bytes through the reader's own I/O (read_fd, seek_fd) into
// a demuxer context that may open nothing else.
bool Source::Impl::open_io(const std::string& label, std::string* err) {
  struct stat st{};
  seekable = prefix.empty() && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const int buffer_size = 1 << 16;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(buffer_size));
  if (buffer)
    pb = avio_alloc_context(buffer, buffer_size, 0, this, read_fd, nullptr,
                            seekable ? seek_fd : nullptr);
  if (!pb) {
    av_free(buffer);
    *err = label + ": out of memory";
    return false;
  }
  pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  fmt = avformat_alloc_context();
  if (!fmt) {
    *err = label + ": out of memory";
    return false;
  }
  fmt->pb = pb;
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  fmt->opaque = &refused;
  fmt->io_open = refuse_open;
  return true;
}

// Probes the format, which must be one of video_demuxers, opens it and
// reads what the streams are, within the probe's bounds.
bool Source::Impl::open_format(const std::string& label, std::string* err, bool* unreadable,
                               bool* probe_starved) {
  const char* name = path == "-" ? "pipe:" : path.c_str();
  const AVInputFormat* format = nullptr;
  int r = av_probe_input_buffer2(pb, &format, name, nullptr, 0, 0);
  if (r < 0 || !format) {
    if (unreadable) *unreadable = true;
    *err = label + ": not a video file FFmpeg can read (" +
           (r < 0 ? av_error(r) : std::string("unknown format")) + ")";
    return false;
  }
  if (still_image(format->name)) {
    *err = label + " is a still image, not video";
    return false;
  }
  if (opens_other_files(format->name)) {
    *err = label + " is " + list_words(format->name) +
           ", a list of other files or addresses: only the input itself is read";
    return false;
  }
  if (audio_only(format->name)) {
    *err = label + " has no video stream: it holds audio only";
    return false;
  }
  if (!video_demuxer(format->name)) {
    std::string taken;
    for (const char* n : video_demuxers) taken += (taken.empty() ? "" : ", ") + std::string(n);
    *err = label + ": not a YUV4MPEG2 stream, nor a video container or video stream (it reads as " +
           format->name + ", " + (format->long_name ? format->long_name : "?") +
           "); the formats taken: " + taken;
    return false;
  }
  AVDictionary* o = nullptr;
  av_dict_set(&o, "protocol_whitelist", detail::protocols, 0);
  av_dict_set_int(&o, "probesize", probe_bytes, 0);
  av_dict_set_int(&o, "analyzeduration", 5 * int64_t(AV_TIME_BASE), 0);
  r = avformat_open_input(&fmt, name, format, &o);
  av_dict_free(&o);
  const std::string refers = label + " refers to ";
  const std::string only =
      ": only the input itself is read (no playlists or references to other files or addresses)";
  if (r < 0) {
    // avformat_open_input frees the context on failure.
    fmt = nullptr;
    if (unreadable) *unreadable = refused.empty();
    *err = !refused.empty() ? refers + refused + only
                            : label + ": not a video file FFmpeg can read (" + av_error(r) + ")";
    return false;
  }
  r = avformat_find_stream_info(fmt, nullptr);
  if (!refused.empty()) {
    *err = refers + refused + only;
    return false;
  }
  if (starved && r < 0) {
    *err = label + ": " + starved_message(0);
    return false;
  }
  // What the probe found is read on; the bound on bytes without a picture
  // starts afresh.
  *probe_starved = starved;
  starved = false;
  limit = unproductive_max;
  bytes_at_picture = bytes_read;
  if (r < 0) {
    *err = label + ": cannot read the streams (" + av_error(r) + ")";
    return false;
  }
  return true;
}

// The video stream asked for, or the first one; the others are dropped.
// -1 and *err when there is none.
int Source::Impl::pick_stream(const std::string& label, int asked, std::string* err,
                              bool* unreadable) {
  int index = -1;
  if (asked >= 0) {
    if (unsigned(asked) >= fmt->nb_streams) {
      *err = label + " has no stream " + std::to_string(asked) + " (" +
             std::to_string(fmt->nb_streams) + " streams)";
      return -1;
    }
    if (fmt->streams[asked]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
      *err = label + ": stream " + std::to_string(asked) + " is not video";
      return -1;
    }
    index = asked;
  } else {
    for (unsigned i = 0; i < fmt->nb_streams && index < 0; ++i) {
      const AVStream* v = fmt->streams[i];
      if (v->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          !(v->disposition & AV_DISPOSITION_ATTACHED_PIC))
        index = int(i);
    }
    if (index < 0) {
      bool audio = false;
      for (unsigned i = 0; i < fmt->nb_streams; ++i)
        audio = audio || fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
      // Audio alone is read well enough to say so.
      if (unreadable) *unreadable = !audio;
      *err = label + " has no video stream" + (audio ? ": it holds audio only" : "");
      return -1;
    }
  }
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (int(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
  st = fmt->streams[index];
  return index;
}

int Source::Impl::open_decoder(const AVCodec* codec, int threads) {
  avcodec_free_context(&dec);
  dec = avcodec_alloc_context3(codec);
  if (!dec) return AVERROR(ENOMEM);
  avcodec_parameters_to_context(dec, st->codecpar);
  dec->opaque = this;
  dec->pkt_timebase = st->time_base;
  dec->thread_count = threads;
  dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  return avcodec_open2(dec, codec, nullptr);
}

// The stream's decoder, on libavcodec's threads, its messages counted
// (count_decoder_errors).  Null and *err when it cannot start.
const AVCodec* Source::Impl::start_decoder(const std::string& label, int threads,
                                           bool probe_starved, std::string* err) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    *err = probe_starved ? label + ": " + starved_message(0)
                         : label + ": stream " + std::to_string(st->index) + ": no decoder for " +
                               avcodec_get_name(st->codecpar->codec_id);
    return nullptr;
  }
  pkt = av_packet_alloc();
  frame = av_frame_alloc();
  if (!pkt || !frame) {
    *err = label + ": out of memory";
    return nullptr;
  }
  const int r = open_decoder(codec, threads);
  if (r == AVERROR(ENOMEM) && !dec) {
    *err = label + ": out of memory";
    return nullptr;
  }
  if (r < 0) {
    *err = label + ": cannot start the " + codec->name + " decoder (" + av_error(r) + ")" +
           (r == AVERROR(EAGAIN) || r == AVERROR(ENOMEM) ? ": out of threads or memory" : "");
    return nullptr;
  }
  return codec;
}

namespace {

// What the first picture and the container tell of the video.
void describe(const AVFrame* first, AVFormatContext* fmt, AVStream* st, Info* out) {
  Info& in = *out;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(first->format));
  in.pixel_format = d ? d->name : "unknown";
  in.width = first->width;
  in.height = first->height;
  in.c422 = first->format == AV_PIX_FMT_YUV422P || first->format == AV_PIX_FMT_YUVJ422P;
  const bool jpeg = first->format == AV_PIX_FMT_YUVJ420P || first->format == AV_PIX_FMT_YUVJ422P;
  in.range_known = jpeg || first->color_range != AVCOL_RANGE_UNSPECIFIED;
  in.full_range = jpeg || first->color_range == AVCOL_RANGE_JPEG;
  if (first->chroma_location != AVCHROMA_LOC_UNSPECIFIED)
    in.siting = av_chroma_location_name(first->chroma_location);
  const AVRational sar = av_guess_sample_aspect_ratio(fmt, st, const_cast<AVFrame*>(first));
  if (sar.num > 0 && sar.den > 0) in.sar_num = unsigned(sar.num), in.sar_den = unsigned(sar.den);
  in.matrix = name_or_unknown(av_color_space_name(first->colorspace));
  in.primaries = name_or_unknown(av_color_primaries_name(first->color_primaries));
  in.transfer = name_or_unknown(av_color_transfer_name(first->color_trc));
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    in.duration = double(st->duration) * av_q2d(st->time_base);
  else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
    in.duration = double(fmt->duration) / AV_TIME_BASE;
  if (first->best_effort_timestamp != AV_NOPTS_VALUE) {
    in.has_start = true;
    in.start_time = double(first->best_effort_timestamp) * av_q2d(st->time_base);
  }
}

// The coded frame rate: frames of two fields come at it.
AVRational coded_rate(const AVCodecContext* dec, const AVStream* st) {
  AVRational rate = dec->framerate;
  if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = st->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  return rate;
}

}  // namespace

std::unique_ptr<Source> Source::open_fd(int fd, bool own, const std::string& prefix,
                                        const std::string& path, const std::string& label,
                                        const Options& opt, std::string* err,
                                        bool* unreadable) {
  if (unreadable) *unreadable = false;
  std::unique_ptr<Source> s(new Source);
  s->label_ = label;
  s->delivery_ = opt.delivery;
  s->order_ = opt.order;
  Impl& m = *s->impl_;
  m.path = path;
  m.fd = fd;
  m.own_fd = own;
  m.prefix = prefix;
  detail::route_messages(opt.library_messages);
  bool probe_starved = false;
  if (!m.open_io(label, err) || !m.open_format(label, err, unreadable, &probe_starved))
    return nullptr;
  s->info_.container = m.fmt->iformat ? m.fmt->iformat->name : "";
  s->info_.stream_index = m.pick_stream(label, opt.stream, err, unreadable);
  if (s->info_.stream_index < 0) return nullptr;
  const AVCodec* codec = m.start_decoder(label, opt.threads, probe_starved, err);
  if (!codec) return nullptr;
  s->info_.codec = codec->name;

  // The first pictures: the format, the flags and the timing come from them.
  // (In fields mode enough to see the order the fields have.)
  const int probe = opt.delivery == Delivery::fields ? order_probe : std::max(1, opt.probe_pictures);
  while (int(s->pics_.size()) < probe && s->decode_one()) {
  }
  if (s->pics_.empty()) {
    *err = !s->error_.empty() ? s->error_
                              : label + ": no picture in the video stream";
    return nullptr;
  }
  describe(s->pics_.front().frame.get(), m.fmt, m.st, &s->info_);
  s->choose_delivery(opt.delivery, coded_rate(m.dec, m.st));
  return s;
}

// The delivery (see Options), the first field and the rate of delivered
// frames, from the first pictures.
void Source::choose_delivery(Delivery asked, AVRational rate) {
  int64_t fields = 0;
  bool hard = false, soft = false;
  for (size_t i = 0; i < pics_.size(); ++i) {
    const Pic& p = pics_[i];
    fields += 2 + p.repeat;
    soft = soft || p.repeat > 0;
    hard = hard || interlaced_content(p.interlaced, p.repeat, i > 0 ? pics_[i - 1].repeat : -1,
                                      i + 1 < pics_.size() ? pics_[i + 1].repeat : -1);
  }
  if (asked == Delivery::automatic)
    delivery_ = soft && !hard ? Delivery::pictures : Delivery::fields;
  // Interlaced pictures are no whole frames: pictures mode on them would
  // write combed frames, so their fields go through the filter.
  if (asked == Delivery::pictures && hard) {
    delivery_ = Delivery::fields;
    note_ = label_ + ": --soft-telecine pictures: the first pictures are interlaced (" +
            (soft ? "mixed soft and hard telecine" : "hard telecine or video") +
            "), not whole frames: their fields went through the filter";
  }
  Info& in = info_;
  in.pictures = delivery_ == Delivery::pictures;
  in.progressive = !soft && !hard;
  // The first field: an interlaced or field-repeating picture's own; a
  // progressive picture's two fields are one moment, so top first, as
  // for progressive YUV4MPEG2.
  const Pic& p0 = pics_.front();
  in.tff = order_ != 0 ? order_ > 0 : p0.interlaced || p0.repeat > 0 ? p0.tff : true;
  expect_top_ = order_ != 0 ? in.tff : shown_order(in.tff);
  have_expect_ = true;
  if (in.pictures) {
    // Pictures come at the coded rate scaled by their share of the fields,
    // close to a simple fraction: 4/5 for 3:2 pulldown, 24/25 for the
    // 2:2:2:2:2:2:2:2:2:2:2:3 of 25 fps.
    int share_num = 1, share_den = 1;
    av_reduce(&share_num, &share_den, 2 * int64_t(pics_.size()), fields, 30);
    av_reduce(&rate.num, &rate.den, int64_t(rate.num) * share_num, int64_t(rate.den) * share_den,
              INT32_MAX);
  }
  in.fps_num = unsigned(rate.num);
  in.fps_den = unsigned(rate.den);
}

}  // namespace lavf
