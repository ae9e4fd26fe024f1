# Fails when a binary's code holds an instruction newer than MMX and the
# first SSE set: SSE2 and later on XMM registers, integer SSE2 on MMX
# registers, AVX and later, and the few non-vector instructions of later
# processors that a compiler may emit (popcnt, lzcnt, movbe, BMI, ...).
#   cmake -DOBJDUMP=... -DBINARY=trelvane.dll -DOUT=dir -P check_instruction_set.cmake
# The whole binary is checked, the static C and C++ runtimes included.
# Blocks that mingw's linker puts into .text but that are data (.ctors,
# .dtors, exception tables) are skipped: their bytes decode as garbage.
cmake_minimum_required(VERSION 3.20)
foreach(v OBJDUMP BINARY OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()
get_filename_component(name ${BINARY} NAME)
file(MAKE_DIRECTORY ${OUT})
set(listing ${OUT}/${name}.dis)
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${BINARY}
                OUTPUT_FILE ${listing} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${BINARY}")
endif()

# Instructions of the first SSE set that work on XMM registers.
set(sse1_xmm
  movaps movups movss movlps movhps movlhps movhlps movmskps movntps
  addps addss subps subss mulps mulss divps divss rcpps rcpss sqrtps sqrtss
  rsqrtps rsqrtss maxps maxss minps minss cmpps cmpss comiss ucomiss
  andps andnps orps xorps shufps unpckhps unpcklps
  cvtpi2ps cvtps2pi cvttps2pi cvtsi2ss cvtsi2ssl cvtss2si cvttss2si)
# Newer instructions that need no XMM register: integer SSE2 and SSSE3 on
# MMX registers, SSE2 and SSE3 non-vector ones, and later scalar ones.
set(newer
  paddq psubq pmuludq movnti lfence mfence clflush clflushopt clwb
  fisttp fisttps fisttpl fisttpll monitor mwait
  pshufb phaddw phaddd phaddsw phsubw phsubd phsubsw pmaddubsw pmulhrsw
  psignb psignw psignd pabsb pabsw pabsd palignr
  popcnt lzcnt crc32 crc32b crc32w crc32l movbe andn bextr blsi blsmsk blsr
  bzhi pdep pext rorx sarx shlx shrx mulx adcx adox rdrand rdseed)
# Not in the list, since older processors run them or never reach them:
# tzcnt is encoded as rep bsf, which they run as bsf (the same count for the
# non-zero operands the runtime's bit scans have); xgetbv appears only in
# libgcc's processor-feature code, behind CPUID's OSXSAVE bit.
# Runtime functions that run rdrand or rdseed only after CPUID reported it:
# std::random_device's hardware sources.
set(guarded_functions_re "__x86_rd(rand|seed|seed_rdrand)EPv$")

list(JOIN newer "|" newer_re)
# Symbol lines, and instruction lines that may matter: an XMM, YMM, ZMM or
# mask register, a mnemonic starting with v (AVX), or one of the list.
file(STRINGS ${listing} lines REGEX
     "^[0-9a-f]+ <.*>:$|%[xyz]mm|%k[0-7]|\t(v[a-z0-9]+|(${newer_re}))( |$)")

set(symbol "")
set(skip FALSE)
set(bad "")
set(count 0)
set(prefixes rep repz repnz repe repne lock data16 data32 addr16 addr32 ds cs ss es fs gs bnd notrack)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
    set(symbol "${CMAKE_MATCH_1}")
    set(skip FALSE)
    if(symbol MATCHES "^\\." AND NOT symbol MATCHES "^\\.text")
      set(skip TRUE)
    endif()
    if(symbol MATCHES "${guarded_functions_re}")
      set(skip TRUE)
    endif()
    continue()
  endif()
  if(skip OR NOT line MATCHES "^ *[0-9a-f]+:\t(.*)$")
    continue()
  endif()
  set(text "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[^ \t]+" words "${text}")
  set(mnemonic "")
  foreach(w IN LISTS words)
    if(NOT w IN_LIST prefixes)
      set(mnemonic "${w}")
      break()
    endif()
  endforeach()
  set(reason "")
  if(text MATCHES "%[yz]mm|%k[0-7]")
    set(reason "AVX register")
  elseif(mnemonic MATCHES "^v" AND NOT mnemonic MATCHES "^ver[rw]$")
    set(reason "AVX")
  elseif(mnemonic IN_LIST newer)
    set(reason "newer than SSE")
  elseif(text MATCHES "%xmm")
    if(NOT mnemonic IN_LIST sse1_xmm AND
       NOT mnemonic MATCHES "^cmp(eq|lt|le|unord|neq|nlt|nle|ord)(ps|ss)$")
      set(reason "SSE2 or newer on XMM registers")
    endif()
  endif()
  if(reason)
    math(EXPR count "${count} + 1")
    if(count LESS_EQUAL 40)
      string(APPEND bad "  ${symbol}: ${text}  (${reason})\n")
    endif()
  endif()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "${name}: ${count} instructions newer than MMX + SSE:\n${bad}")
endif()
message(STATUS "${name}: no instruction newer than MMX + SSE")
