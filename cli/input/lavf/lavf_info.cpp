/*
 * Turns the reader's enums into words and its description of the video into a YUV4MPEG2 header.
 * Delivery words work both ways, since parsing compares against the same names that are printed.
 * The header is built from Info's fields alone, so they must be filled in first.
 */
#include <cctype>

#include "lavf_reader.h"

namespace lavf {

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::progressive: return "progressive";
    case Kind::interlaced: return "interlaced or hard telecine";
    case Kind::soft: return "soft telecine";
    case Kind::mixed: return "mixed soft and hard telecine";
  }
  return "";
}

const char* kind_word(Kind k) {
  switch (k) {
    case Kind::progressive: return "progressive";
    case Kind::interlaced: return "interlaced";
    case Kind::soft: return "soft";
    case Kind::mixed: return "mixed";
  }
  return "";
}

const char* delivery_name(Delivery d) {
  switch (d) {
    case Delivery::fields: return "fields";
    case Delivery::pictures: return "pictures";
    case Delivery::automatic: return "auto";
  }
  return "";
}

// The match is exact, so "Auto" fails; on failure *out keeps its value.
bool parse_delivery(const std::string& s, Delivery* out) {
  for (Delivery d : {Delivery::fields, Delivery::pictures, Delivery::automatic}) {
    if (s == delivery_name(d)) {
      *out = d;
      return true;
    }
  }
  return false;
}

y4m::Header Info::header() const {
  y4m::Header h;
  h.width = width;
  h.height = height;
  h.fps_num = fps_num;
  h.fps_den = fps_den;
  // Pictures mode gives 'p' even when the source repeats fields; tff counts only when neither flag
  // is set.
  h.interlace = pictures || progressive ? 'p' : tff ? 't' : 'b';
  if (sar_num > 0 && sar_den > 0) {
    h.has_sar = true;
    h.sar_num = sar_num;
    h.sar_den = sar_den;
  }
  if (c422) {
    h.chroma = y4m::Chroma::c422;
    h.colour = "422";
    h.x_tags.push_back("YSCSS=422");
  } else {
    h.chroma = y4m::Chroma::c420;
    // ffmpeg's choice: MPEG-2 siting (left) and PAL DV (top left) by name,
    // anything else as JPEG's centred chroma.
    const char* c = siting == "left" ? "420mpeg2" : siting == "topleft" ? "420paldv" : "420jpeg";
    h.colour = c;
    std::string x = std::string("YSCSS=") + c;
    // Starts past the six characters of "YSCSS=", already capitals: 420mpeg2 gives YSCSS=420MPEG2.
    for (size_t i = 6; i < x.size(); ++i)
      x[i] = char(std::toupper(static_cast<unsigned char>(x[i])));
    h.x_tags.push_back(x);
  }
  // An unknown range gets no tag, whatever full_range holds.
  if (range_known) h.x_tags.push_back(full_range ? "COLORRANGE=FULL" : "COLORRANGE=LIMITED");
  return h;
}

}  // namespace lavf
