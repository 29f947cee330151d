# cmake -DSOURCE_DIR=<tree> -DTABLE=<layer table> -P check_includes.cmake
#
# The table has one line a checked folder or file of the tree:
# "<path>=<name>,<name>,...", the path relative to the tree and the names
# those of the folders of src/ (the layers), "support" (tests/support) and
# "kit" (tools/kit) whose headers it may include.
#
# Every #include of a file of src/, tests/, bench/, fuzz/ and tools/ is
# read, in quotes or in angle brackets, and resolved as the compiler finds
# it: a quoted one first beside the including file (so "../race/x.h" is
# race's), then, like an angle-bracket one, under src/, tests/ and tools/.
# The header found belongs to the folder it lies in (src/<name>/...,
# tests/<name>/..., tools/<name>/...); one beside the including file is
# always allowed. A file stands under the longest path of the table that
# holds it (so a test sub-folder without a line of its own stands with its
# folder); a file under no path is checked in the place of each checked
# file that includes it (a header that targets share). Angle-bracket
# includes that resolve to no file of the tree (<net/if.h>) are the
# system's.
#
# Fails, naming each include, when a file includes a header of a folder
# that is not in its line.

cmake_policy(SET CMP0057 NEW)

file(STRINGS ${TABLE} lines)
set(paths "")
set(known "")
foreach(line ${lines})
  if(NOT line MATCHES "^([^=]+)=(.*)$")
    continue()
  endif()
  set(path ${CMAKE_MATCH_1})
  string(REPLACE "," ";" names "${CMAKE_MATCH_2}")
  list(APPEND paths ${path})
  set(ALLOWED_${path} ${names})
  list(APPEND known ${names})
endforeach()
list(REMOVE_DUPLICATES known)

# The folder name of a path of the tree, or "" outside the named folders.
function(owner_of path out)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${path})
  set(name "")
  if(rel MATCHES "^(src|tests|tools)/([a-z_]+)/")
    set(name ${CMAKE_MATCH_2})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The file an include names (absolute, normalised), or "" when it is not
# one of the tree.
function(resolve file delimiter name out)
  get_filename_component(dir ${file} DIRECTORY)
  set(candidates "")
  if(delimiter STREQUAL "\"")
    list(APPEND candidates ${dir}/${name})
  endif()
  foreach(root src tests tools)
    list(APPEND candidates ${SOURCE_DIR}/${root}/${name})
  endforeach()
  foreach(c ${candidates})
    if(EXISTS ${c} AND NOT IS_DIRECTORY ${c})
      get_filename_component(found ${c} ABSOLUTE)
      set(${out} ${found} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  # A quoted include of no file of the tree: a relative one belongs where it
  # points, another to the folder it names.
  set(found "")
  if(delimiter STREQUAL "\"")
    if(name MATCHES "^\\.")
      get_filename_component(found ${dir}/${name} ABSOLUTE)
    else()
      get_filename_component(found ${SOURCE_DIR}/src/${name} ABSOLUTE)
    endif()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The longest path of the table that holds `file`, or "".
function(entry_of file out)
  get_property(cached GLOBAL PROPERTY ENTRY_${file} SET)
  if(cached)
    get_property(best GLOBAL PROPERTY ENTRY_${file})
    set(${out} "${best}" PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  set(best "")
  set(bestLength 0)
  foreach(p ${paths})
    string(LENGTH "${p}" n)
    if((rel STREQUAL p OR rel MATCHES "^${p}/") AND n GREATER bestLength)
      set(best ${p})
      set(bestLength ${n})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ENTRY_${file} "${best}")
  set(${out} "${best}" PARENT_SCOPE)
endfunction()


# Checks the includes of `file` against the names of `entry`, following
# into headers that stand under no path of the table.
function(check_file file entry origin)
  get_property(visited GLOBAL PROPERTY VISITED_${entry})
  if(file IN_LIST visited)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY VISITED_${entry} ${file})
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(inc ${includes})
    if(NOT inc MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(delimiter ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    resolve(${file} ${delimiter} ${name} target)
    if(NOT target)
      continue()
    endif()
    get_filename_component(targetDir ${target} DIRECTORY)
    owner_of(${target} owner)
    if(NOT targetDir STREQUAL dir AND owner IN_LIST known AND NOT owner IN_LIST ALLOWED_${entry})
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
      set(via "")
      if(NOT origin STREQUAL file)
        file(RELATIVE_PATH o ${SOURCE_DIR} ${origin})
        set(via " (through ${o})")
      endif()
      set_property(GLOBAL APPEND_STRING PROPERTY FAILURES
                   "  ${rel}: ${inc}${via} (${entry} may not use ${owner})\n")
      continue()
    endif()
    entry_of(${target} targetEntry)
    if(NOT targetEntry AND EXISTS ${target})
      check_file(${target} ${entry} ${origin})
    endif()
  endforeach()
endfunction()

set(files "")
foreach(root src tests bench fuzz tools)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.h ${SOURCE_DIR}/${root}/*.inc)
  list(APPEND files ${found})
endforeach()
list(SORT files)
foreach(f ${files})
  entry_of(${f} entry)
  if(entry)
    check_file(${f} ${entry} ${f})
  endif()
endforeach()

get_property(failures GLOBAL PROPERTY FAILURES)
if(failures)
  message(FATAL_ERROR "A file includes a layer above the one it stands on:\n${failures}")
endif()
