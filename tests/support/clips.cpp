/*
 * Makes synthetic YUV clips for the tests and reads YUV4MPEG2 streams back into planes. Pictures
 * are computed from their size, format and index alone, so equal arguments give equal bytes.
 * Telecined and interlaced clips share one weaving step that takes alternate lines from two
 * pictures, and the mixed clip joins such stretches. The writer puts a header before the planes of
 * each frame; the parser walks the same layout and reports a missing header, a bad frame line or a
 * short frame in its result.
 */
#include "clips.h"

#include <cstdio>
#include <sstream>

// Starts as video black: luma 16, chroma 128. c422 is set before the body runs, which
// chroma_height() relies on. 16 by 8 pixels give 8 by 4 chroma samples in 4:2:0 and 8 by 8 in
// 4:2:2.
Planes::Planes(int w, int h, bool is422) : width(w), height(h), c422(is422) {
  y.assign(size_t(w) * size_t(h), 16);
  u.assign(size_t(w / 2) * size_t(chroma_height()), 128);
  v.assign(u.size(), 128);
}

std::string Planes::bytes() const {
  std::string s;
  s.reserve(y.size() + 2 * u.size());
  s.append(y.begin(), y.end());
  s.append(u.begin(), u.end());
  s.append(v.begin(), v.end());
  return s;
}

namespace {

// Unsigned arithmetic wraps by definition, so a pair of inputs gives the same value on every
// platform.
uint32_t hash(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

}  // namespace

// Blocks of random brightness, 8 by 16 pixels, sliding right 7 pixels a
// picture over a vertical gradient, and a bright bar falling 3 lines a
// picture: every picture differs from the next, and two fields of
// different pictures comb.
Planes scene_picture(int w, int h, bool c422, int p) {
  Planes pl(w, h, c422);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The parts add up to at most 40 + 127 + 31 = 198, which fits a byte and stays below the
      // bar's 230.
      int v = 40 + int(hash(uint32_t(x + 7 * p) >> 3, uint32_t(y >> 4)) & 127) + ((y * 3 >> 3) & 31);
      const int bar = (3 * p) % h;
      if (y >= bar && y < bar + 12) v = 230;
      pl.y[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v);
    }
  }
  const int cw = w / 2, ch = pl.chroma_height();
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      // U stays within 96 to 159 and V within 112 to 143, so neither wraps as a byte.
      pl.u[size_t(y) * size_t(cw) + size_t(x)] = uint8_t(96 + (hash(uint32_t(x + 3 * p) >> 2, uint32_t(y >> 3)) & 63));
      pl.v[size_t(y) * size_t(cw) + size_t(x)] = uint8_t(112 + ((x + y + p) & 31));
    }
  }
  return pl;
}

namespace {

// A frame whose field `first` (0: even lines) comes from picture a and
// whose other field from picture b; chroma lines alternate the same way.
Planes weave(const Planes& a, const Planes& b, int first_parity) {
  // Both pictures must share one size and chroma format, since the line offsets come from a alone.
  Planes f(a.width, a.height, a.c422);
  auto copy_lines = [&](const std::vector<uint8_t>& sa, const std::vector<uint8_t>& sb,
                        std::vector<uint8_t>& d, int row, int rows) {
    for (int y = 0; y < rows; ++y) {
      const std::vector<uint8_t>& s = (y & 1) == first_parity ? sa : sb;
      std::copy(s.begin() + long(y) * row, s.begin() + long(y + 1) * row, d.begin() + long(y) * row);
    }
  };
  copy_lines(a.y, b.y, f.y, a.width, a.height);
  copy_lines(a.u, b.u, f.u, a.width / 2, a.chroma_height());
  copy_lines(a.v, b.v, f.v, a.width / 2, a.chroma_height());
  return f;
}

}  // namespace

std::vector<Planes> telecine(const std::vector<Planes>& pictures, bool tff) {
  static const int fields_of[4] = {2, 3, 2, 3};
  std::vector<int> field_pic;
  // Four pictures give the fields 0 0 1 1 1 2 2 3 3 3, hence the frames 0/0, 1/1, 1/2, 2/3 and
  // 3/3.
  for (size_t p = 0; p < pictures.size(); ++p)
    for (int i = 0; i < fields_of[p % 4]; ++i) field_pic.push_back(int(p));
  std::vector<Planes> frames;
  // A last field without a partner is dropped.
  for (size_t f = 0; f + 1 < field_pic.size(); f += 2)
    frames.push_back(weave(pictures[size_t(field_pic[f])], pictures[size_t(field_pic[f + 1])], tff ? 0 : 1));
  return frames;
}

