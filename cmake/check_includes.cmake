# cmake -DSOURCE_DIR=<tree> -DTABLE=<layer table> -P check_includes.cmake
#
# The table has one line a layer: "<folder>=<folder>,<layer below>,...", and
# one line for each test sub-folder that stands on a higher layer.
# Fails when a file of src/<folder> includes a header of a folder that is not
# in its line, or a test of tests/<folder> does (tests may also include the
# test support and the content kit).

file(STRINGS ${TABLE} lines)
set(failures "")
foreach(line ${lines})
  string(REGEX MATCH "^([a-z_/]+)=(.*)$" _ "${line}")
  set(folder ${CMAKE_MATCH_1})
  string(REPLACE "," ";" allowed "${CMAKE_MATCH_2}")
  foreach(root src tests)
    set(ok ${allowed})
    if(root STREQUAL "tests")
      list(APPEND ok support kit)
    endif()
    file(GLOB files ${SOURCE_DIR}/${root}/${folder}/*.cpp ${SOURCE_DIR}/${root}/${folder}/*.h
         ${SOURCE_DIR}/${root}/${folder}/*.inc)
    foreach(f ${files})
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
      foreach(inc ${includes})
        string(REGEX MATCH "\"([a-z_]+)/" _ "${inc}")
        set(target ${CMAKE_MATCH_1})
        list(FIND ok ${target} found)
        if(found EQUAL -1)
          file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
          string(APPEND failures "  ${rel}: ${inc} (layer ${folder} may not use ${target})\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "A lower layer includes a higher one:\n${failures}")
endif()
