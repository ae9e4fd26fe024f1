# Run by CTest when the build has no FFmpeg libraries.
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "container input was not built: CI needs libavformat-dev libavcodec-dev libavutil-dev")
endif()
message("skipped: FFmpeg's libraries were not found at build time (apt-get install libavformat-dev libavcodec-dev libavutil-dev)")
