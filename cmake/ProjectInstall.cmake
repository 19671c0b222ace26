# The installed layout (GNUInstallDirs), the files another program builds against, and the
# Debian package. Included once every target exists. Relative to the prefix:
#
#   bin/lzh, bin/lzhdemo                the programs
#   <libdir>/libunlha32.so[.1[.0.0]]    the archiver library (versioned SONAME)
#   <libdir>/lzhdemo/libplatform.so     the platform layer: private, its SONAME is unversioned
#   <libdir>/lzhdemo/lzhsfx             the self-extracting stub the library's s command copies
#   <libdir>/pkgconfig/unlha32.pc       pkg-config --cflags --libs unlha32
#   <libdir>/cmake/unlha32/             find_package(unlha32) -> unlha32::unlha32
#   include/unlha32.h                   the library's C interface
#   share/lzhdemo/AAA                   the window's sample folder
#   share/applications, share/icons, share/man/man1, share/doc/lzhdemo
#
# Every run path is relative ($ORIGIN), so the tree works under any prefix. Each target is
# linked with the run path it is installed with (BUILD_WITH_INSTALL_RPATH), holding the
# build tree's folder and the installed one side by side: CMake's install-time rewrite
# would pad the build tree's run path with an empty entry, which the loader reads as the
# current folder.
if(WIN32)
  return() # the Windows programs run from their build folder; not packaged here
endif()

include(CMakePackageConfigHelpers)

set(LZH_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${LZH_PRIVATE_FOLDER})
file(RELATIVE_PATH bin_to_private /${CMAKE_INSTALL_BINDIR} /${LZH_PRIVATE_LIBDIR})

# install_with_run_path(<target> <run path>...): the target is linked and installed with
# these run paths.
function(install_with_run_path target)
  set_target_properties(${target} PROPERTIES
    SKIP_BUILD_RPATH OFF BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${ARGN}")
endfunction()

# The programs find the platform layer beside them (build/bin) or in the private folder.
set(program_targets lzh_cli)
if(TARGET lzhdemo)
  list(APPEND program_targets lzhdemo)
endif()
foreach(program ${program_targets})
  install_with_run_path(${program} "$ORIGIN" "$ORIGIN/${bin_to_private}")
endforeach()
install(TARGETS ${program_targets} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The library finds the platform layer the same way, from <libdir>.
install_with_run_path(unlha32 "$ORIGIN" "$ORIGIN/${LZH_PRIVATE_FOLDER}")
set_target_properties(unlha32 PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/unlha32/include/unlha32.h)
# The programs load the library by its platform name (libunlha32.so), so the name link
# belongs to the run-time files, not to a development part.
install(TARGETS unlha32
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The platform layer's own run path is the folder above it: there the loader's search, after
# the program's folder and LD_LIBRARY_PATH, finds the library installed with it. In the build
# tree that folder (build/) holds no library, so the search stays the system's.
install_with_run_path(platform "$ORIGIN/..")
install(TARGETS platform LIBRARY DESTINATION ${LZH_PRIVATE_LIBDIR})
# The stub carries no run path and no library of ours.
install(TARGETS lzhsfx RUNTIME DESTINATION ${LZH_PRIVATE_LIBDIR})

# pkg-config: written at install time, when the prefix is known (cmake --install --prefix).
set(pc_template ${PROJECT_SOURCE_DIR}/cmake/unlha32.pc.in)
set(pc_file ${PROJECT_BINARY_DIR}/unlha32.pc)
install(CODE "
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(CMAKE_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  configure_file(${pc_template} ${pc_file} @ONLY)")
install(FILES ${pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake package: find_package(unlha32) gives the imported target unlha32::unlha32. The config
# is written here rather than exported, so the private platform layer stays out of it.
set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/unlha32)
set(unlha32_soname libunlha32.so.${PROJECT_VERSION_MAJOR})
set(unlha32_file libunlha32.so.${PROJECT_VERSION})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/unlha32Config.cmake.in
  ${PROJECT_BINARY_DIR}/unlha32Config.cmake INSTALL_DESTINATION ${cmake_package_dir}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/unlha32ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/unlha32Config.cmake
  ${PROJECT_BINARY_DIR}/unlha32ConfigVersion.cmake DESTINATION ${cmake_package_dir})

# The window: its sample folder, menu entry, icon and manual page.
if(TARGET lzhdemo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/sample/AAA
    DESTINATION ${CMAKE_INSTALL_DATADIR}/${LZH_PRIVATE_FOLDER})
  install(FILES ${PROJECT_SOURCE_DIR}/app/share/lzhdemo.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/app/share/lzhdemo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/app/share/lzhdemo.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The guides the manual page points to go with the README.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_SOURCE_DIR}/docs/commands.md ${PROJECT_SOURCE_DIR}/docs/cli.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME copyright)

# The Debian package (make package): one package with every file above, its dependencies
# worked out by dpkg-shlibdeps from what the programs and libraries link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lzhdemo)
set(CPACK_PACKAGE_VENDOR "the lzhdemo authors")
set(CPACK_PACKAGE_CONTACT "the lzhdemo authors <lzhdemo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "LZH archiver library, command-line tool and demo window")
# The long description, one paragraph per line (CPack indents the lines for the control file).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "libunlha32 is an LZH (LHA) archiver library driven by text command lines. It reads header"
  "levels 0 to 3 with the -lh0-, -lh1-, -lh4- to -lh7-, -lzs-, -lz4-, -lz5- and -pm0- methods"
  "(also archives after a self-extracting stub), writes levels 0 to 2 with -lh0- and -lh5- to"
  "-lh7-, keeps Japanese and Western file names, and makes self-extracting programs."
  "."
  "lzh is its command-line front end, lzhdemo a Qt window that drives it through an archiver"
  "component.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
