# The one way the build assembles a DOS program: nasm, flat binary, every
# warning an error, a listing beside it, and a check of its size after it is
# made. nasm is looked for here once, for every directory.
#
#   dos_program(OUTPUT <file> SOURCE <file.asm>
#               [LISTING <file.lst>]   default: <output's directory>/<source name>.lst
#               [INCLUDE <dir>...]     directories for %include (searched in order)
#               [DEPENDS <file>...]    the included files, so a change reassembles
#               [SIZE <bytes>]         the program must have exactly this size
#               [MAX_SIZE <bytes>]     at most this size; default 65280, all a
#                                      .COM program can hold after its PSP
#               [COMMENT <text>])
find_program(NASM_EXECUTABLE nasm REQUIRED)

set(DOS_PROGRAM_SIZE_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_size.cmake)

function(dos_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;SOURCE;LISTING;SIZE;MAX_SIZE;COMMENT" "INCLUDE;DEPENDS")
  if(NOT arg_OUTPUT OR NOT arg_SOURCE)
    message(FATAL_ERROR "dos_program: OUTPUT and SOURCE are needed")
  endif()
  get_filename_component(outputDir ${arg_OUTPUT} DIRECTORY)
  if(NOT arg_LISTING)
    get_filename_component(sourceName ${arg_SOURCE} NAME_WE)
    set(arg_LISTING ${outputDir}/${sourceName}.lst)
  endif()
  get_filename_component(listingDir ${arg_LISTING} DIRECTORY)
  if(NOT arg_MAX_SIZE)
    set(arg_MAX_SIZE 65280)
  endif()
  if(NOT arg_COMMENT)
    get_filename_component(outputName ${arg_OUTPUT} NAME)
    set(arg_COMMENT "Assembling ${outputName}")
  endif()
  set(includes "")
  foreach(directory ${arg_INCLUDE})
    # nasm joins the directory and the name as given: the slash is needed.
    list(APPEND includes -I${directory}/)
  endforeach()
  set(sizeArguments -DFILE=${arg_OUTPUT} -DMAX_SIZE=${arg_MAX_SIZE})
  if(arg_SIZE)
    list(APPEND sizeArguments -DSIZE=${arg_SIZE})
  endif()
  add_custom_command(
    OUTPUT ${arg_OUTPUT} ${arg_LISTING}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outputDir} ${listingDir}
    COMMAND ${NASM_EXECUTABLE} -f bin -w+all -w+error ${includes}
            -o ${arg_OUTPUT} -l ${arg_LISTING} ${arg_SOURCE}
    COMMAND ${CMAKE_COMMAND} ${sizeArguments} -P ${DOS_PROGRAM_SIZE_CHECK}
    DEPENDS ${arg_SOURCE} ${arg_DEPENDS} ${DOS_PROGRAM_SIZE_CHECK}
    COMMENT "${arg_COMMENT}"
    VERBATIM)
endfunction()
