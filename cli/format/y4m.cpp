/*
 * Turns a stream header line into a checked Header and back into text, and classifies the bytes
 * where a frame header should stand. Parsing splits the line at blanks, reads each tag by its
 * first letter, and tests the size against the chroma format only when all tags are known.
 * Problems come back as message text, with an empty string for success, so nothing here prints or
 * throws on bad input by itself. The frame scanner works on whatever bytes have arrived and can be
 * called again with more. No state is kept between calls.
 */
#include "y4m.h"

#include <algorithm>
#include <cstring>

namespace y4m {

namespace {

// A decimal number without sign, at most 1e9; false on anything else.
bool parse_uint(const std::string& s, unsigned* out) {
  // Ten digits make at most 9999999999, so v cannot overflow before it is compared with
  // max_tag_number.
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  // What ffmpeg's reader takes (an int), and what the writer may write.
  if (v > uint64_t(max_tag_number)) return false;
  *out = static_cast<unsigned>(v);
  return true;
}

// Splits at the first colon; a second one fails as a non-digit, as in 1:2:3. Zeros pass, so the
// caller decides whether they are allowed: F refuses them, A keeps them. *num may be set even when
// the result is false.
bool parse_ratio(const std::string& s, unsigned* num, unsigned* den) {
  size_t colon = s.find(':');
  if (colon == std::string::npos) return false;
  return parse_uint(s.substr(0, colon), num) && parse_uint(s.substr(colon + 1), den);
}

}  // namespace

uint64_t Header::frame_bytes() const {
  const uint64_t luma = uint64_t(width) * uint64_t(height);
  return luma + 2 * uint64_t(chroma_width()) * uint64_t(chroma_height());
}

// Fills a local Header and copies it to *out only on success, so a refused line leaves *out
// untouched. When a tag is repeated the last one counts, except for X tags, which are all
// collected.
std::string parse_header(const std::string& line, Header* out) {
  Header h;
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) tokens.push_back(line.substr(i, j - i));
    i = j;
  }
  if (tokens.empty() || tokens[0] != "YUV4MPEG2") return "not a YUV4MPEG2 stream";
  bool have_w = false, have_h = false, have_f = false;
  for (size_t t = 1; t < tokens.size(); ++t) {
    const std::string& tok = tokens[t];
    const std::string v = tok.substr(1);
    unsigned n = 0, d = 0;
    switch (tok[0]) {
      case 'W':
      case 'H': {
        const char* what = tok[0] == 'W' ? "width" : "height";
        if (!parse_uint(v, &n) || n == 0) return std::string("bad ") + what + " tag " + tok;
        if (n > unsigned(max_dimension))
          return std::string(what) + " " + v + " is too large (at most " +
                 std::to_string(max_dimension) + ")";
        (tok[0] == 'W' ? h.width : h.height) = static_cast<int>(n);
        (tok[0] == 'W' ? have_w : have_h) = true;
        break;
      }
      case 'F':
        if (!parse_ratio(v, &n, &d) || n == 0 || d == 0) return "bad frame rate tag " + tok;
        h.fps_num = n;
        h.fps_den = d;
        have_f = true;
        break;
      case 'I':
        // The length is tested first because strchr also finds the terminating NUL, which is what
        // v[0] gives for an empty value.
        if (v.size() != 1 || !std::strchr("?ptbm", v[0])) return "bad interlacing tag " + tok;
        h.interlace = v[0];
        break;
      case 'A':
        if (!parse_ratio(v, &n, &d)) return "bad sample aspect tag " + tok;
        h.has_sar = true;
        h.sar_num = n;
        h.sar_den = d;
        break;
      case 'C':
        if (v == "420" || v == "420jpeg" || v == "420mpeg2" || v == "420paldv") {
          h.chroma = Chroma::c420;
        } else if (v == "422") {
          h.chroma = Chroma::c422;
        } else {
          return "unsupported colour space C" + v +
                 ": trelvane takes 8-bit 4:2:0 (no C tag, C420, C420jpeg, C420mpeg2, "
                 "C420paldv) or 8-bit 4:2:2 (C422)";
        }
        h.colour = v;
        break;
      case 'X':
        h.x_tags.push_back(v);
        break;
      default:
        break;  // unknown tags carry nothing we use
    }
  }
  if (!have_w) return "header has no width (W tag)";
  if (!have_h) return "header has no height (H tag)";
  if (!have_f) return "header has no frame rate (F tag)";
  // These tests wait until after the loop because the C tag may follow W and H. Both formats halve
  // the width, but only 4:2:0 halves the height.
  if (h.width % 2 != 0)
    return "width " + std::to_string(h.width) + " is odd, which " + h.chroma_name() +
           " chroma cannot have";
  if (h.chroma == Chroma::c420 && h.height % 2 != 0)
    return "height " + std::to_string(h.height) + " is odd, which 4:2:0 chroma cannot have";
  if (h.frame_bytes() > max_frame_bytes)
    return "frames of " + std::to_string(h.frame_bytes()) + " bytes are too large (at most 1 GiB)";
  *out = h;
  return std::string();
}

