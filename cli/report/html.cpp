/*
 * Builds the report page's text in strings. add() walks a printf format, copying the plain
 * stretches and turning numbers into characters in a small stack buffer, while esc() makes outside
 * text fit for the page. add() appends a %s argument unchanged, so text from outside has to go
 * through esc() first.
 */
#include "html.h"

#include <charconv>
#include <cstdarg>
#include <cstring>

namespace html {

void add(std::string* o, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char num[64];
  const char* f = format;
  while (*f) {
    const char* pct = std::strchr(f, '%');
    if (!pct) {
      o->append(f);
      break;
    }
    o->append(f, static_cast<size_t>(pct - f));
    f = pct + 1;
    // Six is printf's own default; a point with no digits after it means 0.
    int prec = 6;
    bool wide = false;
    if (*f == '.') {
      prec = 0;
      for (++f; *f >= '0' && *f <= '9'; ++f) prec = prec * 10 + (*f - '0');
    }
    if (f[0] == 'l' && f[1] == 'l') {
      wide = true;
      f += 2;
    }
    std::to_chars_result r{num, std::errc()};
    // Each case must take the very type the caller passed, or this argument and those after it are
    // misread.
    switch (*f) {
      case 'd':
        r = wide ? std::to_chars(num, num + sizeof num, va_arg(ap, long long))
                 : std::to_chars(num, num + sizeof num, va_arg(ap, int));
        break;
      case 'u':
        r = std::to_chars(num, num + sizeof num, va_arg(ap, unsigned));
        break;
      case 'f':
        r = std::to_chars(num, num + sizeof num, va_arg(ap, double), std::chars_format::fixed, prec);
        break;
      case 'g':
        r = std::to_chars(num, num + sizeof num, va_arg(ap, double), std::chars_format::general,
                          prec);
        break;
      case 's':
        o->append(va_arg(ap, const char*));
        break;
      case '%':
        o->push_back('%');
        break;
      default:  // not used by the page
        o->push_back('?');
        break;
    }
    if (*f == 'd' || *f == 'u' || *f == 'f' || *f == 'g') {
      // A number too long for the buffer, such as 1e70 under %f, sets an error and adds nothing.
      if (r.ec == std::errc()) o->append(num, static_cast<size_t>(r.ptr - num));
    }
    // A format that ends right after % leaves f on the terminator, which must not be stepped over.
    if (*f) ++f;
  }
  va_end(ap);
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i] (no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0.
size_t utf8_length(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n;
  // Four lead bytes narrow this range: e0 and f0 raise the low end to refuse overlong forms, ed
  // stops before the surrogates and f4 at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xbf;  // the range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  // Has to come before the reads below, which would otherwise run past the string on a sequence
  // cut off at its end.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return n;
}

void hex_byte(std::string* o, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  *o += "\\x";
  *o += hex[c >> 4];
  *o += hex[c & 15];
}

}  // namespace

std::string esc(const std::string& s) {
  std::string o;
  o.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = utf8_length(s, i);
    // Only one byte is used up, so the scan picks up again at the very next one: e2 82 followed by
    // A gives \xe2\x82A.
    if (n == 0) {
      hex_byte(&o, c);
      ++i;
      continue;
    }
    if (n > 1) {
      o.append(s, i, n);
      i += n;
      continue;
    }
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      // A single quote passes through unchanged, so an attribute holding this text needs double
      // quotes around it.
      default:
        if (c < 0x20 || c == 0x7f)
          hex_byte(&o, c);
        else
          o += static_cast<char>(c);
    }
    ++i;
  }
  return o;
}

}  // namespace html
