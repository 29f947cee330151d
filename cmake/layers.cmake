# One static library a source folder, with the layers it stands on.
#
#   vtl_layer(<folder> [ON <layer>...] [USES <outside library>...])
#
# makes vtl_<folder> from src/<folder>/*.cpp (main.cpp excepted) and links it
# to the layers named after ON. The layers a folder may use are those and,
# in turn, everything they may use (VTL_LAYERS_BELOW_<folder>).
#
# With VTL_LAYER_CHECK, the same objects are linked once more into a shared
# object vtl_<folder>_layer with --no-undefined against the shared objects of
# its own layers only: a call from a lower layer into a higher one leaves a
# symbol open and fails the build.

set(VTL_LAYERS "")
file(WRITE ${CMAKE_BINARY_DIR}/vtl_empty.cpp "// a folder without sources\n")

function(vtl_layer folder)
  cmake_parse_arguments(L "" "" "ON;USES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  if(NOT srcs)
    set(srcs ${CMAKE_BINARY_DIR}/vtl_empty.cpp)
  endif()
  add_library(vtl_${folder} STATIC ${srcs})
  target_include_directories(vtl_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  set(layer_libs)
  set(below)
  foreach(dep ${L_ON})
    if(NOT TARGET vtl_${dep})
      message(FATAL_ERROR "layer ${folder} stands on ${dep}, which is not declared below it")
    endif()
    list(APPEND layer_libs vtl_${dep})
    list(APPEND below ${dep} ${VTL_LAYERS_BELOW_${dep}})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set(VTL_LAYERS_BELOW_${folder} "${below}" PARENT_SCOPE)
  set(VTL_LAYERS ${VTL_LAYERS} ${folder} PARENT_SCOPE)
  target_link_libraries(vtl_${folder} PUBLIC ${layer_libs} ${L_USES})

  if(VTL_LAYER_CHECK)
    set(check_libs)
    foreach(dep ${L_ON})
      list(APPEND check_libs vtl_${dep}_layer)
    endforeach()
    add_library(vtl_${folder}_layer SHARED $<TARGET_OBJECTS:vtl_${folder}>)
    target_link_libraries(vtl_${folder}_layer PUBLIC ${check_libs} ${L_USES})
    target_link_options(vtl_${folder}_layer PRIVATE -Wl,--no-undefined)
    set_target_properties(vtl_${folder}_layer PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
  endif()
endfunction()

# The include check (cmake/check_includes.cmake, run on every build) reads
# every #include of src/, tests/, bench/, fuzz/ and tools/ -- written
# "<folder>/x.h", relative ("../race/x.h") or in angle brackets
# (<race/x.h>) -- and fails when a file includes a header of a layer it does
# not stand on. What stands on what:
#   src/<folder>         its own layer and the layers below it;
#   tests/<folder>       the layers test_<folder> links (its own);
#   tests/support        the layers its two libraries link, the content
#                        kit's among them;
#   tests/ui/window, tests/input/tracker, tests/net/peer, bench/, tools/kit
#                        the layers their targets link;
#   fuzz/fuzz_<name>.cpp the layer fuzz/CMakeLists.txt links it with;
#   fuzz/seeds           the layer fuzz/CMakeLists.txt names for it;
# each named next to its target with vtl_checked_folder(). A sub-folder
# without a line of its own (a new test sub-folder) stands with its folder,
# and a header under no line (fuzz/packet_fuzz.h) is checked in the place
# of each file that includes it. Tests, benchmarks and fuzz targets may
# include the test support and the content kit too. Folders whose targets
# this build leaves out (bench/ without Google Benchmark, tests/ without
# VTL_TESTS) are not read. The table (layer_table.txt in the build folder)
# follows the vtl_layer() declarations and the targets' link lines, so it
# holds in any order of the layers.
#
#   vtl_checked_folder(<path> [TARGETS <target>...] [LAYERS <layer>...])
#
# says what the files under <path> (relative to the top; a folder or one
# file) stand on: the layers the targets link, or the layers named, each
# with the layers below it.
function(vtl_checked_folder path)
  cmake_parse_arguments(C "" "" "TARGETS;LAYERS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VTL_CHECKED_PATHS ${path})
  set_property(GLOBAL PROPERTY VTL_CHECKED_TARGETS_${path} ${C_TARGETS})
  set_property(GLOBAL PROPERTY VTL_CHECKED_LAYERS_${path} ${C_LAYERS})
endfunction()

# The layers `target` links, with the layers below them; through the other
# libraries of the project (the test support, the content kit) only when
# `target` is one of them itself.
function(vtl_linked_layers target out)
  set(layers "")
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(type ${target} TYPE)
  foreach(lib ${libs})
    if(lib MATCHES "^vtl_(.+)$" AND CMAKE_MATCH_1 IN_LIST VTL_LAYERS)
      list(APPEND layers ${CMAKE_MATCH_1} ${VTL_LAYERS_BELOW_${CMAKE_MATCH_1}})
    elseif(lib MATCHES "^vtl_" AND TARGET ${lib} AND type STREQUAL "STATIC_LIBRARY")
      vtl_linked_layers(${lib} more)
      list(APPEND layers ${more})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES layers)
  set(${out} "${layers}" PARENT_SCOPE)
endfunction()

function(vtl_write_include_table)
  set(table "")
  foreach(folder ${VTL_LAYERS})
    string(APPEND table "src/${folder}=${folder};${VTL_LAYERS_BELOW_${folder}}\n")
    if(TARGET test_${folder})
      vtl_linked_layers(test_${folder} layers)
      string(APPEND table "tests/${folder}=${layers},support,kit\n")
    endif()
  endforeach()
  get_property(paths GLOBAL PROPERTY VTL_CHECKED_PATHS)
  foreach(path ${paths})
    get_property(targets GLOBAL PROPERTY VTL_CHECKED_TARGETS_${path})
    get_property(layers GLOBAL PROPERTY VTL_CHECKED_LAYERS_${path})
    foreach(layer ${layers})
      list(APPEND layers ${VTL_LAYERS_BELOW_${layer}})
    endforeach()
    foreach(target ${targets})
      vtl_linked_layers(${target} more)
      list(APPEND layers ${more})
    endforeach()
    if(NOT path MATCHES "^tools/")
      list(APPEND layers support kit)
    endif()
    list(REMOVE_DUPLICATES layers)
    string(APPEND table "${path}=${layers}\n")
  endforeach()
  string(REPLACE ";" "," table "${table}")
  file(WRITE ${CMAKE_BINARY_DIR}/layer_table.txt "${table}")
endfunction()

# The table is written once every target is declared (at the end of the
# top directory); the check runs on every build.
function(vtl_layer_include_check)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vtl_write_include_table)
  add_custom_target(vtl_include_check ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DTABLE=${CMAKE_BINARY_DIR}/layer_table.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that no file includes a layer above the one it stands on"
    VERBATIM)
endfunction()