std::string format_header(const Header& h, std::vector<std::string>* dropped) {
  std::string s = "YUV4MPEG2 W" + std::to_string(h.width) + " H" + std::to_string(h.height) +
                  " F" + std::to_string(h.fps_num) + ":" + std::to_string(h.fps_den) + " I" +
                  h.interlace;
  if (h.has_sar) s += " A" + std::to_string(h.sar_num) + ":" + std::to_string(h.sar_den);
  if (!h.colour.empty()) s += " C" + h.colour;
  for (const std::string& x : h.x_tags) {
    // The 2 is for the blank and the X, the 1 for the newline. With 60 characters so far, a value
    // of 32 just fits in 95 and one of 33 is dropped, though a shorter tag after it may still go
    // in.
    if (s.size() + 2 + x.size() + 1 <= max_written_header) {
      s += " X" + x;
    } else if (dropped) {
      dropped->push_back(x);
    }
  }
  s += '\n';
  return s;
}

FrameLine scan_frame_header(const char* p, size_t len, size_t* length) {
  // One byte more than the longest line is searched, so a newline right after 1024 bytes still
  // makes a whole header, while 1025 bytes without one are too long.
  const size_t most = std::min(len, max_frame_header_line + 1);
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', most));
  const size_t seen = nl ? size_t(nl - p) : most;
  // The bytes before the newline (or all seen) must begin "FRAME" and go on
  // with a blank, if they go on.
  static const char tag[] = "FRAME";
  if (std::memcmp(p, tag, std::min<size_t>(seen, 5)) != 0) return FrameLine::not_frame;
  if (seen > 5 && p[5] != ' ') return FrameLine::not_frame;
  if (nl) {
    // A short prefix such as FRA may still grow into a header and counts as partial, but with its
    // newline already there it cannot.
    if (seen < 5) return FrameLine::not_frame;
    *length = seen + 1;
    return FrameLine::whole;
  }
  return seen > max_frame_header_line ? FrameLine::too_long : FrameLine::partial;
}

std::string frame_header_problem(int64_t k, FrameLine line) {
  const std::string which = "frame " + std::to_string(k) + ": ";
  switch (line) {
    case FrameLine::partial: return which + "frame header cut short";
    case FrameLine::too_long:
      return which + "frame header longer than " + std::to_string(max_frame_header_line) +
             " bytes";
    default: return which + "expected a FRAME header";
  }
}

std::string frame_cut_short(int64_t k, uint64_t got, uint64_t want) {
  return "frame " + std::to_string(k) + " is truncated: " + std::to_string(got) + " of " +
         std::to_string(want) + " bytes";
}

std::string printable(const std::string& s) {
  std::string o;
  for (char ch : s) {
    // As a signed char, a byte from 0x80 up would be negative and pass for a control character.
    // Unsigned, it is copied as it is, which keeps UTF-8 text whole; ESC becomes \x1b.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n' || c == '\t') {
      o += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      o += "\\x";
      o += hex[c >> 4];
      o += hex[c & 15];
    } else {
      o += ch;
    }
  }
  return o;
}

}  // namespace y4m
