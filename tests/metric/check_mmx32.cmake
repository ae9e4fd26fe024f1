# Compiles the MMX + SSE kernel for 32-bit x86 and, where the toolchain and
# the machine allow, builds and runs a 32-bit check of it against the
# reference.  Without a 32-bit toolchain the check passes with a message.
#   cmake -DCXX=... -DSRC=<repo> -DOUT=<dir> -P check_mmx32.cmake
file(MAKE_DIRECTORY ${OUT})
set(common -std=c++17 -Wall -Wextra -Werror -ffp-contract=off -I${SRC}/metric -I${SRC}/tests/metric
           -I${SRC}/tests/support)

file(WRITE ${OUT}/probe.cpp "#include <vector>\nint main() { std::vector<int> v(3); return v[0]; }\n")
execute_process(COMMAND ${CXX} -m32 ${OUT}/probe.cpp -o ${OUT}/probe
                RESULT_VARIABLE probe_built OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_built EQUAL 0)
  message(STATUS "skipped: no 32-bit (-m32) C++ toolchain here")
  return()
endif()

# The kernel file with the kernel's own instruction-set limit.
execute_process(COMMAND ${CXX} -m32 -mmmx -msse -mno-sse2 -O2 -c ${common}
                        ${SRC}/metric/compare_mmx.cpp -o ${OUT}/compare_mmx.o
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "compare_mmx.cpp does not build with -m32 -mmmx -msse -mno-sse2")
endif()

# The check program: float arithmetic in SSE registers (-mfpmath=sse) so
# that the reference rounds every operation to single precision.
execute_process(COMMAND ${CXX} -m32 -mmmx -msse -mno-sse2 -mfpmath=sse -O2 ${common}
                        ${SRC}/tests/metric/mmx32_check.cpp ${OUT}/compare_mmx.o
                        ${SRC}/metric/compare_ref.cpp ${SRC}/metric/compare_parms.cpp
                        ${SRC}/metric/compare_lines.cpp ${SRC}/metric/compare_scalar.cpp
                        -o ${OUT}/mmx32_check
                RESULT_VARIABLE linked)
if(NOT linked EQUAL 0)
  message(FATAL_ERROR "the 32-bit check program does not build")
endif()

execute_process(COMMAND ${OUT}/probe RESULT_VARIABLE probe_ran OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_ran EQUAL 0)
  message(STATUS "compiled only: this machine does not run 32-bit programs")
  return()
endif()
execute_process(COMMAND ${OUT}/mmx32_check RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "the 32-bit MMX kernel differs from the reference")
endif()
