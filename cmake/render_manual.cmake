# Renders the manual page as plain text with CR LF line ends: the copy of
# the manual that goes with the Windows build.
#
#   cmake -DGROFF=<groff> -DSOURCE=<page.1> -DOUTPUT=<page.txt> -P render_manual.cmake
#
# grotty's -c -b -o -u leave neither escape sequences nor overstruck
# characters: the text reads the same in any editor. The lines are left
# ragged (.na before the page) rather than filled out with extra blanks,
# so that every phrase keeps its single blanks. A warning from groff
# fails the rendering, as it fails the check of the installed page.

foreach(setting GROFF SOURCE OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "render_manual.cmake: -D${setting}=... is missing")
  endif()
endforeach()

set(ragged ${OUTPUT}.na)
file(WRITE ${ragged} ".na\n")
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-cbou -ww ${ragged} ${SOURCE}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${SOURCE} cleanly (status ${status}):\n${warnings}")
endif()

file(REMOVE ${ragged})
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
