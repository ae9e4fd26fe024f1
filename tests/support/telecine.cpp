/*
 * Builds moving test pictures, turns them into 3:2 telecined frames and compares luma with a host
 * frame. The field list decides which picture supplies each field, and telecine() weaves its
 * entries in pairs, so the list also tells a test what each frame holds.
 */
#include "telecine.h"

#include <cmath>
#include <cstring>

std::vector<Image> moving_pictures(int count, int width, int height, bool yuy2) {
  std::vector<Image> out;
  for (int t = 0; t < count; ++t) {
    Image im(width, height, yuy2);
    for (int l = 0; l < height; ++l)
      for (int x = 0; x < width; ++x) {
        // The background stays within 50 to 130, well apart from the block's 220.
        const double bg = 90 + 40 * std::sin((x + 3.0 * t) / 9.0) * std::cos((l + 2.0 * t) / 11.0);
        // The block's left edge wraps but its body does not: at width 100 and t 14 it starts at 98
        // and shows two columns.
        const bool block = x >= (7 * t) % width && x < (7 * t) % width + width / 5 &&
                           l >= height / 4 && l < height / 2 + height / 8;
        im.luma(x, l) = static_cast<uint8_t>(block ? 220 : bg);
      }
    if (!yuy2) {
      for (size_t i = 0; i < im.u.size(); ++i) {
        im.u[i] = static_cast<uint8_t>(100 + (i + static_cast<size_t>(t)) % 40);
        im.v[i] = static_cast<uint8_t>(140 - (i / 3 + static_cast<size_t>(t)) % 30);
      }
    } else {
      // The odd bytes of a YUY2 row are chroma; the even ones hold the luma set above.
      for (size_t i = 1; i < im.y.size(); i += 2) im.y[i] = static_cast<uint8_t>(110 + (i / 2 + static_cast<size_t>(t)) % 20);
    }
    out.push_back(im);
  }
  return out;
}

std::vector<int> pulldown_fields(int pictures) {
  std::vector<int> f;
  for (int p = 0; p < pictures; ++p)
    for (int i = 0; i < (p % 2 == 0 ? 2 : 3); ++i) f.push_back(p);
  // Three pictures give 0 0 1 1 1 2 2; the last field has no partner and is dropped.
  if (f.size() % 2) f.pop_back();
  return f;
}

std::vector<Image> telecine(const std::vector<Image>& pictures, bool tff) {
  const std::vector<int> fields = pulldown_fields(static_cast<int>(pictures.size()));
  std::vector<Image> frames;
  for (size_t k = 0; 2 * k + 1 < fields.size(); ++k) {
    const Image& first = pictures[static_cast<size_t>(fields[2 * k])];
    const Image& second = pictures[static_cast<size_t>(fields[2 * k + 1])];
    const Image& top = tff ? first : second;
    const Image& bottom = tff ? second : first;
    // The copy already holds the top field's even lines, so only the odd lines are replaced.
    Image fr = top;
    const int rs = fr.row_size();
    for (int l = 1; l < fr.height; l += 2)
      std::memcpy(&fr.y[static_cast<size_t>(l) * rs], &bottom.y[static_cast<size_t>(l) * rs],
                  static_cast<size_t>(rs));
    if (!fr.yuy2) {
      const int cw = fr.width / 2;
      for (int l = 1; l < fr.height / 2; l += 2) {
        std::memcpy(&fr.u[static_cast<size_t>(l) * cw], &bottom.u[static_cast<size_t>(l) * cw],
                    static_cast<size_t>(cw));
        std::memcpy(&fr.v[static_cast<size_t>(l) * cw], &bottom.v[static_cast<size_t>(l) * cw],
                    static_cast<size_t>(cw));
      }
    }
    frames.push_back(fr);
  }
  return frames;
}

// pitch is in bytes and may exceed the row. Chroma is not compared, and YUY2 rows are read at
// every second byte.
bool same_luma(const Image& a, const uint8_t* frame_luma, int pitch) {
  for (int l = 0; l < a.height; ++l) {
    const uint8_t* row = frame_luma + static_cast<size_t>(l) * pitch;
    for (int x = 0; x < a.width; ++x)
      if (row[a.yuy2 ? 2 * x : x] != a.luma(x, l)) return false;
  }
  return true;
}
