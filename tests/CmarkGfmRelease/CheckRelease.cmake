# Run with WORK_DIR: checks a table of fake cmark-gfm installations, each in a cmake process of its
# own, since a failed check ends the process. Run with MODULE_VERSION and the rest: one check.
cmake_minimum_required(VERSION 3.20)
include(${SOURCE_DIR}/cmake/CmarkGfmRelease.cmake)
if(DEFINED MODULE_VERSION)
  qf_check_cmark_gfm_release("${MODULE_VERSION}" "${HEADER}" "${CORE}" "${EXTENSIONS}")
  return()
endif()

set(good ${QF_CMARK_GFM_VERSION})
set(old 0.29.0.gfm.0)
file(REMOVE_RECURSE ${WORK_DIR})
foreach(release IN ITEMS ${good} ${old})
  set(dir ${WORK_DIR}/${release})
  file(WRITE ${dir}/cmark-gfm_version.h "#define CMARK_GFM_VERSION_STRING \"${release}\"\n")
  foreach(name IN ITEMS cmark-gfm cmark-gfm-extensions)
    file(WRITE ${dir}/lib${name}.so.${release} "")
    file(CREATE_LINK lib${name}.so.${release} ${dir}/lib${name}.so SYMBOLIC)
    file(WRITE ${dir}/lib${name}.a "")
  endforeach()
endforeach()
set(g ${WORK_DIR}/${good})
set(o ${WORK_DIR}/${old})

# name | module version | header | core library | extensions library | what the message must name
set(cases
  "all of the release|${good}|${g}/cmark-gfm_version.h|${g}/libcmark-gfm.so|${g}/libcmark-gfm-extensions.so|"
  "older module|${old}|${g}/cmark-gfm_version.h|${g}/libcmark-gfm.so|${g}/libcmark-gfm-extensions.so|pkg-config module libcmark-gfm is of release \"${old}\""
  "older header|${good}|${o}/cmark-gfm_version.h|${g}/libcmark-gfm.so|${g}/libcmark-gfm-extensions.so|header \"${o}/cmark-gfm_version.h\" is of release \"${old}\""
  "no header|${good}|${g}/missing.h|${g}/libcmark-gfm.so|${g}/libcmark-gfm-extensions.so|header \"${g}/missing.h\" is of release \".none.\""
  "older core|${good}|${g}/cmark-gfm_version.h|${o}/libcmark-gfm.so|${g}/libcmark-gfm-extensions.so|library \"${o}/libcmark-gfm.so\" is of release \"${old}\""
  "older extensions|${good}|${g}/cmark-gfm_version.h|${g}/libcmark-gfm.so|${o}/libcmark-gfm-extensions.so|library \"${o}/libcmark-gfm-extensions.so\" is of release \"${old}\""
  "static extensions|${good}|${g}/cmark-gfm_version.h|${g}/libcmark-gfm.so|${g}/libcmark-gfm-extensions.a|library \"${g}/libcmark-gfm-extensions.a\" is of release \".none: its file \"${g}/libcmark-gfm-extensions.a\" is not named for a release.\"")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 module)
  list(GET fields 2 header)
  list(GET fields 3 core)
  list(GET fields 4 extensions)
  list(GET fields 5 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DMODULE_VERSION=${module} -DHEADER=${header}
                          -DCORE=${core} -DEXTENSIONS=${extensions} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " out "${out}") # the message comes wrapped
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: the check failed:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed")
  elseif(NOT out MATCHES "needs cmark-gfm ${good} exactly, but the ${expected}")
    message(FATAL_ERROR "${name}: the message does not name what was found:\n${out}")
  endif()
endforeach()