std::vector<Planes> interlaced(int w, int h, bool c422, int frames, bool tff) {
  std::vector<Planes> out;
  for (int k = 0; k < frames; ++k)
    out.push_back(weave(scene_picture(w, h, c422, 2 * k), scene_picture(w, h, c422, 2 * k + 1), tff ? 0 : 1));
  return out;
}

std::vector<Planes> film_video_film(int w, int h, int pictures, int video, int cut) {
  std::vector<Planes> scene;
  for (int i = 0; i < 2 * pictures; ++i) scene.push_back(scene_picture(w, h, false, i));
  std::vector<Planes> clip = telecine({scene.begin(), scene.begin() + pictures}, true);
  const std::vector<Planes> mixed = interlaced(w, h, false, video, true);
  clip.insert(clip.end(), mixed.begin(), mixed.end());
  // The cadence starts afresh here, as telecine() counts from the start of the vector it is given.
  // `cut` must lie between 0 and the number of film frames, or the range inserted below is
  // invalid.
  const std::vector<Planes> film = telecine({scene.begin() + pictures, scene.end()}, true);
  clip.insert(clip.end(), film.begin() + cut, film.end());
  return clip;
}

std::string y4m_header(int w, int h, const std::string& tags) {
  return "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + (tags.empty() ? "" : " ") +
         tags + "\n";
}

std::string y4m_stream(const std::vector<Planes>& frames, const std::string& tags) {
  // at(0) throws on an empty list; the first frame's size stands for the whole stream.
  std::string s = y4m_header(frames.at(0).width, frames.at(0).height, tags);
  for (const Planes& f : frames) s += "FRAME\n" + f.bytes();
  return s;
}

std::string Y4m::tag(char letter) const {
  for (const std::string& t : tags)
    if (!t.empty() && t[0] == letter) return t.substr(1);
  return std::string();
}

Y4m parse_y4m(const std::string& data) {
  Y4m r;
  const size_t nl = data.find('\n');
  if (nl == std::string::npos) {
    r.error = "no header line";
    return r;
  }
  r.header = data.substr(0, nl);
  std::istringstream in(r.header);
  std::string tok;
  in >> tok;
  if (tok != "YUV4MPEG2") {
    r.error = "not YUV4MPEG2";
    return r;
  }
  while (in >> tok) {
    r.tags.push_back(tok);
    // Extraction never yields an empty token, so tok[0] is valid. stoi throws when no number
    // follows the letter.
    if (tok[0] == 'W') r.width = std::stoi(tok.substr(1));
    if (tok[0] == 'H') r.height = std::stoi(tok.substr(1));
    if (tok == "C422") r.c422 = true;
  }
  if (r.width <= 0 || r.height <= 0) {
    r.error = "no size";
    return r;
  }
  size_t pos = nl + 1;
  while (pos < data.size()) {
    if (data.compare(pos, 6, "FRAME\n") != 0) {
      r.error = "frame " + std::to_string(r.frames.size()) + " has no bare FRAME line";
      return r;
    }
    pos += 6;
    Planes f(r.width, r.height, r.c422);
    const size_t need = f.y.size() + 2 * f.u.size();
    // The match above keeps pos within the data, so the subtraction cannot wrap. 16 by 8 pixels in
    // 4:2:0 need 128 + 2 * 32 = 192 bytes.
    if (data.size() - pos < need) {
      r.error = "frame " + std::to_string(r.frames.size()) + " is cut short";
      return r;
    }
    const char* p = data.data() + pos;
    f.y.assign(p, p + f.y.size());
    p += f.y.size();
    f.u.assign(p, p + f.u.size());
    p += f.u.size();
    f.v.assign(p, p + f.v.size());
    pos += need;
    r.frames.push_back(std::move(f));
  }
  // A header with no frames ends up here too. The earlier returns leave ok false and keep the
  // frames read so far.
  r.ok = true;
  return r;
}
