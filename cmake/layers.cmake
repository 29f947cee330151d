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
file(WRITE ${CMAKE_BINARY_DIR}/vtl_empty.cpp "// a folder with no sources yet\n")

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

# Every #include "<folder>/..." in src/<folder>, tests/<folder>, bench and
# fuzz must name the folder itself or a layer below it; checked on every
# build by cmake/check_includes.cmake.
function(vtl_layer_include_check)
  set(table "")
  foreach(folder ${VTL_LAYERS})
    string(APPEND table "${folder}=${folder},${VTL_LAYERS_BELOW_${folder}}\n")
  endforeach()
  # Tests in a sub-folder that stand on a higher layer than their folder:
  # VTL_TEST_FOLDER_LAYER_<sub-folder with _ for /> names that layer.
  foreach(sub ${VTL_TEST_SUBFOLDERS})
    string(REPLACE "/" "_" key "${sub}")
    set(layer ${VTL_TEST_FOLDER_LAYER_${key}})
    string(APPEND table "${sub}=${layer},${VTL_LAYERS_BELOW_${layer}}\n")
  endforeach()
  string(REPLACE ";" "," table "${table}")
  file(WRITE ${CMAKE_BINARY_DIR}/layer_table.txt "${table}")
  add_custom_target(vtl_include_check ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DTABLE=${CMAKE_BINARY_DIR}/layer_table.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that no layer includes a layer above it"
    VERBATIM)
endfunction()
