# Runs the GoogleTest program PROGRAM with VELLUM_FIXTURES_DIR naming the empty folder EMPTY, as
# in a clone without the files made by other programs: it must pass, with some tests skipped.
#   cmake -DPROGRAM=... -DEMPTY=... [-DEMULATOR=qemu-aarch64] -P without_fixtures.cmake
file(GLOB entries ${EMPTY}/*)
if(entries)
  message(FATAL_ERROR "${EMPTY} is not empty")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env VELLUM_FIXTURES_DIR=${EMPTY} ${EMULATOR} ${PROGRAM}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCHALL "\\[  SKIPPED \\] [^ \n]+ \\(" skipped "${output}")
list(LENGTH skipped count)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed without the fixtures (${result}):\n${output}")
elseif(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} skipped nothing without the fixtures:\n${output}")
endif()
string(REGEX REPLACE "\\[  SKIPPED \\] ([^ \n]+) \\(" "\\1" skipped "${skipped}")
string(REPLACE ";" "\n  " skipped "${skipped}")
message("${count} tests skipped without the fixtures, the others passed:\n  ${skipped}")
