# Writes a C++ source that holds a binary file as a constant byte table.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSIZE=<bytes>
#               -DHEADER=<include> -DNAME=<table> -P embed_binary.cmake
# Stops the build when the file does not have exactly SIZE bytes, because a
# short table would silently be padded with zeros by the compiler.
foreach(required INPUT OUTPUT SIZE HEADER NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_binary.cmake: ${required} is not set")
  endif()
endforeach()

file(SIZE "${INPUT}" actualSize)
if(NOT actualSize EQUAL SIZE)
  message(FATAL_ERROR "${INPUT} has ${actualSize} bytes, expected ${SIZE}")
endif()

file(READ "${INPUT}" hex HEX)
# Sixteen bytes per line, as "0x.., ".
string(LENGTH "${hex}" hexLength)
set(lines "")
set(position 0)
while(position LESS hexLength)
  string(SUBSTRING "${hex}" ${position} 32 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " chunk "${chunk}")
  string(STRIP "${chunk}" chunk)
  string(APPEND lines "    ${chunk}\n")
  math(EXPR position "${position} + 32")
endwhile()

get_filename_component(inputName "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${inputName} by embed_binary.cmake during the build; do not edit.
#include \"${HEADER}\"

const std::array<unsigned char, ${SIZE}> ${NAME} = {
${lines}};
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
