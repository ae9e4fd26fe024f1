# The plug-in's console lines in the Windows program: with --console they
# come on standard error, while standard output carries the video, the same
# bytes as without the console.
#   cmake -DEMULATOR=<wine command, | between words> -DPROGRAM=<trelvane.exe> -DOUT=<dir>
#         -P check_console.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY ${OUT})
set(demo --demo - --demo-size 64x48 --demo-seconds 1 --log_level 1)
# Everything to files: a Wine service that a program starts may hold a pipe
# open long after the program has ended.
execute_process(COMMAND ${emulator} ${PROGRAM} ${demo} --console RESULT_VARIABLE rc
                OUTPUT_FILE ${OUT}/with_console.y4m ERROR_FILE ${OUT}/with_console.err)
execute_process(COMMAND ${emulator} ${PROGRAM} ${demo} RESULT_VARIABLE rc_without
                OUTPUT_FILE ${OUT}/without.y4m ERROR_FILE ${OUT}/without.err)
file(READ ${OUT}/with_console.err err)
string(REPLACE "\r\n" "\n" err "${err}")
if(NOT rc EQUAL 0 OR NOT rc_without EQUAL 0)
  message(FATAL_ERROR "the demo failed (${rc}, ${rc_without}):\n${err}")
endif()
foreach(line "Field Order Is TFF\n" "Reseting to 0\n" "FRAME 0 (0) = ")
  string(FIND "${err}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "no console line \"${line}\" on standard error:\n${err}")
  endif()
endforeach()
file(READ ${OUT}/with_console.y4m head LIMIT 9)
file(SHA256 ${OUT}/with_console.y4m with)
file(SHA256 ${OUT}/without.y4m without)
if(NOT head MATCHES "^YUV4MPEG2" OR NOT with STREQUAL without)
  message(FATAL_ERROR "the video on standard output changed with the console on")
endif()
string(REGEX MATCHALL "FRAME [0-9]+ \\(" frames "${err}")
list(LENGTH frames n)
message(STATUS "console: ${n} frame lines on standard error, the video unchanged")
