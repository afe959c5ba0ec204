# The PowerPC module file: a 32-bit big-endian PowerPC shared object that needs no other
# library and leaves no symbol for a loader to find, entered at _start, with the tag and the
# vector table at their platform sizes and the tag last in the writable data.
#   cmake -DREADELF=... -DNM=... -DMODULE=... -P check_module_file.cmake
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}): ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(fail text)
  set_property(GLOBAL APPEND PROPERTY failures "${text}")
endfunction()

# Fails unless the two addresses (hex digits, or a sum of them) are the same.
function(expect_address what actual expected)
  math(EXPR actual "${actual}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR expected "${expected}" OUTPUT_FORMAT HEXADECIMAL)
  if(NOT actual STREQUAL expected)
    fail("${what} is ${actual}, not ${expected}")
  endif()
endfunction()

run(header ${READELF} -h -W ${MODULE})
foreach(line "Class: +ELF32" "Data: +2's complement, big endian" "Type: +DYN" "Machine: +PowerPC")
  if(NOT header MATCHES "${line}")
    fail("header lacks '${line}'")
  endif()
endforeach()

run(dynamic ${READELF} -d -W ${MODULE})
if(dynamic MATCHES "\\(NEEDED\\)[^\n]*")
  fail("needs a library: ${CMAKE_MATCH_0}")
endif()

foreach(table "" "-D")
  run(undefined ${NM} ${table} --undefined-only ${MODULE})
  if(NOT undefined STREQUAL "")
    fail("undefined symbols (nm ${table}):\n${undefined}")
  endif()
endforeach()

# Defined symbols as "address size type name" lines.
run(symbols ${NM} -S --defined-only ${MODULE})
function(symbol name out_address out_size)
  if(symbols MATCHES "(^|\n)([0-9a-f]+) ([0-9a-f]+) [A-Za-z] ${name}\n")
    set(${out_address} ${CMAKE_MATCH_2} PARENT_SCOPE)
    math(EXPR size "0x${CMAKE_MATCH_3}")
    set(${out_size} ${size} PARENT_SCOPE)
  else()
    set(${out_address} "" PARENT_SCOPE)
  endif()
endfunction()

# 26 bytes of tag; 25 words of vector table.
foreach(expected "MyResident 26" "main_vectors 100")
  string(REPLACE " " ";" expected ${expected})
  list(GET expected 0 name)
  list(GET expected 1 size)
  symbol(${name} address actual)
  if(address STREQUAL "")
    fail("no symbol ${name}")
  elseif(NOT actual EQUAL size)
    fail("${name} has ${actual} bytes, not ${size}")
  endif()
endforeach()

# The tag is the last of the module's writable data: its end-skip address is the data's end.
symbol(MyResident tag tag_size)
run(segments ${READELF} -l -W ${MODULE})
if(NOT segments MATCHES "LOAD +0x[0-9a-f]+ 0x([0-9a-f]+) 0x[0-9a-f]+ 0x[0-9a-f]+ 0x([0-9a-f]+) RW")
  fail("no writable segment")
elseif(NOT tag STREQUAL "")
  expect_address("the end of MyResident" "0x${tag} + ${tag_size}" "0x${CMAKE_MATCH_1} + 0x${CMAKE_MATCH_2}")
endif()

foreach(name InitFunction _Vellum_Obtain _Vellum_Release _Vellum_VELL_CloseIFF _Vellum_VELL_OpenIFF
             _Vellum_VELL_DecompressBlock)
  symbol(${name} address size)
  if(address STREQUAL "")
    fail("no routine ${name}")
  endif()
endforeach()

symbol(_start start size)
if(start STREQUAL "")
  fail("no routine _start")
elseif(NOT header MATCHES "Entry point address: +(0x[0-9a-f]+)")
  fail("no entry point")
else()
  expect_address("the entry point" ${CMAKE_MATCH_1} "0x${start}")
endif()

get_property(failures GLOBAL PROPERTY failures)
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${MODULE}:\n  ${text}")
endif()
message(STATUS "${MODULE}: PowerPC shared object, needs nothing, entered at _start")
