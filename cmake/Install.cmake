include(CMakePackageConfigHelpers)

# The public headers of the installed libraries: neither the WebKitGTK backend (Platform/Web, the
# preview program's own) nor the test doubles (Platform/Testing).
install(DIRECTORY include/Platform include/QuenfoldKit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  REGEX "/include/Platform/(Web|Testing)$" EXCLUDE)
install(TARGETS Platform QuenfoldKit EXPORT QuenfoldKitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT QuenfoldKitTargets NAMESPACE QuenfoldKit:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QuenfoldKit)
configure_package_config_file(cmake/QuenfoldKitConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuenfoldKitConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QuenfoldKit)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuenfoldKitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuenfoldKitConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/QuenfoldKitConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QuenfoldKit)

# The pkg-config file finds the prefix from its own folder, so that an installed tree still works
# after it has been moved (or installed with --prefix elsewhere). Folders given as absolute paths
# stay where they were given.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QF_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH qf_pc_up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" qf_pc_up "${qf_pc_up}")
  set(QF_PC_PREFIX "\${pcfiledir}/${qf_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(QF_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(QF_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/quenfoldkit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quenfoldkit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenfoldkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
