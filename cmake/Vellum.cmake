# Build conventions shared by every folder.
#
#   vellum_warnings(target)  our warnings, as errors with VELLUM_WERROR (every target of our own)
#   vellum_sanitized(target) ASan+UBSan in the sanitizer build (every host target but the module,
#                            which must link against nothing)
#   vellum_host(target)      both
#   vellum_cross_compile(compiler source object flags...)  one compile of the m68k or PowerPC
#                            build, for the cross compile database (below)
#   vellum_test(name [READS_FIXTURES] SOURCES ... LIBS ...)  a GoogleTest program registered with
#                            ctest; READS_FIXTURES: some of its tests read the files of
#                            VELLUM_FIXTURES_DIR, and a second entry runs it with an empty folder
#   vellum_test_on_unicorn(name)  its tests once more, as unicorn:..., on the Unicorn backend

include(GoogleTest)

# Also for the m68k, PowerPC and fuzzer builds, which call their compilers themselves.
set(VELLUM_WARNING_FLAGS -Wall -Wextra -Wno-missing-field-initializers)
if(VELLUM_WERROR)
  list(APPEND VELLUM_WARNING_FLAGS -Werror)
endif()
# The interface module links against nothing: no exceptions, no stack protector, no static guards.
set(VELLUM_MODULE_FLAGS -O2 -fno-exceptions -fno-rtti -fno-stack-protector -fno-threadsafe-statics)
# Nor, built by the host's compiler, its outline atomics (64-bit ARM's __aarch64_ldadd4_acq_rel
# and kin live in libgcc): inline instructions, wherever the compiler has the choice.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-mno-outline-atomics VELLUM_HAS_NO_OUTLINE_ATOMICS)
set(VELLUM_HOST_MODULE_FLAGS ${VELLUM_MODULE_FLAGS})
if(VELLUM_HAS_NO_OUTLINE_ATOMICS)
  list(APPEND VELLUM_HOST_MODULE_FLAGS -mno-outline-atomics)
endif()
set(VELLUM_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(vellum_warnings target)
  target_compile_options(${target} PRIVATE ${VELLUM_WARNING_FLAGS})
endfunction()

function(vellum_sanitized target)
  if(VELLUM_SANITIZE)
    target_compile_options(${target} PRIVATE ${VELLUM_SANITIZER_FLAGS})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "OBJECT_LIBRARY")
      target_link_options(${target} PRIVATE ${VELLUM_SANITIZER_FLAGS})
    endif()
  endif()
endfunction()

function(vellum_host target)
  vellum_warnings(${target})
  vellum_sanitized(${target})
endfunction()

function(vellum_test name)
  cmake_parse_arguments(T "READS_FIXTURES" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vellum_host(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VELLUM_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    VELLUM_LIBS_DIR="${VELLUM_LIBS_DIR}"
    VELLUM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # As in a clone without the fixtures: every test passes or skips, and some skip. Once, in the
  # normal build.
  if(T_READS_FIXTURES AND NOT VELLUM_SANITIZE)
    set(empty ${CMAKE_BINARY_DIR}/no-fixtures/${name})
    file(MAKE_DIRECTORY ${empty})
    add_test(NAME ${name}_without_fixtures
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DEMPTY=${empty}
        "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
        -P ${PROJECT_SOURCE_DIR}/cmake/without_fixtures.cmake)
  endif()
endfunction()

# The tests of `name` run on the default 68k backend (the interpreter); in the normal build they
# run once more on Unicorn, the reference backend (VELLUM_TEST_CPU, tests/support/tested_cpu.h).
function(vellum_test_on_unicorn name)
  if(NOT VELLUM_SANITIZE)
    gtest_discover_tests(${name} TEST_PREFIX "unicorn:" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT VELLUM_TEST_CPU=unicorn)
  endif()
endfunction()

include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VELLUM_PACKED_RELOCATIONS)

# A program of the system: its main runs on the hosted platform's start-up.
function(vellum_program name)
  add_executable(${name} ${ARGN})
  vellum_host(${name})
  target_link_libraries(${name} PRIVATE host_startup)
  target_link_options(${name} PRIVATE -Wl,--wrap=main)
  # Relative relocations packed (DT_RELR): the loader reads a few hundred bytes for them, not
  # a hundred kilobytes, at every start.
  if(VELLUM_PACKED_RELOCATIONS)
    target_link_options(${name} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt: one component's share.
function(vellum_add_children)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The m68k and PowerPC builds run their compilers in custom commands, which CMake leaves out of
# compile_commands.json. Each of their compiles is recorded here, and vellum_write_cross_database()
# writes them all to <build>/cross/compile_commands.json, so that clangd and clang-tidy also see
# the __m68k__ side of the library (clang reads the target from the compiler's name).
function(vellum_cross_compile compiler source object)
  set(arguments)
  foreach(argument ${compiler} ${ARGN} -c ${source} -o ${object})
    string(REPLACE "\\" "\\\\" argument "${argument}")
    string(REPLACE "\"" "\\\"" argument "${argument}")
    list(APPEND arguments "\"${argument}\"")
  endforeach()
  list(JOIN arguments ", " arguments)
  set_property(GLOBAL APPEND PROPERTY VELLUM_CROSS_COMPILES
    "{\"directory\": \"${CMAKE_BINARY_DIR}\", \"file\": \"${source}\", \"output\": \"${object}\",\n  \"arguments\": [${arguments}]}")
endfunction()

function(vellum_write_cross_database)
  get_property(entries GLOBAL PROPERTY VELLUM_CROSS_COMPILES)
  list(JOIN entries ",\n" entries)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/cross/compile_commands.json CONTENT "[\n${entries}\n]\n" @ONLY)
endfunction()
