/*
 * Puts into words what a stream's flags claim where its fields show something else.
 */
#include "order_words.h"

namespace {

const char* order_words(bool tff) { return tff ? "top field first" : "bottom field first"; }

}  // namespace

// Any `flagged` but 't' counts as bottom first. With 'b' and tff true it says "using top field
// first" and offers --bff.
std::string flags_order_notice(char flagged, bool tff) {
  return std::string("the stream's flags say ") + order_words(flagged == 't') +
         ", but its fields show " + order_words(tff) + ": using " + order_words(tff) + " (--" +
         (flagged == 't' ? "tff" : "bff") + " follows the flags)";
}

std::string flags_progressive_notice(const std::string& rate) {
  return "the stream's flags say progressive at a film rate (" + rate +
         ") and its fields show no 3:2 cadence: it looks progressive already; filtering as asked";
}
