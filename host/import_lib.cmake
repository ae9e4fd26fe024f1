# Makes the import library of avisynth_c.dll.  The linker's export list
# (--output-def, written with --kill-at) pairs every plain export name with
# its decorated symbol, "avs_get_frame = avs_get_frame@8 @4"; dlltool wants
# the decorated names alone and, with --kill-at, imports them by the plain
# name.
#   cmake -DDLLTOOL=... -DDEF=... -DDLL=avisynth_c.dll -DLIB=... -P import_lib.cmake
file(STRINGS ${DEF} lines)
set(out "LIBRARY ${DLL}\nEXPORTS\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+[A-Za-z_][A-Za-z0-9_]* = ([A-Za-z_][A-Za-z0-9_]*@[0-9]+)")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_@]*)")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
get_filename_component(dir ${LIB} DIRECTORY)
file(WRITE ${dir}/avisynth_c.imports.def "${out}")
execute_process(COMMAND ${DLLTOOL} --kill-at --dllname ${DLL} --input-def ${dir}/avisynth_c.imports.def
                        --output-lib ${LIB}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed to make ${LIB}")
endif()
