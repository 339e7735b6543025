# Writes a C++ source that holds a binary file as a constant byte table.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<include>
#               -DNAME=<table, qualified as HEADER declares it> [-DSIZE=<bytes>] -P embed_binary.cmake
# With SIZE the table is a std::array of exactly SIZE bytes, and the build
# stops when the file has another size, because a short table would silently
# be padded with zeros by the compiler (the loader: other programs rely on
# its size). Without SIZE the table is a std::span over as many bytes as the
# file has, for a program whose size only the assembler knows (the driver);
# an empty file stops the build, since it can only be a failed assembly.
foreach(required INPUT OUTPUT HEADER NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_binary.cmake: ${required} is not set")
  endif()
endforeach()

file(SIZE "${INPUT}" actualSize)
if(DEFINED SIZE AND NOT actualSize EQUAL SIZE)
  message(FATAL_ERROR "${INPUT} has ${actualSize} bytes, expected ${SIZE}")
endif()
if(actualSize EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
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
if(DEFINED SIZE)
  set(table "const std::array<unsigned char, ${SIZE}> ${NAME} = {
${lines}};
")
else()
  set(table "namespace {
constexpr unsigned char bytes[${actualSize}] = {
${lines}};
} // namespace

const std::span<const unsigned char> ${NAME}(bytes);
")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${inputName} by embed_binary.cmake during the build; do not edit.
#include \"${HEADER}\"

${table}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
