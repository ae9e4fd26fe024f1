// A second reader of a file the first one has opened, for the measuring
// sample: made from what the first found (the format, the stream, the
// decoder's parameters, the first pictures' facts), so that opening it
// neither probes the streams again nor decodes pictures that its first
// seek throws away.
#include "lavf_impl.h"

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace lavf {

using detail::av_error;

struct Source::Recipe {
  const AVInputFormat* format = nullptr;
  // The format's header names the streams (Matroska, MP4, ...): the
  // decoder's parameters the first reader's probe found are all the
  // second needs.  Without one (MPEG program and transport streams,
  // elementary streams) the streams appear only as packets are read, so
  // they are probed again.
  bool headed = false;
  std::shared_ptr<AVCodecParameters> par;
  int stream_index = -1;
  // What the stream probe reckoned of the timing, which seeking and the
  // check of the length go by.
  int64_t start_time = AV_NOPTS_VALUE, duration = AV_NOPTS_VALUE;
  AVDurationEstimationMethod estimated = AVFMT_DURATION_FROM_PTS;
  int64_t stream_start = AV_NOPTS_VALUE, stream_duration = AV_NOPTS_VALUE;
  int width = 0, height = 0, pixel_format = -1;
  Info info;
  Delivery delivery = Delivery::fields;
  std::string path, label;
};

namespace {

void free_parameters(AVCodecParameters* p) { avcodec_parameters_free(&p); }

}  // namespace

bool Source::Impl::open_known(const AVInputFormat* format, bool probe_streams,
                              const std::string& label, std::string* err) {
  AVDictionary* o = nullptr;
  av_dict_set(&o, "protocol_whitelist", detail::protocols, 0);
  av_dict_set_int(&o, "probesize", probe_bytes, 0);
  av_dict_set_int(&o, "analyzeduration", 5 * int64_t(AV_TIME_BASE), 0);
  int r = avformat_open_input(&fmt, path == "-" ? "pipe:" : path.c_str(), format, &o);
  av_dict_free(&o);
  if (r < 0) fmt = nullptr;  // freed by avformat_open_input
  if (r >= 0 && probe_streams) r = avformat_find_stream_info(fmt, nullptr);
  if (r < 0 || !refused.empty()) {
    *err = label + ": cannot open the file again (" +
           (refused.empty() ? av_error(r) : "it refers to " + refused) + ")";
    return false;
  }
  starved = false;
  limit = unproductive_max;
  bytes_at_picture = bytes_read;
  return true;
}

Reader::Opener Source::twin() const {
  const Impl& m = *impl_;
  if (!m.seekable || !m.fmt || !m.st || !error_.empty()) return Opener();
  auto r = std::make_shared<Recipe>();
  r->par.reset(avcodec_parameters_alloc(), free_parameters);
  if (!r->par || avcodec_parameters_copy(r->par.get(), m.st->codecpar) < 0) return Opener();
  r->format = m.fmt->iformat;
  r->headed = !(m.fmt->ctx_flags & AVFMTCTX_NOHEADER);
  r->stream_index = m.st->index;
  r->start_time = m.fmt->start_time;
  r->duration = m.fmt->duration;
  r->estimated = m.fmt->duration_estimation_method;
  r->stream_start = m.st->start_time;
  r->stream_duration = m.st->duration;
  r->width = m.width;
  r->height = m.height;
  r->pixel_format = m.format;
  r->info = info_;
  r->delivery = delivery_;
  r->path = m.path;
  r->label = label_;
  return [r](int fd, const Options& opt, std::string* err) -> Reader* {
    return open_twin(*r, fd, opt, err).release();
  };
}

std::unique_ptr<Source> Source::open_twin(const Recipe& r, int fd, const Options& opt,
                                          std::string* err) {
  std::unique_ptr<Source> s(new Source);
  s->label_ = r.label;
  s->delivery_ = r.delivery;
  s->order_ = opt.order;
  Impl& m = *s->impl_;
  m.path = r.path;
  m.fd = fd;
  m.own_fd = true;
  detail::route_messages(opt.library_messages);
  if (!m.open_io(r.label, err) || !m.open_known(r.format, !r.headed, r.label, err))
    return nullptr;
  const unsigned i = unsigned(r.stream_index);
  if (i >= m.fmt->nb_streams || m.fmt->streams[i]->codecpar->codec_id != r.par->codec_id) {
    *err = r.label + ": opened again, the file shows other streams";
    return nullptr;
  }
  for (unsigned k = 0; k < m.fmt->nb_streams; ++k)
    if (k != i) m.fmt->streams[k]->discard = AVDISCARD_ALL;
  m.st = m.fmt->streams[i];
  if (avcodec_parameters_copy(m.st->codecpar, r.par.get()) < 0) {
    *err = r.label + ": out of memory";
    return nullptr;
  }
  m.fmt->start_time = r.start_time;
  m.fmt->duration = r.duration;
  m.fmt->duration_estimation_method = r.estimated;
  m.st->start_time = r.stream_start;
  m.st->duration = r.stream_duration;
  const AVCodec* codec = m.start_decoder(r.label, opt.threads, false, err);
  if (!codec) return nullptr;
  // Every picture must be of the first reader's size and format, which
  // its frames are copied out at.
  m.width = r.width;
  m.height = r.height;
  m.format = r.pixel_format;
  s->info_ = r.info;
  s->expect_top_ = r.info.tff;
  return s;
}

bool Source::set_threads(int threads) {
  Impl& m = *impl_;
  if (!error_.empty()) return false;
  if (m.dec && m.dec->thread_count == threads) return true;
  // After the seek's flush the decoder holds nothing the next picture
  // needs: one of its own takes over.
  const AVCodec* codec = avcodec_find_decoder(m.st->codecpar->codec_id);
  const int r = codec ? m.open_decoder(codec, threads) : AVERROR_DECODER_NOT_FOUND;
  if (r < 0) return fail("cannot start the decoder again (" + av_error(r) + ")");
  return true;
}

int64_t Source::position() const { return impl_->pos; }

}  // namespace lavf
