// Writes the report page of a saved log: report_page LOG OUT.html
// [FRAMES_IN FIELDS SECONDS FPS].  The tests use it on logs of runs they
// make.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report_html.h"
#include "report_log.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: report_page LOG OUT.html [FRAMES_IN FIELDS SECONDS FPS]\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "report_page: cannot read %s\n", argv[1]);
    return 1;
  }
  ReportLog log;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) log.feed(buf, n);
  std::fclose(in);
  log.finish();
  ReportSummary s;
  s.input = argv[1];
  if (argc == 7) {
    s.frames_in = std::atoll(argv[3]);
    s.fields = std::atoll(argv[4]);
    s.seconds = std::atof(argv[5]);
    s.fps = std::atof(argv[6]);
  }
  const std::string page = render_report_html(log, s);
  FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(page.data(), 1, page.size(), out) != page.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "report_page: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
