# cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P includecheck_probe.cmake
#
# Runs the include check on small scratch trees of two layers, "low" below
# "high": each case adds one file with one include to a clean tree and
# says whether the check must pass or fail (and name that file).

set(failures "")

# The clean tree: each layer's header, a test of low, the test support.
function(write_clean_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/src/low/low.h "#pragma once\n#include <cstdint>\n")
  file(WRITE ${root}/src/high/high.h "#pragma once\n#include \"low/low.h\"\n")
  file(WRITE ${root}/src/high/high.cpp "#include \"high.h\"\n#include \"../low/low.h\"\n#include <low/low.h>\n")
  file(WRITE ${root}/tests/support/helper.h "#pragma once\n#include \"low/low.h\"\n")
  file(WRITE ${root}/tests/low/low_test.cpp "#include \"low/low.h\"\n#include \"support/helper.h\"\n#include <gtest/gtest.h>\n")
  file(WRITE ${root}/fuzz/fuzz_low.cpp "#include \"shared.h\"\n")
  file(WRITE ${root}/fuzz/shared.h "#pragma once\n#include \"low/low.h\"\n")
  file(WRITE ${root}/table.txt
       "src/low=low\nsrc/high=high,low\ntests/low=low,support,kit\nfuzz/fuzz_low.cpp=low,support,kit\n")
endfunction()

# One case: `file` (relative to the tree) written with `line`.
function(probe_case name expect file line)
  set(root ${WORK}/${name})
  write_clean_tree(${root})
  if(file)
    file(APPEND ${root}/${file} "${line}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DTABLE=${root}/table.txt -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(wrong "")
  if(expect STREQUAL "PASS" AND NOT rc EQUAL 0)
    set(wrong "the check failed:\n${err}")
  elseif(expect STREQUAL "FAIL" AND rc EQUAL 0)
    set(wrong "the check passed")
  elseif(expect STREQUAL "FAIL" AND NOT err MATCHES "${file}: ")
    set(wrong "the check failed without naming ${file}:\n${err}")
  endif()
  if(wrong)
    set_property(GLOBAL APPEND_STRING PROPERTY PROBE_FAILURES "  ${name}: ${wrong}\n")
  endif()
endfunction()

#          name                    expect file                        include
probe_case(clean                   PASS   ""                          "")
probe_case(system_header           PASS   src/low/low.h               "#include <high/not_in_the_tree.h>")
probe_case(test_of_a_lower_layer   PASS   tests/low/low_test.cpp      "#include \"../low/low_fixture.h\"")
probe_case(quoted_upward           FAIL   src/low/low.h               "#include \"high/high.h\"")
probe_case(relative_upward         FAIL   src/low/low.h               "#include \"../high/high.h\"")
probe_case(angle_upward            FAIL   src/low/low.h               "#include <high/high.h>")
probe_case(test_relative_upward    FAIL   tests/low/low_test.cpp      "#include \"../../src/high/high.h\"")
probe_case(test_subfolder_upward   FAIL   tests/low/sub/sub_test.cpp  "#include <high/high.h>")
probe_case(shared_header_upward    FAIL   fuzz/shared.h               "#include \"../src/high/high.h\"")

get_property(failures GLOBAL PROPERTY PROBE_FAILURES)
if(failures)
  message(FATAL_ERROR "The include check misjudged:\n${failures}")
endif()
