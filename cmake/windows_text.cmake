# Makes the Windows copy of a text file: CR LF line ends and ASCII only, so
# that every editor on Windows, the Notepad of any version included, shows
# it as it is.
#
#   cmake -DSOURCE=<file> -DOUTPUT=<file> [-DVERSION=<x.y.z>] -P windows_text.cmake
#
# The few typographic characters our documents use become their ASCII
# spelling (the open box that stands for a blank becomes "_", which the
# documents then name instead); any other character outside ASCII fails the
# step, so that a document never reaches the zip in a form Notepad garbles.
# "@VERSION@" becomes the project version.

cmake_minimum_required(VERSION 3.25)

foreach(setting SOURCE OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "windows_text.cmake: -D${setting}=... is missing")
  endif()
endforeach()

file(READ ${SOURCE} text)
foreach(pair "␣=_" "…=..." "–=-" "—=--" "−=-" "×=x" "µ=u" "’='" "‘='" "“=\"" "”=\"" "→=->" "≤=<=" "≥=>=")
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} from)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${pair}" ${at} -1 to)
  string(REPLACE "${from}" "${to}" text "${text}")
endforeach()
if(DEFINED VERSION)
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
endif()

# What is left once every printable ASCII character, tab and line end is
# taken out must be nothing.
string(REGEX REPLACE "[ -~\t\r\n]" "" foreign "${text}")
if(NOT foreign STREQUAL "")
  message(FATAL_ERROR "${SOURCE} holds characters outside ASCII with no ASCII spelling here: ${foreign}")
endif()

string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
