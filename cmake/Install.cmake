include(CMakePackageConfigHelpers)

# The WebKitGTK backend (Platform/Web) belongs to the preview program, which is not installed as a library.
install(DIRECTORY include/Platform include/QuenfoldKit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  PATTERN "Web" EXCLUDE)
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
configure_file(cmake/quenfoldkit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quenfoldkit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenfoldkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
