# The size check of an assembled DOS program (see DosProgram.cmake):
#   cmake -DFILE=<program> -DMAX_SIZE=<bytes> [-DSIZE=<bytes>] -P check_size.cmake
# An empty program can only be a failed assembly; it is removed with any
# other program that fails, so the next build assembles it again.
file(SIZE "${FILE}" actualSize)
set(problem "")
if(actualSize EQUAL 0)
  set(problem "${FILE} is empty")
elseif(DEFINED SIZE AND NOT actualSize EQUAL SIZE)
  set(problem "${FILE} has ${actualSize} bytes, expected ${SIZE}")
elseif(actualSize GREATER MAX_SIZE)
  set(problem "${FILE} has ${actualSize} bytes, more than the ${MAX_SIZE} a DOS program may have")
endif()
if(problem)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${problem}")
endif()
