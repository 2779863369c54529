# The Debian package (`make package`): the programs and what they read at run time live
# together in /usr/lib/vok, which is the editor's application folder, with the lib and
# examples folders beside the executables; /usr/bin holds links to them. The desktop
# entry, icons and the text/x-vok type for *.ovk files go where the desktop looks for them.

include(GNUInstallDirs)
set(VOK_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/vok)

install(TARGETS vok vok-editor RUNTIME DESTINATION ${VOK_INSTALL_DIR})
# The editor is installed under its ASCII name, which the desktop entry and the link use.
install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VOK_INSTALL_DIR}/$<TARGET_FILE_NAME:vok-editor>\"
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VOK_INSTALL_DIR}/vok-editor\")")
install(FILES ${VOK_SHIPPED_LIBRARIES} DESTINATION ${VOK_INSTALL_DIR}/lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VOK_INSTALL_DIR}/examples)

# Links, not copies: each program finds its folder through the link's target.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/launchers)
foreach(program IN ITEMS vok vok-editor)
    file(CREATE_LINK ../lib/vok/${program} ${CMAKE_CURRENT_BINARY_DIR}/launchers/${program} SYMBOLIC)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/launchers/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/vok.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vok.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vok.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/text-x-vok.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VOK maintainers <vok@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "teaching programming language with an editor and a stage")
set(CPACK_PACKAGE_DESCRIPTION "VOK is a small programming language for beginners, with Chinese messages.
The package holds the console host vok and the editor vok-editor, with its
code editor, live console and a stage for buttons and animations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The libraries the programs link come from the build itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own dialogs and buttons in Chinese, and the database driver the run history
# is kept with: a translation file and a plugin, neither linked, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libqt6sql6-sqlite")
# Chinese text and emoji on the toolbar need these faces on a fresh desktop.
# Fonts for Chinese and emoji labels, the picture formats beyond PNG and JPEG, and the
# media plugins that play WAV, MP3 and OGG: none is linked, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-noto-color-emoji, qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-alsa")
include(CPack)
