# What `cmake --install` puts under the prefix, and the build tree laid out
# the same way (build/bin beside build/share/tarvex), so the programs find
# their data relative to their own folder wherever they are (see
# app/base/InstallLayout.h). The folders are fixed (bin/, share/, lib/tarvex/)
# because the programs count on that layout.
set(TARVEX_DATA_DIR share/tarvex)

# The build tree's share/tarvex points at the sources (a copy where links fail).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/${TARVEX_DATA_DIR})
foreach(folder scenarios examples)
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/${TARVEX_DATA_DIR}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/resources/${folder} ${CMAKE_BINARY_DIR}/${TARVEX_DATA_DIR}/${folder}
         SYMBOLIC COPY_ON_ERROR)
  endif()
endforeach()

install(TARGETS tarvex-cli tarvex-sim RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/scenarios ${CMAKE_SOURCE_DIR}/resources/examples
        DESTINATION ${TARVEX_DATA_DIR})
# The language loader ships with the programs but is no system library: it
# gets a folder of its own.
if(TARGET sorvel)
  install(TARGETS sorvel LIBRARY DESTINATION lib/tarvex)
endif()

# The copyright and the changelog of the package, under share/doc/tarvex as
# Debian wants them (the changelog gzipped, without a timestamp). The
# package is native (version 1.0.0, no Debian revision: its makers are
# Tarvex's), and the changelog of a native package is changelog.gz;
# lintian warns about changelog.Debian.gz there.
set(TARVEX_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${TARVEX_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND sh -c "gzip -9 -n -c \"$1\" >\"$2\"" sh ${CMAKE_SOURCE_DIR}/resources/debian/changelog
          ${TARVEX_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/debian/changelog
  VERBATIM)
add_custom_target(tarvex_changelog ALL DEPENDS ${TARVEX_CHANGELOG_GZ})
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright ${TARVEX_CHANGELOG_GZ} DESTINATION share/doc/tarvex)

# Man pages from the programs' own --help, at build time, naming the files
# under the prefix they are installed to (make package: /usr).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TARVEX_MAN_PROGRAMS tarvex-cli tarvex-sim)
if(TARGET tarvex)
  list(APPEND TARVEX_MAN_PROGRAMS tarvex)
endif()
set(TARVEX_MAN_PAGES)
foreach(program ${TARVEX_MAN_PROGRAMS})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    # Sanitizer builds run the programs too: a leak report is no reason to
    # fail the page. HOME="~" makes the paths in the help the user's, not the builder's.
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=XDG_STATE_HOME --unset=XDG_CONFIG_DIRS
            QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 HOME=~
            ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/man-page $<TARGET_FILE:${program}> ${page}
            ${PROJECT_VERSION} ${CMAKE_INSTALL_PREFIX}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/scripts/man-page
    COMMENT "Man page of ${program}"
    VERBATIM)
  list(APPEND TARVEX_MAN_PAGES ${page})
endforeach()
add_custom_target(tarvex_man_pages ALL DEPENDS ${TARVEX_MAN_PAGES})
install(FILES ${TARVEX_MAN_PAGES} DESTINATION share/man/man1)

# The desktop program's entry, icon and AppStream metainfo.
if(TARGET tarvex)
  install(TARGETS tarvex RUNTIME DESTINATION bin)
  set(TARVEX_APP_ID com.norvik.tarvex)
  set(desktop ${CMAKE_SOURCE_DIR}/resources/desktop)
  install(FILES ${desktop}/${TARVEX_APP_ID}.desktop DESTINATION share/applications)
  configure_file(${desktop}/${TARVEX_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${TARVEX_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${TARVEX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES ${desktop}/${TARVEX_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)

  add_executable(tarvex_render_icon ${CMAKE_SOURCE_DIR}/desktop/render_icon.cpp)
  find_package(Qt6 REQUIRED COMPONENTS Svg)
  target_link_libraries(tarvex_render_icon PRIVATE Qt6::Gui Qt6::Svg)
  set(TARVEX_ICON_SIZES 16 24 32 48 64 128 256)
  # Rendered into the build tree's share/ as they are installed, so the
  # program run from the build tree finds its window icon too.
  set(theme ${CMAKE_BINARY_DIR}/share/icons/hicolor)
  set(icons)
  foreach(size ${TARVEX_ICON_SIZES})
    list(APPEND icons ${theme}/${size}x${size}/apps/${TARVEX_APP_ID}.png)
    install(FILES ${theme}/${size}x${size}/apps/${TARVEX_APP_ID}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_command(
    OUTPUT ${icons}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:tarvex_render_icon> ${desktop}/${TARVEX_APP_ID}.svg ${theme}
            ${TARVEX_ICON_SIZES}
    DEPENDS tarvex_render_icon ${desktop}/${TARVEX_APP_ID}.svg
    COMMENT "Icon in ${TARVEX_ICON_SIZES} pixels"
    VERBATIM)
  add_custom_target(tarvex_icons ALL DEPENDS ${icons})
endif()

# A stripped install (`cmake --install --strip`, the package) also drops the
# sections no program needs at run time: the compilers' .comment and the
# bare .note (the build id stays). Runs after every install() above.
find_program(TARVEX_OBJCOPY NAMES objcopy)
if(TARVEX_OBJCOPY)
  set(TARVEX_INSTALLED_ELF bin/tarvex-cli bin/tarvex-sim)
  if(TARGET tarvex)
    list(APPEND TARVEX_INSTALLED_ELF bin/tarvex)
  endif()
  if(TARGET sorvel)
    list(APPEND TARVEX_INSTALLED_ELF lib/tarvex/$<TARGET_FILE_NAME:sorvel>)
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file ${TARVEX_INSTALLED_ELF})
        execute_process(COMMAND \"${TARVEX_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\" COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()
