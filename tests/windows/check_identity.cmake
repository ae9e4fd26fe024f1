# The demo clip through the native build's program and through the 32-bit
# Windows program (and so the 32-bit DLL) under the emulator: the output
# streams must be byte for byte the same, and so must the log files and the
# program's messages, read as text (the Windows log file is a text file
# with CR LF line ends, as fopen's text mode writes it).
#   cmake -DNATIVE=<native trelvane> -DWINDOWS=<trelvane.exe>
#         -DEMULATOR=<wine command, | between words> -DOUT=<dir> -P check_identity.cmake
cmake_minimum_required(VERSION 3.20)
foreach(v NATIVE WINDOWS EMULATOR OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()
if(NOT EXISTS ${NATIVE})
  message(FATAL_ERROR "no native program at ${NATIVE}: build the native tree first")
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY ${OUT})

# Reads a text file, CR LF taken as LF.
function(read_text path var)
  file(READ ${path} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# name: the case; the rest: the program's arguments after the output name.
set(cases
  "yv12_defaults|--demo-format|420"
  "yuy2_noise_tel|--demo-format|422|--noise|0.37|--tel|0.7"
  "yv12_small_bff|--demo-size|360x240|--bff|--noise|0.9|--t1_def|3e-12")
set(failures 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" words "${c}")
  list(POP_FRONT words name)
  foreach(side native windows)
    file(REMOVE ${OUT}/${name}_${side}.y4m ${OUT}/${name}_${side}.log)
    if(side STREQUAL "native")
      set(cmd ${NATIVE})
    else()
      set(cmd ${emulator} ${WINDOWS})
    endif()
    # Relative names, so that both programs see the same ones.  The
    # messages go to files: a Wine service that a program starts may hold a
    # pipe open long after the program has ended.
    execute_process(COMMAND ${cmd} --demo ${name}_${side}.y4m --log_file ${name}_${side}.log
                            --log_level 4 ${words}
                    WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc_${side}
                    OUTPUT_FILE ${OUT}/${name}_${side}.out ERROR_FILE ${OUT}/${name}_${side}.err)
    read_text(${OUT}/${name}_${side}.out out_${side})
    read_text(${OUT}/${name}_${side}.err err_${side})
  endforeach()
  set(problems "")
  if(NOT rc_native EQUAL 0 OR NOT rc_windows EQUAL 0)
    string(APPEND problems "  exit status: native ${rc_native}, windows ${rc_windows}\n"
                           "  native: ${err_native}\n  windows: ${err_windows}\n")
  else()
    file(SHA256 ${OUT}/${name}_native.y4m sum_native)
    file(SHA256 ${OUT}/${name}_windows.y4m sum_windows)
    file(SIZE ${OUT}/${name}_native.y4m size)
    if(NOT sum_native STREQUAL sum_windows)
      string(APPEND problems "  the output streams differ\n")
    endif()
    read_text(${OUT}/${name}_native.log log_native)
    read_text(${OUT}/${name}_windows.log log_windows)
    string(REGEX MATCHALL "\n" log_lines "${log_native}")
    list(LENGTH log_lines log_lines)
    if(NOT log_native STREQUAL log_windows)
      string(APPEND problems "  the log files differ\n")
    endif()
    if(NOT err_native STREQUAL err_windows OR NOT out_native STREQUAL out_windows)
      string(APPEND problems "  the messages differ:\n  native: ${err_native}\n  windows: ${err_windows}\n")
    endif()
  endif()
  if(problems)
    math(EXPR failures "${failures} + 1")
    message("${name}: DIFFERENT\n${problems}")
  else()
    message("${name}: identical (${size} bytes of video, sha256 ${sum_native}; ${log_lines} log lines)")
    file(REMOVE ${OUT}/${name}_native.y4m ${OUT}/${name}_windows.y4m)
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the demo runs differ between the builds")
endif()
