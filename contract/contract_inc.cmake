# Runs make_contract_inc and compares its output with contract/contract.inc
# (MODE=check: fails on any difference) or rewrites the file (MODE=update).
#   cmake -DGENERATOR=<program> -DINCLUDE_FILE=<contract/contract.inc> -DMODE=check|update -P contract_inc.cmake
execute_process(COMMAND ${GENERATOR} OUTPUT_VARIABLE generated RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${result}")
endif()
if(MODE STREQUAL "update")
  file(WRITE ${INCLUDE_FILE} "${generated}")
  return()
endif()
file(READ ${INCLUDE_FILE} present)
if(NOT present STREQUAL generated)
  message(FATAL_ERROR "${INCLUDE_FILE} differs from what make_contract_inc writes from the C++ definitions;"
                      " rebuild it with: cmake --build build --target contract_inc")
endif()
