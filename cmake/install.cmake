# Installing Corvanta on the desktop (`cmake --install build [--prefix P]`, DESTDIR honoured):
#   lib/corvanta/                       the bundle: corvanta_desktop, lib/libcorvanta_app.so, assets/
#   bin/corvanta                        a relative symlink to the bundle's executable, which finds
#                                       its library and assets through /proc/self/exe
#   share/applications/<id>.desktop     the desktop entry, also the handler of "corvanta://" links
#   share/metainfo/<id>.metainfo.xml    AppStream metainfo
#   share/icons/hicolor/*/apps/<id>.*   the application icon: the mark, as SVG and PNGs
# Nothing installed names the prefix, so the same build installs anywhere. Every rule belongs to
# the component "corvanta"; `make uninstall` removes what the install manifest lists.

set(CORVANTA_DESKTOP_STAGE ${CMAKE_BINARY_DIR}/desktop)
set(CORVANTA_MARK_SVG ${CMAKE_SOURCE_DIR}/assets/source/app_mark.svg)
set(CORVANTA_ICON_SIZES 16 24 32 48 64 128 256 512)

# The entry's and the metainfo's texts: the name from the message catalogue, the rest written
# once for the desktop in data/desktop_texts.json. English first, unsuffixed.
set(CORVANTA_DESKTOP_LANGUAGES en ar fa ru tr)
file(READ ${CMAKE_SOURCE_DIR}/data/desktop_texts.json corvanta_desktop_texts)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/desktop_texts.json)

function(corvanta_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(DESKTOP_NAME "")
set(DESKTOP_GENERIC_NAME "")
set(DESKTOP_COMMENT "")
set(METAINFO_NAME "")
set(METAINFO_SUMMARY "")
set(METAINFO_DESCRIPTION "")
foreach(lang IN LISTS CORVANTA_DESKTOP_LANGUAGES)
  set(catalogue ${CMAKE_SOURCE_DIR}/src/l10n/data/${lang}.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${catalogue})
  file(READ ${catalogue} catalogue_text)
  string(JSON name GET "${catalogue_text}" appName text)
  string(JSON generic_name GET "${corvanta_desktop_texts}" ${lang} genericName)
  string(JSON comment GET "${corvanta_desktop_texts}" ${lang} comment)
  string(JSON description GET "${corvanta_desktop_texts}" ${lang} description)
  if(lang STREQUAL "en")
    set(key_suffix "")
    set(xml_lang "")
  else()
    set(key_suffix "[${lang}]")
    set(xml_lang " xml:lang=\"${lang}\"")
  endif()
  string(APPEND DESKTOP_NAME "Name${key_suffix}=${name}\n")
  string(APPEND DESKTOP_GENERIC_NAME "GenericName${key_suffix}=${generic_name}\n")
  string(APPEND DESKTOP_COMMENT "Comment${key_suffix}=${comment}\n")
  corvanta_xml_escape(name "${name}")
  corvanta_xml_escape(comment "${comment}")
  corvanta_xml_escape(description "${description}")
  string(APPEND METAINFO_NAME "  <name${xml_lang}>${name}</name>\n")
  string(APPEND METAINFO_SUMMARY "  <summary${xml_lang}>${comment}</summary>\n")
  string(APPEND METAINFO_DESCRIPTION "    <p${xml_lang}>${description}</p>\n")
endforeach()
foreach(block DESKTOP_NAME DESKTOP_GENERIC_NAME DESKTOP_COMMENT METAINFO_NAME METAINFO_SUMMARY METAINFO_DESCRIPTION)
  string(REGEX REPLACE "\n$" "" ${block} "${${block}}")
endforeach()

set(CORVANTA_DESKTOP_FILE ${CORVANTA_DESKTOP_STAGE}/${CORVANTA_APPLICATION_ID}.desktop)
set(CORVANTA_METAINFO_FILE ${CORVANTA_DESKTOP_STAGE}/${CORVANTA_APPLICATION_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/app.desktop.in ${CORVANTA_DESKTOP_FILE} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/app.metainfo.xml.in ${CORVANTA_METAINFO_FILE} @ONLY)

# The launcher: relative, so that it holds under any prefix and DESTDIR.
file(CREATE_LINK ../lib/corvanta/corvanta_desktop ${CORVANTA_DESKTOP_STAGE}/corvanta SYMBOLIC)

# The icon's PNG sizes, rendered from the mark with gdk-pixbuf's SVG loader.
find_program(CORVANTA_PIXBUF_THUMBNAILER gdk-pixbuf-thumbnailer REQUIRED)
set(icon_pngs)
foreach(size IN LISTS CORVANTA_ICON_SIZES)
  set(png ${CORVANTA_DESKTOP_STAGE}/icons/${size}x${size}/${CORVANTA_APPLICATION_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANTA_DESKTOP_STAGE}/icons/${size}x${size}
    COMMAND ${CORVANTA_PIXBUF_THUMBNAILER} -s ${size} ${CORVANTA_MARK_SVG} ${png}
    DEPENDS ${CORVANTA_MARK_SVG}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT corvanta)
endforeach()
add_custom_target(corvanta_desktop_icons ALL DEPENDS ${icon_pngs})

install(TARGETS corvanta_desktop RUNTIME DESTINATION lib/corvanta COMPONENT corvanta)
install(TARGETS corvanta_app LIBRARY DESTINATION lib/corvanta/lib COMPONENT corvanta)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION lib/corvanta/assets COMPONENT corvanta
  PATTERN ".gitkeep" EXCLUDE)
install(FILES ${CORVANTA_DESKTOP_STAGE}/corvanta DESTINATION bin COMPONENT corvanta)
install(FILES ${CORVANTA_DESKTOP_FILE} DESTINATION share/applications COMPONENT corvanta)
install(FILES ${CORVANTA_METAINFO_FILE} DESTINATION share/metainfo COMPONENT corvanta)
install(FILES ${CORVANTA_MARK_SVG} DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${CORVANTA_APPLICATION_ID}.svg COMPONENT corvanta)

# Installed straight onto this system (no DESTDIR): refresh what the desktop caches, so that the
# link scheme and the icon are known at once. A packaging run leaves that to the package manager.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(update_desktop_database update-desktop-database)
    if(update_desktop_database)
      execute_process(COMMAND ${update_desktop_database} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
    # Only a cache that exists needs refreshing: without one the theme is read from its folders.
    find_program(gtk_update_icon_cache gtk-update-icon-cache)
    if(gtk_update_icon_cache AND EXISTS "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/icon-theme.cache")
      execute_process(COMMAND ${gtk_update_icon_cache} -q -t -f "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
    endif()
  endif()
]] COMPONENT corvanta)
