# The render reads cmark-gfm's node struct in place (<cmark-gfm/node.h>), and its layout changes
# between releases (the offset of the node's union is 112 in 0.29.0.gfm.0 and 128 in
# 0.29.0.gfm.6). So only the release whose layout the code reads will do: its pkg-config module,
# its header and both of its libraries. The installed package configuration and pkg-config file
# require the same release of their users, and the library checks it again at run time.
set(QF_CMARK_GFM_VERSION 0.29.0.gfm.6)

# Fails the configuration unless `found` is that release; `what` says where it was read.
function(qf_require_cmark_gfm_release what found)
  if(NOT found STREQUAL QF_CMARK_GFM_VERSION)
    message(FATAL_ERROR "QuenfoldKit reads cmark-gfm's node layout in place and needs cmark-gfm "
      "${QF_CMARK_GFM_VERSION} exactly, but ${what} is of release \"${found}\". Install "
      "libcmark-gfm-dev and libcmark-gfm-extensions-dev ${QF_CMARK_GFM_VERSION}, or point "
      "PKG_CONFIG_PATH and CMAKE_PREFIX_PATH at a cmark-gfm ${QF_CMARK_GFM_VERSION} installation.")
  endif()
endfunction()

# The pkg-config module's version, the version string of cmark-gfm_version.h, and the release in
# the file names of the core and extensions libraries (libcmark-gfm.so.0.29.0.gfm.6, through any
# symbolic links); a library file named for no release, a static archive among them, tells none.
function(qf_check_cmark_gfm_release module_version header core_library extensions_library)
  qf_require_cmark_gfm_release("the pkg-config module libcmark-gfm" "${module_version}")
  set(release "(none)")
  if(EXISTS "${header}")
    file(STRINGS "${header}" line REGEX "^#define CMARK_GFM_VERSION_STRING ")
    if(line MATCHES "\"([^\"]*)\"")
      set(release "${CMAKE_MATCH_1}")
    endif()
  endif()
  qf_require_cmark_gfm_release("the header \"${header}\"" "${release}")
  foreach(library IN ITEMS "${core_library}" "${extensions_library}")
    file(REAL_PATH "${library}" file)
    get_filename_component(name "${file}" NAME)
    set(release "(none: its file \"${file}\" is not named for a release)")
    if(name MATCHES "^lib[A-Za-z_-]+\\.so\\.(.+)$")
      set(release "${CMAKE_MATCH_1}")
    endif()
    qf_require_cmark_gfm_release("the library \"${library}\"" "${release}")
  endforeach()
endfunction()
