# The portable core's sources, for the host build (legacy/core/CMakeLists.txt) and the m68k
# build of the library image: both compile exactly these files.
set(VELLUM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open_close.cpp
  ${CMAKE_CURRENT_LIST_DIR}/find_chunk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byterun1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ilbm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pbm_acbm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/anim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta_plane_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta_counted.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delta_wall_pile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save.cpp
)
set(VELLUM_CORE_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR})
